/*
 * Turns the text of an update feed into an Appcast. parse refuses oversized or malformed input
 * with an AppcastError, finds the prefix bound to the Sparkle namespace and hands each item
 * element to an ItemReader. The reader looks up prefixed child elements, falls back to attributes
 * of the enclosure for the versions, and compares the item's limits with the host's versions.
 * Problems inside an item do not throw: a missing version drops the item, and an unreadable date
 * leaves just the date unset.
 */
#include "platform/updater/AppcastParser.h"

#include "platform/updater/VersionComparison.h"

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <sstream>

namespace platform {
namespace {

// Compared as plain text with the namespace declarations; nothing is loaded from it.
constexpr std::string_view sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// An absent node gives no value, while a present but empty one gives an empty string; nonEmpty
// folds the two together where the difference does not matter.
std::optional<std::string> text(const pugi::xml_node& node) {
    if (!node) return std::nullopt;
    return std::string(node.text().get());
}

std::optional<std::string> attribute(const pugi::xml_node& node, const std::string& name) {
    const auto found = node.attribute(name.c_str());
    if (!found) return std::nullopt;
    return std::string(found.value());
}

std::optional<std::string> nonEmpty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Clears ok on failure but never sets it, so one flag can gather the outcome of several calls. The
// whole text must be consumed: "26" is read, "26th" is not.
int number(std::string_view text, bool& ok) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    ok = ok && error == std::errc() && end == text.data() + text.size();
    return value;
}

// "Sat, 26 Jul 2014 15:20:11 +0000" (RFC 822; the weekday and the seconds may be left out, the
// zone may be "GMT", "UT" or "Z"). Anything else reads as no date.
std::optional<Date> rfc822Date(const std::string& value) {
    std::istringstream stream(value);
    std::vector<std::string> parts;
    for (std::string part; stream >> part;)
        parts.push_back(part);
    // Extraction from the stream yields no empty parts, so back() has a character to read.
    // Dropping "Sat," leaves day, month, year, time and zone, the five parts required next.
    if (!parts.empty() && parts.front().back() == ',') parts.erase(parts.begin());
    if (parts.size() != 5) return std::nullopt;
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Counts from zero and ends at 12 when no name matches, which clears ok. "Jul" stops at 6 and
    // becomes month 7 below.
    unsigned month = 0;
    while (month < months.size() && months[month] != parts[1])
        ++month;
    bool ok = month < months.size();
    const int day = number(parts[0], ok);
    const int year = number(parts[2], ok);
    const auto& time = parts[3];
    // Accepts the lengths of "15:20" and "15:20:11"; this also keeps the fixed substr positions
    // below within the string.
    if (time.size() != 5 && time.size() != 8) return std::nullopt;
    const int hours = number(std::string_view(time).substr(0, 2), ok);
    const int minutes = number(std::string_view(time).substr(3, 2), ok);
    const int seconds = time.size() == 8 ? number(std::string_view(time).substr(6, 2), ok) : 0;
    int offsetMinutes = 0;
    const auto& zone = parts[4];
    // The sign applies to hours and minutes together: "+0130" gives 90 and "-0500" gives -300.
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        offsetMinutes = number(std::string_view(zone).substr(1, 2), ok) * 60 +
                        number(std::string_view(zone).substr(3, 2), ok);
        if (zone[0] == '-') offsetMinutes = -offsetMinutes;
    } else if (zone != "GMT" && zone != "UT" && zone != "UTC" && zone != "Z") {
        ok = false;
    }
    // Four-digit years only: a year outside std::chrono::year's range would wrap into another.
    if (!ok || year < 1 || year > 9999) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month + 1),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // date.ok() rejects days the month lacks, such as 30 February. Second 60 is let through for
    // leap seconds and carries over into the next minute.
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;
    // Subtracting the offset turns local time into UTC: 15:20:11 at +0200 becomes 13:20:11.
    const auto when = std::chrono::sys_days(date) + std::chrono::hours(hours) +
                      std::chrono::minutes(minutes) + std::chrono::seconds(seconds) -
                      std::chrono::minutes(offsetMinutes);
    // A Date counts nanoseconds, which reach only from 1677 to 2262.
    if (when < std::chrono::ceil<std::chrono::seconds>(Date::min()) ||
        when > std::chrono::floor<std::chrono::seconds>(Date::max()))
        return std::nullopt;
    // The range check has to come first, since this conversion to the finer unit would overflow
    // outside it.
    return std::chrono::time_point_cast<Date::duration>(when);
}

// The prefix the feed binds to the Sparkle namespace, "sparkle" when it binds none.
std::string sparklePrefix(const pugi::xml_node& root) {
    // pugixml does not resolve namespaces, so declarations show up as ordinary attributes. Cutting
    // the six characters of "xmlns:" from "xmlns:sp" leaves the prefix "sp".
    for (const auto& attribute : root.attributes()) {
        const std::string_view name = attribute.name();
        if (name.starts_with("xmlns:") && attribute.value() == sparkleNamespace)
            return std::string(name.substr(6));
    }
    return "sparkle";
}

