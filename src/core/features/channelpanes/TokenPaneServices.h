#pragma once

#include "core/features/channelpanes/TokenPaneFeature.h"

namespace orvell {

// The token checks of the panes that take a pasted token, over the services' client dependencies
// as they are when the check runs. The two self-hosted kinds check against the instance's
// "baseURL".
TokenPaneService listenBrainzTokenService();
TokenPaneService lbCompatibleTokenService();
TokenPaneService rockskyTokenService();
TokenPaneService customRockskyTokenService();

} // namespace orvell
