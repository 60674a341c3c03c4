#pragma once

#include "core/updates/UpdateModel.h"
#include "platform/updater/AppcastItem.h"

namespace orvell {

// A feed item as an UpdateRelease. Its identifier is the version joined with "|" to the download
// address, or to the information page when there is no download.
class SparkleReleaseMapper {
public:
    UpdateRelease map(const platform::AppcastItem& item) const;
};

} // namespace orvell
