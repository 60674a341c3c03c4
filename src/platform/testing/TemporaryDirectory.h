#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// A fresh directory under the system's temporary folder, removed with everything in it when
// the object goes away.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(std::string_view prefix = "orvell");
    ~TemporaryDirectory();

    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace platform
