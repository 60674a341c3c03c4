#pragma once

#include "platform/http/testing/TestHttpServer.h"

#include <atomic>
#include <string>

namespace orvell::testing {

// Artwork on 127.0.0.1: a real 2×2 PNG at "/artwork.png", and what must not count as artwork: the
// same picture as the body of a 404 ("/missing.png"), a web page ("/page.html") and a picture one
// byte over 5 MB ("/huge.png"). "/held.png" answers with the picture only once the test releases
// it, or after two seconds, so a test can act while a download is under way.
class ArtworkTestServer {
public:
    ArtworkTestServer();
    ~ArtworkTestServer();

    static const std::string& png();
    std::string url(const std::string& path) const { return server_.baseUrl() + path; }
    // An address on which nothing answers.
    static std::string unreachableURL() { return "http://127.0.0.1:9/artwork.png"; }

    bool heldRequestArrived() const { return heldArrived_; }
    void releaseHeld() { heldReleased_ = true; }

private:
    std::atomic<bool> heldArrived_ = false;
    std::atomic<bool> heldReleased_ = false;
    platform::TestHttpServer server_;
};

} // namespace orvell::testing
