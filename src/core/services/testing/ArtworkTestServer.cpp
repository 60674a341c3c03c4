/*
 * Serves the artwork cases over local HTTP: a good image, answers to be refused for their status,
 * content or size, and one held back until released. The handlers share the bytes of png(), which
 * tests also compare with the stored artwork.
 */
#include "core/services/testing/ArtworkTestServer.h"

#include "core/services/ArtworkDownloader.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvell::testing {

const std::string& ArtworkTestServer::png() {
    // Built once on first use; the static string keeps the returned reference valid for later
    // callers.
    static const std::string bytes = [] {
        const std::vector<std::uint8_t> file{
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
            0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
            0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
            0xcf, 0xc0, 0x00, 0x42, 0xff, 0x19, 0x60, 0x0c, 0x00, 0x43, 0xce, 0x07, 0xf9, 0x58, 0xed,
            0x66, 0xa0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        return std::string(file.begin(), file.end());
    }();
    return bytes;
}

ArtworkTestServer::ArtworkTestServer() {
    auto& server = server_.server();
    server.Get("/artwork.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(png(), "image/png");
    });
    server.Get("/missing.png", [](const httplib::Request&, httplib::Response& response) {
        // The body is a good image, so only the status can cause a refusal.
        response.status = 404;
        response.set_content(png(), "image/png");
    });
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>Artwork moved</body></html>", "text/html");
    });
    server.Get("/huge.png", [](const httplib::Request&, httplib::Response& response) {
        auto body = png();
        // One byte over the limit, with the image's own bytes still at the front.
        body.resize(ArtworkDownloader::maximumSize + 1, '\0');
        response.set_content(body, "image/png");
    });
    server.Get("/held.png", [this](const httplib::Request&, httplib::Response& response) {
        heldArrived_ = true;
        // Waits in 10 ms steps, at most 200 of them, so an answer never released still goes out
        // after about two seconds.
        for (int round = 0; round < 200 && !heldReleased_; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content(png(), "image/png");
    });
}

ArtworkTestServer::~ArtworkTestServer() {
    // Lets a waiting handler finish early, before the members it uses are destroyed.
    releaseHeld();
}

} // namespace orvell::testing
