#pragma once

#include <string>
#include <string_view>

namespace plintha {

// Opening links and a prepared feedback mail. Every URL opened here carries the query item
// "ref" with the program's bundle identifier.
class Opening {
public:
    // The maker's store page ("https://..."), feedback address ("name@host"), and the hosts of the
    // product website, the documentation and the support forum ("https://host", no trailing
    // slash). Settings of the build (ORVELL_STORE_PAGE_URL, ORVELL_FEEDBACK_EMAIL,
    // ORVELL_WEBSITE_URL, ORVELL_DOCUMENTATION_URL, ORVELL_FORUM_URL); empty means there is none,
    // and the items that need one are hidden.
    struct Addresses {
        std::string storePage;
        std::string feedbackEmail;
        std::string website{};
        std::string documentation{};
        std::string forum{};
        // A page on this computer, the README installed with the program, that stands in for the
        // documentation when the build names no documentation host.
        std::string localDocumentation{};
        // The maker's personal website, where the About tab's footer leads.
        std::string makerWebsite{};
    };

    Opening() = delete;

    // Opens `address` with "ref" set to `ref`. An address that does not parse is logged and left.
    static void openURL(std::string_view address, std::string_view ref);
    // The same with the bundle identifier as `ref`.
    static void openURL(std::string_view address);
    static void openStore();
    // A new mail to the feedback address with a subject and, below room for the user's message,
    // the app's version, the system and `additionalMetadata`.
    static void openMail(std::string_view additionalMetadata);

    static bool hasStorePage();
    static bool hasFeedbackEmail();
    // `path` ("/privacy") on the host of `Addresses` that `host` names; empty when there is none.
    static std::string address(std::string Addresses::*host, std::string_view path);
    // `path` on the documentation host, else the local documentation; empty when there is neither.
    static std::string documentationAddress(std::string_view path);
    // `address` with "ref" set to `ref`; a file on this computer takes no query and stays as it is.
    static std::string withRef(std::string_view address, std::string_view ref);

    // The mailto URL openMail opens, before "ref" is added.
    static std::string feedbackMailUrl(std::string_view feedbackEmail, std::string_view additionalMetadata);
};

// Live and test: the addresses the build was configured with.
struct OpeningAddressesKey {
    using Value = Opening::Addresses;
    static Value liveValue();
    static Value testValue() { return liveValue(); }
};

} // namespace plintha
