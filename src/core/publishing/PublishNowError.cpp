/*
 * Turns each reason for a refused publication into a localisation key and an English pattern, from
 * which come both the localised what() and the plain English text. Both paths go through text()
 * and argument(), so they cannot differ in wording or argument.
 */
#include "core/publishing/PublishNowError.h"

#include "platform/l10n/Localized.h"

#include <fmt/format.h>

#include <utility>

namespace orvell {

namespace {

struct Text {
    std::string_view key;
    // "{}" stands for the listen's identifier.
    std::string_view english;
};

constexpr std::string_view comment =
    "Why a listen could not be published to a channel from the History window";

// The visitor has one overload per alternative, so a new case in the variant does not compile
// until it has a text.
Text text(const PublishNowError::Case& errorCase) {
    struct Texts {
        Text operator()(const PublishNowError::InstanceNotFound&) const {
            return {"channel.publishNow.instanceUnavailable", "This channel is no longer available."};
        }
        Text operator()(const PublishNowError::ListenNotFound&) const {
            return {"channel.publishNow.listenNotFound", "Listen {} was not found."};
        }
        Text operator()(const PublishNowError::AutoPostingDisabled&) const {
            return {"channel.publishNow.autoPostingDisabled",
                    "Auto-posting is disabled for this channel. Enable it in Settings to post manually."};
        }
    };
    return std::visit(Texts{}, errorCase);
}

// The listen's identifier for listenNotFound; the other texts take no argument.
std::string argument(const PublishNowError::Case& errorCase) {
    const auto* listen = std::get_if<PublishNowError::ListenNotFound>(&errorCase);
    return listen == nullptr ? std::string() : listen->listenID.toString();
}

std::string localizedText(const PublishNowError::Case& errorCase) {
    const auto [key, english] = text(errorCase);
    return platform::localized(key, english, comment, argument(errorCase));
}

} // namespace

// The base class is initialised before case_, so the text is built from errorCase before it is
// moved from.
PublishNowError::PublishNowError(Case errorCase)
    : std::runtime_error(localizedText(errorCase)), case_(std::move(errorCase)) {}

std::string_view PublishNowError::localizationKey() const {
    return text(case_).key;
}

// The pattern is chosen at run time, hence fmt::runtime. Patterns without "{}" ignore the empty
// argument.
std::string PublishNowError::englishText() const {
    return fmt::format(fmt::runtime(text(case_).english), argument(case_));
}

} // namespace orvell
