#pragma once

#include "core/database/ChannelInstanceID.h"
#include "platform/foundation/UUID.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace orvell {

// Why a listen could not be published on the user's request. what() is the localised text that
// the History window shows.
class PublishNowError : public std::runtime_error {
public:
    // The registry holds no such instance (any more).
    struct InstanceNotFound {
        ChannelInstanceID instanceID;
        friend bool operator==(const InstanceNotFound&, const InstanceNotFound&) = default;
    };
    struct ListenNotFound {
        platform::UUID listenID;
        friend bool operator==(const ListenNotFound&, const ListenNotFound&) = default;
    };
    // A posting channel whose "autoPostEnabled" is not "true".
    struct AutoPostingDisabled {
        ChannelInstanceID instanceID;
        friend bool operator==(const AutoPostingDisabled&, const AutoPostingDisabled&) = default;
    };
    using Case = std::variant<InstanceNotFound, ListenNotFound, AutoPostingDisabled>;

    explicit PublishNowError(Case errorCase);

    const Case& errorCase() const { return case_; }
    std::string_view localizationKey() const;
    std::string englishText() const;

    friend bool operator==(const PublishNowError& a, const PublishNowError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

} // namespace orvell
