#pragma once

#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// One release of an update feed, as the feed states it. The three "…IsOK" answers are filled in
// by the parser for the running system and application.
struct AppcastItem {
    std::string versionString{};
    std::string displayVersionString{};
    std::optional<Date> date{};
    std::optional<std::string> itemDescription{};
    std::optional<std::string> itemDescriptionFormat{};
    std::optional<std::string> releaseNotesURL{};
    // The download; nothing downloaded is ever run, installing opens this page.
    std::optional<std::string> fileURL{};
    std::optional<std::string> infoURL{};
    bool isCriticalUpdate = false;
    bool isInformationOnlyUpdate = false;
    std::optional<std::string> channel{};
    std::optional<std::string> minimumSystemVersion{};
    std::optional<std::string> maximumSystemVersion{};
    std::optional<std::string> minimumAutoupdateVersion{};
    bool minimumOperatingSystemVersionIsOK = true;
    bool maximumOperatingSystemVersionIsOK = true;
    bool minimumUpdateVersionIsOK = true;
    // The answer "no valid update" a delegate gives instead of an item.
    bool isEmpty = false;

    static AppcastItem emptyAppcastItem() { return AppcastItem{.isEmpty = true}; }

    // Where installing this release sends the user: the download, else the information page.
    std::optional<std::string> installPage() const { return fileURL ? fileURL : infoURL; }

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

struct Appcast {
    std::vector<AppcastItem> items{};
    friend bool operator==(const Appcast&, const Appcast&) = default;
};

} // namespace platform
