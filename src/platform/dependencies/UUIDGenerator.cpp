/*
 * Makes identifier generators by wrapping a function that yields the next UUID, and chooses which
 * one the live and test contexts get.
 */
#include "platform/dependencies/UUIDGenerator.h"

#include "platform/dependencies/Unimplemented.h"

#include <atomic>
#include <memory>

namespace platform {

UUIDGenerator UUIDGenerator::random() {
    return UUIDGenerator(&UUID::random);
}

UUIDGenerator UUIDGenerator::incrementing() {
    // Shared by pointer, so copies of the generator draw from one count.
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    return UUIDGenerator([counter] {
        auto value = counter->fetch_add(1);
        UUID::Bytes bytes{};
        // Writes the count from the last byte backwards: 256 stores 00, then 01 before it. Zero
        // skips the loop and leaves the nil identifier.
        for (auto byte = bytes.rbegin(); value != 0; ++byte, value >>= 8) {
            *byte = static_cast<std::uint8_t>(value & 0xFF);
        }
        return UUID(bytes);
    });
}

UUIDGenerator UUIDGenerator::constant(UUID uuid) {
    return UUIDGenerator([uuid] { return uuid; });
}

UUIDGenerator UUIDGeneratorKey::liveValue() {
    return UUIDGenerator::random();
}

UUIDGenerator UUIDGeneratorKey::testValue() {
    return UUIDGenerator(unimplemented<UUID()>("UUIDGenerator.generate", UUID()));
}

} // namespace platform
