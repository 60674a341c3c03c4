#pragma once

#include "plintha/appdetails/BundleInfoProviding.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plintha {

// The identity a program is built with. Linux programs have no bundle, so each program installs
// its own compiled-in identity once at start, before anything reads AppDetails.
class BundleInfo final : public BundleInfoProviding {
public:
    using InfoDictionary = std::map<std::string, InfoValue, std::less<>>;

    BundleInfo(std::optional<std::string> identifier, InfoDictionary infoDictionary);

    std::optional<std::string> bundleIdentifier() const override { return identifier_; }
    std::optional<InfoValue> object(std::string_view infoDictionaryKey) const override;

    // "co.tavrin.Orvell", the tray application.
    static BundleInfo application();
    // "co.tavrin.Orvell.widget", the Now Playing widget program.
    static BundleInfo widget();

    // The running program's identity; the application's until a program installs another.
    static BundleInfo main();
    // Values that AppDetails has already computed keep their first value.
    static void installMain(BundleInfo info);

private:
    std::optional<std::string> identifier_;
    InfoDictionary infoDictionary_;
};

} // namespace plintha
