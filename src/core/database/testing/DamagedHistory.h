#pragma once

#include <filesystem>

namespace orvell::testing {

// Writes a history database at `file` with some hundred tracks, and then damages a page of an
// index that none of the opening's steps reads (the one of artist and title), as a failing disk
// leaves a file: the database opens, and only a read of that page or SQLite's quick check finds
// the damage.
void writeHistoryDamagedInTheMiddle(const std::filesystem::path& file);

} // namespace orvell::testing
