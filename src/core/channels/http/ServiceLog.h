#pragma once

#include "core/channels/http/HttpRequestError.h"

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

namespace orvell {

// An error line of a web-service client: "🔴 " and the message in the diagnostics log, the message
// alone at error level in the system log under `category`, cut to maximumFailureLineSize bytes
// since it may carry a server's message. Information and warning lines go through plintha::log
// and plintha::logWarning.
void logFailure(std::string_view category, std::string_view message,
                std::source_location location = std::source_location::current());

// The most of a server's answer that a log line shows; an answer can be as large as the server
// likes.
inline constexpr std::size_t maximumLoggedBodySize = 1024;
inline constexpr std::size_t maximumFailureLineSize = 2048;

// "<lead> server response: <body>" as a failure line, when the failed request got a text answer:
// without the request's credentials and cut to maximumLoggedBodySize bytes.
void logServerResponse(std::string_view category, std::string_view lead, const HttpRequestError& error,
                       std::source_location location = std::source_location::current());

// `text` cut to at most `size` bytes at a character boundary, saying how long it was if cut.
std::string cutForLog(std::string_view text, std::size_t size);

} // namespace orvell
