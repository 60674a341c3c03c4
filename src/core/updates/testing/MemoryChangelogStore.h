#pragma once

#include "core/updates/ChangelogStore.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvell {

// A read-state store in memory whose operations can be made to fail or to run a step in the
// middle of a call, as a slower store would let other work in.
class MemoryChangelogStore final : public ChangelogStore {
public:
    std::optional<std::string> checksum;
    bool failLoad = false;
    bool failSave = false;
    std::function<void()> duringLoad;
    int saves = 0;

    std::optional<std::string> loadChecksum() override {
        if (duringLoad) std::exchange(duringLoad, nullptr)();
        if (failLoad) throw std::runtime_error("load failed");
        return checksum;
    }
    void saveChecksum(const std::string& value) override {
        if (failSave) throw std::runtime_error("save failed");
        ++saves;
        checksum = value;
    }
};

} // namespace orvell
