#pragma once

#include "platform/foundation/UUID.h"

#include <functional>
#include <utility>

namespace platform {

// Where new identifiers come from, so tests can predict them.
class UUIDGenerator {
public:
    explicit UUIDGenerator(std::function<UUID()> generate) : generate_(std::move(generate)) {}

    UUID generate() const { return generate_(); }

    // Random version-4 identifiers.
    static UUIDGenerator random();
    // 00000000-0000-0000-0000-000000000000, then ...0001, ...0002 and so on; each generator counts
    // on its own, copies of one share its count. Safe from many threads.
    static UUIDGenerator incrementing();
    // Always `uuid`.
    static UUIDGenerator constant(UUID uuid);

private:
    std::function<UUID()> generate_;
};

// Live: random. Test: unimplemented; generating reports "UUIDGenerator.generate" and returns the
// nil identifier, so a test that creates records must choose (usually incrementing()).
struct UUIDGeneratorKey {
    using Value = UUIDGenerator;
    static Value liveValue();
    static Value testValue();
};

} // namespace platform
