// A song added to the catalogue from an MP3 file with its tags and cover, then played into a private sound
// server's input and recognised by a match session, as the application's recognition does it.
#include "platform/audio/PulseAudioCapture.h"
#include "platform/audio/PulseAudioInputs.h"
#include "platform/audio/testing/PrivatePulseAudioServer.h"
#include "platform/audiofile/AudioFileDecoder.h"
#include "platform/audiofile/testing/EmbeddedPicture.h"
#include "platform/audiofile/testing/EncodedAudioFile.h"
#include "platform/catalogimport/CatalogImporter.h"
#include "platform/matching/CatalogArtwork.h"
#include "platform/matching/CatalogLoader.h"
#include "platform/matching/CatalogStore.h"
#include "platform/matching/MatchSession.h"
#include "platform/matching/testing/FutureMatchDelegate.h"
#include "platform/matching/testing/GeneratedSong.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <variant>

namespace platform {
namespace {

// Used for encoding, cutting the excerpt and playing alike, so positions in seconds mean the same
// at each step.
constexpr int sampleRate = PrivatePulseAudioServer::inputSampleRate;

// The file as a player would play it: decoded and mixed down to mono.
std::vector<float> decodedMono(const std::filesystem::path& file) {
    AudioFileDecoder decoder(file);
    std::vector<float> mono;
    // An empty buffer marks the end of the file.
    for (auto buffer = decoder.read(); !buffer.bytes.empty(); buffer = decoder.read()) {
        const auto samples = downmixToMonoInt16(buffer);
        for (const auto sample : samples)
            mono.push_back(static_cast<float>(sample) / 32768.0F);
    }
    return mono;
}

// Covers the whole path from file to verdict. The song is heard through a live capture, so the
// match has to survive MP3 coding, added noise and the sound server.
TEST(LiveCatalogRecognitionTest, ASongAddedFromItsTaggedMp3IsRecognisedWithItsAlbumAndCover) {
    TemporaryDirectory directory("live-catalog");
    const auto music = directory.path() / "Music";
    std::filesystem::create_directories(music);
    const auto file = music / "song.mp3";
    encodeAudioFile(file, generateSong(611, 30, sampleRate), sampleRate,
                    {{"title", "Tagged Song"}, {"artist", "Tagged Band"}, {"album", "Tagged Album"}},
                    {"-b:a", "128k"});
    const std::string cover = "\xff\xd8\xff\xe0 the album's cover";
    embedPicture(file, cover);
    const auto catalog = directory.path() / CatalogStore::fileName;
    ASSERT_EQ(importIntoCatalog(catalog, {music}).added.size(), 1U);

    // Has to be running before the inputs are listed, since its input is the one to be captured.
    PrivatePulseAudioServer server;
    const auto snapshot = currentPulseAudioInputs();
    ASSERT_TRUE(snapshot.defaultInput);
    auto delegate = std::make_shared<FutureMatchDelegate>();
    auto verdict = delegate->verdict();
    CatalogLoader loader(catalog);
    // The session calls the loader through a reference, so the loader is declared first and
    // destroyed after it.
    MatchSession session([&] { return loader.load(); }, delegate);
    // The callback uses the session by reference. Being declared later, the capture is gone before
    // the session is.
    auto capture =
        PulseAudioCapture::open(*snapshot.defaultInput, [&](const PcmBufferView& buffer, AudioTime time) {
            session.matchStreamingBuffer(buffer, time);
        });
    // Cut from the decoded MP3, not from the generated song, so coding losses are part of what is
    // heard. It starts at second 8, so the match cannot rely on the beginning of the song.
    auto heard = excerpt(decodedMono(file), 8, 14, sampleRate);
    addWhiteNoise(heard, 15, 5);
    std::atomic<bool> stop = false;
    std::thread player([&] { server.play(toInt16(heard), stop); });
    // A limit on the wait, so a song that is never recognised fails the test instead of hanging
    // it.
    const auto ready = verdict.wait_for(std::chrono::seconds(60));
    // Stopped and joined before any assertion. A failed ASSERT returns at once, and destroying a
    // thread that is still joinable would terminate the whole test program.
    stop = true;
    player.join();
    capture.reset();

    // Checked before get(), which would block without limit if no verdict had come.
    ASSERT_EQ(ready, std::future_status::ready);
    const auto result = verdict.get();
    ASSERT_TRUE(std::holds_alternative<Match>(result));
    const auto& item = std::get<Match>(result).mediaItems.at(0);
    EXPECT_EQ(item.title, "Tagged Song");
    EXPECT_EQ(item.artist, "Tagged Band");
    EXPECT_EQ(item.details.albumTitle, "Tagged Album");
    ASSERT_TRUE(item.details.artworkURL);
    EXPECT_EQ(CatalogArtwork::read(CatalogArtwork::folder(catalog), *item.details.artworkURL), cover);
}

} // namespace
} // namespace platform
