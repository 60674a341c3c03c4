/*
 * Builds the program's outgoing links and a prefilled feedback mail and hands them to the desktop.
 * Store page and mail take their address from the OpeningAddressesKey dependency and do nothing
 * when it is empty. Everything that is opened passes through the two-argument openURL, which
 * checks the address, adds the ref item and calls the UrlOpener dependency.
 */
#include "plintha/desktop/Opening.h"

#include "platform/dependencies/DependencyValues.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/appdetails/BundleLogger.h"
#include "plintha/desktop/UrlOpener.h"
#include "plintha/diagnosing/SystemDetails.h"
#include "plintha/strings/StringExtensions.h"
#include "plintha/urls/URLComponents.h"
#include "plintha/urls/URLExtensions.h"

namespace plintha {

void Opening::openURL(std::string_view address, std::string_view ref) {
    if (!URLComponents::parse(address)) {
        bundleLogger("Opening").error("Unable to open URL " + std::string(address));
        return;
    }
    platform::dependency<UrlOpenerKey>()(withRef(address, ref));
}

std::string Opening::withRef(std::string_view address, std::string_view ref) {
    if (address.starts_with("file:")) return std::string(address);
    // The item goes after an existing query and replaces nothing: "?ref=old&x=1" keeps its old ref
    // and gains a second one.
    return addDictionaryAsQueryParameters(address, {{"ref", std::string(ref)}});
}

void Opening::openURL(std::string_view address) {
    openURL(address, AppDetails::idString());
}

void Opening::openStore() {
    const auto addresses = platform::dependency<OpeningAddressesKey>();
    if (!addresses.storePage.empty()) {
        openURL(addresses.storePage);
    }
}

void Opening::openMail(std::string_view additionalMetadata) {
    const auto addresses = platform::dependency<OpeningAddressesKey>();
    if (!addresses.feedbackEmail.empty()) {
        openURL(feedbackMailUrl(addresses.feedbackEmail, additionalMetadata));
    }
}

bool Opening::hasStorePage() {
    return !platform::dependency<OpeningAddressesKey>().storePage.empty();
}

bool Opening::hasFeedbackEmail() {
    return !platform::dependency<OpeningAddressesKey>().feedbackEmail.empty();
}

std::string Opening::feedbackMailUrl(std::string_view feedbackEmail, std::string_view additionalMetadata) {
    const auto subject = AppDetails::name() + " feedback";
    // Trimming drops the newline left at the end when the metadata is empty, so no extra blank
    // line follows the system summary.
    const auto information =
        trimmed(AppDetails::name() + " " + AppDetails::versionWithBuild() + "\n" +
                SystemDetails::current().summary() + "\n" + std::string(additionalMetadata));
    const auto body = "\n\n\n------\n" + information + "\n\n↑↑↑ Please leave this part in, thanks!\n------";
    return addDictionaryAsQueryParameters("mailto:" + std::string(feedbackEmail),
                                          {{"subject", subject}, {"body", body}});
}

std::string Opening::address(std::string Addresses::*host, std::string_view path) {
    // `host` is a pointer to a member, so &Addresses::forum reads the forum field of the current
    // addresses.
    const auto base = platform::dependency<OpeningAddressesKey>().*host;
    // Without this check a missing host would return the bare path, such as "/privacy", and
    // callers could not tell by emptiness that there is no page.
    if (base.empty()) return {};
    return base + std::string(path);
}

std::string Opening::documentationAddress(std::string_view path) {
    if (auto page = address(&Addresses::documentation, path); !page.empty()) return page;
    return platform::dependency<OpeningAddressesKey>().localDocumentation;
}

OpeningAddressesKey::Value OpeningAddressesKey::liveValue() {
    return {ORVELL_STORE_PAGE_URL,    ORVELL_FEEDBACK_EMAIL, ORVELL_WEBSITE_URL,
            ORVELL_DOCUMENTATION_URL, ORVELL_FORUM_URL,      ORVELL_MAKER_WEBSITE_URL};
}

} // namespace plintha
