#pragma once

#include <cstddef>
#include <filesystem>

namespace platform {

// Overwrites `length` bytes of `file` from `offset` on with a pattern no SQLite page holds, as a
// failing disk or a stray write would leave them; the rest of the file stays as it was.
void damageBytes(const std::filesystem::path& file, std::size_t offset, std::size_t length);

} // namespace platform
