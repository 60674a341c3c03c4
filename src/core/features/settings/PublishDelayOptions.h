#pragma once

#include <array>
#include <optional>
#include <string>

namespace orvell {

// The publish delays the Timing section offers: how long a listen waits before it is published.
struct PublishDelayOption {
    int minutes = 0;
    double seconds = 0;
};

inline constexpr std::array<PublishDelayOption, 5> publishDelayOptions{{
    {1, 60},
    {2, 120},
    {5, 300},
    {10, 600},
    {15, 900},
}};

// "1 minute", "5 minutes": the count's plural form in the current locale.
std::string publishDelayTitle(const PublishDelayOption& option);

// The option whose seconds are `storedSeconds`; nothing for a value the list does not offer,
// which stays stored until the user picks an option.
std::optional<PublishDelayOption> publishDelayOption(double storedSeconds);

} // namespace orvell
