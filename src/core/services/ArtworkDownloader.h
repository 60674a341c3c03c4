#pragma once

#include "platform/http/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvell {

// Why an artwork address gave no usable image; what() says it.
class ArtworkUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fetches a track's artwork for the widget and the notifications. Only a 2xx answer whose body is
// a picture (by its first bytes: PNG, JPEG, GIF, WebP or an HEIF/AVIF family image) of at
// most 5 MB counts; error pages and oversized bodies never reach the desktop as artwork. Safe
// from any thread.
class ArtworkDownloader {
public:
    static constexpr std::size_t maximumSize = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds timeout{30'000};

    explicit ArtworkDownloader(std::shared_ptr<platform::HttpClient> client);

    // The image file's bytes as served. Throws ArtworkUnavailableError.
    std::string download(const std::string& url, std::stop_token stop) const;

private:
    std::shared_ptr<platform::HttpClient> client_;
};

} // namespace orvell
