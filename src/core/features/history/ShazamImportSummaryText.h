#pragma once

#include "core/recognition/shazamlibrary/ShazamImportClient.h"

#include <string>

namespace orvell {

// The import sheet's summary: listens and new tracks imported, duplicates skipped, and the entries
// whose write failed when there were any, so that an import that lost entries does not read as a
// plain success.
std::string shazamImportSummaryText(const ShazamImportClient::ImportSummary& summary);

} // namespace orvell
