#pragma once

#include <stdexcept>
#include <string>

namespace platform {

enum class AudioFileErrorCode {
    // The file cannot be opened or read at all.
    unreadable,
    // The file is there but holds no audio that can be decoded into usable samples.
    undecodable,
};

// A failure to decode an audio file; `reason()` says why in English, without the file's name.
class AudioFileError : public std::runtime_error {
public:
    AudioFileError(AudioFileErrorCode code, std::string reason);

    AudioFileErrorCode code() const { return code_; }
    const std::string& reason() const { return reason_; }

private:
    AudioFileErrorCode code_;
    std::string reason_;
};

} // namespace platform
