#include "core/services/ArtworkDownloader.h"

#include "platform/http/HttpError.h"

#include <array>
#include <utility>

namespace orvell {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// The brands of the ISO base media files that hold a still picture.
bool isHeifFamily(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
    static constexpr std::array brands{"heic", "heix", "hevc", "mif1", "msf1", "avif", "avis"};
    const auto brand = bytes.substr(8, 4);
    for (const std::string_view known : brands) {
        if (brand == known) return true;
    }
    return false;
}

} // namespace

ArtworkDownloader::ArtworkDownloader(std::shared_ptr<platform::HttpClient> client)
    : client_(std::move(client)) {}

std::string ArtworkDownloader::download(const std::string& url, std::stop_token stop) const {
    platform::HttpResponse response;
    try {
        response = client_->send({.url = url, .timeout = timeout}, std::move(stop));
    } catch (const platform::HttpError& error) {
        throw ArtworkUnavailableError(error.what());
    }
    if (response.status < 200 || response.status > 299) {
        throw ArtworkUnavailableError("Artwork request answered HTTP " + std::to_string(response.status));
    }
    if (response.body.size() > maximumSize) {
        throw ArtworkUnavailableError("Artwork of " + std::to_string(response.body.size()) +
                                      " bytes is larger than 5 MB");
    }
    if (!isImage(response.body)) throw ArtworkUnavailableError("Artwork response is not an image");
    return std::move(response.body);
}

bool ArtworkDownloader::isImage(std::string_view bytes) {
    using namespace std::string_view_literals;
    return startsWith(bytes, "\x89PNG\r\n\x1a\n"sv) || startsWith(bytes, "\xff\xd8\xff"sv) ||
           startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv) ||
           (startsWith(bytes, "RIFF"sv) && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP"sv) ||
           isHeifFamily(bytes);
}

} // namespace orvell
