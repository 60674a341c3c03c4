#pragma once

#include "platform/http/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace orvell {

// Why an artwork address gave no usable image; what() says it.
class ArtworkUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fetches a track's artwork for the widget and the notifications. Only a 2xx answer whose body is
// a picture (by its first bytes: PNG, JPEG, GIF, WebP or an HEIF/AVIF family image) of at
// most 5 MB counts; error pages and oversized bodies never reach the desktop as artwork. A file://
// address is a cover from the user's own music and is read from the recognition catalogue's
// artwork folder only (see platform::CatalogArtwork); without that folder, or for a file outside
// it, there is no artwork. Safe from any thread.
class ArtworkDownloader {
public:
    static constexpr std::size_t maximumSize = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds timeout{30'000};

    explicit ArtworkDownloader(std::shared_ptr<platform::HttpClient> client,
                               std::optional<std::filesystem::path> artworkFolder = std::nullopt);

    // The image file's bytes as served. Throws ArtworkUnavailableError.
    std::string download(const std::string& url, std::stop_token stop) const;

private:
    std::shared_ptr<platform::HttpClient> client_;
    std::optional<std::filesystem::path> artworkFolder_;
};

} // namespace orvell
