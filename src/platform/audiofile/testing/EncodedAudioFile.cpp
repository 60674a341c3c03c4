/*
 * Encodes mono float samples by running ffmpeg on a raw file written next to the target. The raw
 * file is removed before the result is checked, so a failed run does not leave it behind.
 */
#include "platform/audiofile/testing/EncodedAudioFile.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

extern char** environ;

namespace platform {

void encodeAudioFile(const std::filesystem::path& file, std::span<const float> mono, int sampleRate,
                     const std::map<std::string, std::string>& tags,
                     const std::vector<std::string>& options) {
    auto raw = file;
    // Appends to the full name, so "a.mp3" gives "a.mp3.f32" and the target itself is not
    // overwritten.
    raw += ".f32";
    // The temporary stream closes at the end of the statement, so the samples are written out
    // before ffmpeg starts.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(mono.data()), static_cast<std::streamsize>(mono.size_bytes()));

    // Raw samples have no header, so format, rate and channel count must precede `-i`. Tags and
    // `options` follow it and therefore apply to the output.
    std::vector<std::string> words = {"ffmpeg",    "-nostdin", "-loglevel",
                                      "error",     "-y",       "-f",
                                      "f32le",     "-ar",      std::to_string(sampleRate),
                                      "-ac",       "1",        "-i",
                                      raw.string()};
    for (const auto& [key, value] : tags) {
        words.emplace_back("-metadata");
        words.push_back(key + "=" + value);
    }
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(file.string());
    std::vector<char*> argv;
    // These pointers refer into `words`, which must not change from here on.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int status = -1;
    const bool started = posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0;
    if (started) waitpid(pid, &status, 0);
    std::filesystem::remove(raw);
    // A child ended by a signal has no exit code and counts as a failure too.
    if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ffmpeg could not write " + file.string());
}

} // namespace platform
