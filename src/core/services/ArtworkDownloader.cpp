/*
 * Turns an artwork address into image bytes, read from the local artwork folder or fetched over
 * HTTP. Errors of either source become ArtworkUnavailableError, and an HTTP body is returned only
 * after the status, size and signature checks, in that order.
 */
#include "core/services/ArtworkDownloader.h"

#include "platform/foundation/ImageSignature.h"
#include "platform/http/HttpError.h"
#include "platform/matching/CatalogArtwork.h"

#include <utility>

namespace orvell {

ArtworkDownloader::ArtworkDownloader(std::shared_ptr<platform::HttpClient> client,
                                     std::optional<std::filesystem::path> artworkFolder)
    : client_(std::move(client)), artworkFolder_(std::move(artworkFolder)) {}

std::string ArtworkDownloader::download(const std::string& url, std::stop_token stop) const {
    if (platform::CatalogArtwork::isFileURL(url)) {
        if (!artworkFolder_) throw ArtworkUnavailableError("No artwork folder for a file URL");
        try {
            return platform::CatalogArtwork::read(*artworkFolder_, url);
        } catch (const platform::CatalogArtworkError& error) {
            throw ArtworkUnavailableError(error.what());
        }
    }
    platform::HttpResponse response;
    try {
        // Only HttpError is translated below; any other exception from the client reaches the
        // caller unchanged.
        response = client_->send({.url = url, .timeout = timeout}, std::move(stop));
    } catch (const platform::HttpError& error) {
        throw ArtworkUnavailableError(error.what());
    }
    if (response.status < 200 || response.status > 299) {
        throw ArtworkUnavailableError("Artwork request answered HTTP " + std::to_string(response.status));
    }
    // A body of exactly 5 * 1024 * 1024 = 5242880 bytes still passes.
    if (response.body.size() > maximumSize) {
        throw ArtworkUnavailableError("Artwork of " + std::to_string(response.body.size()) +
                                      " bytes is larger than 5 MB");
    }
    if (!platform::isImageData(response.body))
        throw ArtworkUnavailableError("Artwork response is not an image");
    // The body is a member of a local, so without the move it would be copied.
    return std::move(response.body);
}

} // namespace orvell
