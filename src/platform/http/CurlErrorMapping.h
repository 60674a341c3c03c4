#pragma once

#include "platform/http/HttpError.h"

#include <curl/curl.h>

namespace platform {

// Which of our failures a libcurl result stands for.
HttpErrorCode httpErrorCode(CURLcode code);

} // namespace platform
