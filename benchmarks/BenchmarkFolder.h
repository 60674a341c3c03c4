#pragma once

#include <filesystem>

namespace orvell {

// A fresh folder in the system's temporary folder, removed with everything in it at the end of
// the run.
class BenchmarkFolder {
public:
    // `prefix` begins the folder's name.
    explicit BenchmarkFolder(const char* prefix);
    ~BenchmarkFolder();
    BenchmarkFolder(const BenchmarkFolder&) = delete;
    BenchmarkFolder& operator=(const BenchmarkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace orvell
