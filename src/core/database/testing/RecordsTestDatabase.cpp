/*
 * Opens the database inside a temporary folder, whose member must stay declared before the
 * database that is built from it.
 */
#include "core/database/testing/RecordsTestDatabase.h"

namespace orvell::testing {

RecordsTestDatabase::RecordsTestDatabase()
    : database_(TrackDatabase::open(directory_.path() / TrackDatabase::fileName)) {}

platform::UUID uuid(std::uint8_t number) {
    platform::UUID::Bytes bytes{};
    bytes.back() = number;
    return platform::UUID(bytes);
}

} // namespace orvell::testing