// Reads single items for one feed, with the prefix and host fixed at construction. It holds no
// state from one item to the next.
class ItemReader {
public:
    ItemReader(std::string prefix, const AppcastHost& host) : prefix_(std::move(prefix) + ":"), host_(host) {}

    std::optional<AppcastItem> read(const pugi::xml_node& node) const {
        const auto enclosure = node.child("enclosure");
        AppcastItem item;
        // The child element wins over the enclosure's attribute, and an empty element counts as
        // missing, so the attribute can still supply the version.
        auto version = nonEmpty(text(sparkle(node, "version")));
        if (!version && enclosure) version = nonEmpty(attribute(enclosure, name("version")));
        if (!version) return std::nullopt;
        item.versionString = *version;
        auto display = nonEmpty(text(sparkle(node, "shortVersionString")));
        if (!display && enclosure) display = nonEmpty(attribute(enclosure, name("shortVersionString")));
        // Without a display version the machine version is shown, so this field is never empty.
        item.displayVersionString = display.value_or(item.versionString);
        if (const auto date = text(node.child("pubDate"))) item.date = rfc822Date(*date);
        if (const auto description = node.child("description")) {
            // Kept even when empty, unlike the links and versions, which go through nonEmpty.
            item.itemDescription = text(description);
            item.itemDescriptionFormat = attribute(description, name("format"));
        }
        item.releaseNotesURL = nonEmpty(text(sparkle(node, "releaseNotesLink")));
        if (enclosure) item.fileURL = nonEmpty(attribute(enclosure, "url"));
        item.infoURL = nonEmpty(text(node.child("link")));
        // The presence of the element decides; its content is not read.
        item.isCriticalUpdate = static_cast<bool>(sparkle(node, "criticalUpdate"));
        // An item that offers a link but no download counts as information only, even when the
        // feed does not mark it so.
        item.isInformationOnlyUpdate =
            static_cast<bool>(sparkle(node, "informationalUpdate")) || (!item.fileURL && item.infoURL);
        item.channel = nonEmpty(text(sparkle(node, "channel")));
        item.minimumSystemVersion = nonEmpty(text(sparkle(node, "minimumSystemVersion")));
        item.maximumSystemVersion = nonEmpty(text(sparkle(node, "maximumSystemVersion")));
        item.minimumAutoupdateVersion = nonEmpty(text(sparkle(node, "minimumAutoupdateVersion")));
        // An absent limit leaves the answer true, and the limits are inclusive: a host at exactly
        // the minimum or maximum version passes.
        item.minimumOperatingSystemVersionIsOK =
            !item.minimumSystemVersion ||
            compareVersions(host_.systemVersion, *item.minimumSystemVersion) >= 0;
        item.maximumOperatingSystemVersionIsOK =
            !item.maximumSystemVersion ||
            compareVersions(host_.systemVersion, *item.maximumSystemVersion) <= 0;
        // Measured against the running application's version, not the system's as in the two
        // checks above.
        item.minimumUpdateVersionIsOK =
            !item.minimumAutoupdateVersion ||
            compareVersions(host_.applicationVersion, *item.minimumAutoupdateVersion) >= 0;
        return item;
    }

private:
    std::string name(std::string_view local) const { return prefix_ + std::string(local); }
    pugi::xml_node sparkle(const pugi::xml_node& node, std::string_view local) const {
        return node.child(name(local).c_str());
    }

    std::string prefix_;
    // A reference, so the host must outlive the reader; parse keeps the reader within its own
    // call.
    const AppcastHost& host_;
};

} // namespace

Appcast AppcastParser::parse(std::string_view xml, const AppcastHost& host) {
    // Checked before the parser allocates anything for the document; a feed of exactly the maximum
    // size is still accepted.
    if (xml.size() > maxFeedBytes) throw AppcastError("The update feed is larger than 1 MiB.");
    pugi::xml_document document;
    // No entity expansion beyond the predefined ones and no DOCTYPE: pugixml never fetches or
    // expands external entities.
    const auto result =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_doctype);
    if (!result) throw AppcastError(std::string("The update feed is not XML: ") + result.description());
    const auto rss = document.child("rss");
    // Asking a null node for a child gives another null node, so a missing rss element needs no
    // check before this lookup.
    const auto channel = rss.child("channel");
    if (!rss || !channel) throw AppcastError("The update feed is not an RSS feed.");
    // The prefix is looked up on the rss element alone, so a declaration further down leaves the
    // default in use.
    const ItemReader reader(sparklePrefix(rss), host);
    Appcast appcast;
    // Keeps the order of the feed; no sorting or filtering by the host happens here, the answers
    // are merely recorded in each item.
    for (const auto& node : channel.children("item"))
        if (auto item = reader.read(node)) appcast.items.push_back(std::move(*item));
    return appcast;
}

} // namespace platform
