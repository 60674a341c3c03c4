#pragma once

#include "core/database/ChannelInstanceID.h"
#include "core/database/OutboxStatus.h"
#include "core/database/RawValue.h"
#include "platform/database/Database.h"
#include "platform/database/DatabaseValueConvertible.h"
#include "platform/database/Row.h"
#include "platform/dependencies/UUIDGenerator.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/UUID.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvell {

// One queued publication of a listen to a channel instance; a row of "channel_outbox".
struct ChannelOutbox {
    enum class Columns {
        id,
        listenID,
        channelID,
        status,
        attempts,
        lastAttemptAt,
        errorMessage,
    };
    static constexpr std::string_view databaseTableName = "channel_outbox";
    static constexpr std::array primaryKey{Columns::id};

    platform::UUID id{};
    platform::UUID listenID{};
    ChannelInstanceID channelID{};
    OutboxStatus status = OutboxStatus::pending;
    // Failed attempts counted so far.
    int attempts = 0;
    // When the entry was last taken for publishing or last failed; absent while new and after it
    // was put back.
    std::optional<platform::Date> lastAttemptAt{};
    // The message of the latest failure.
    std::optional<std::string> errorMessage{};

    platform::StatementArguments databaseValues() const;
    static ChannelOutbox decode(const platform::Row& row);

    friend bool operator==(const ChannelOutbox&, const ChannelOutbox&) = default;

    // One new pending entry of the listen per instance, in list order, inside the caller's
    // transaction: whoever stores a listen queues it in the same transaction, so no crash can
    // leave a stored listen that is never published.
    static void insertPending(platform::Database& database, const platform::UUID& listenID,
                              const std::vector<ChannelInstanceID>& instanceIDs,
                              const platform::UUIDGenerator& uuid);
};

template <>
struct RawValues<ChannelOutbox::Columns> {
    using enum ChannelOutbox::Columns;
    static constexpr std::array<std::pair<ChannelOutbox::Columns, std::string_view>, 7> cases{{
        {id, "id"},
        {listenID, "listen_id"},
        {channelID, "channel_id"},
        {status, "status"},
        {attempts, "attempts"},
        {lastAttemptAt, "last_attempt_at"},
        {errorMessage, "error_message"},
    }};
};

} // namespace orvell
