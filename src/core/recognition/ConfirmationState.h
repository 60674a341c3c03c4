#pragma once

#include <optional>
#include <string>
#include <variant>

namespace orvell {

// Who asked for a recognition cycle.
enum class RecognitionOrigin {
    loop,
    oneShot,
};

// How far a multi-pass confirmation has come.
struct ConfirmationState {
    // A candidate waits for a second match.
    struct Confirming {
        std::string shazamID;
        // Passes that matched the candidate; 1 while pending, as the next match confirms it.
        int matchCount = 0;
        // 1 or 2: how many candidates in a row this confirmation has tried.
        int attempts = 0;

        friend bool operator==(const Confirming&, const Confirming&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };

    std::variant<Confirming, Idle> value = Idle{};

    static ConfirmationState idle() { return {}; }
    static ConfirmationState confirming(std::string shazamID, int matchCount, int attempts) {
        return {Confirming{std::move(shazamID), matchCount, attempts}};
    }

    bool isConfirming() const { return std::holds_alternative<Confirming>(value); }
    // The pending candidate; none while idle.
    const Confirming* candidate() const { return std::get_if<Confirming>(&value); }

    friend bool operator==(const ConfirmationState&, const ConfirmationState&) = default;
};

// The track just saved, shown beside the tray icon for a short time.
struct SaveFlashState {
    std::string title;
    std::string artist;
    RecognitionOrigin origin = RecognitionOrigin::oneShot;

    friend bool operator==(const SaveFlashState&, const SaveFlashState&) = default;
};

} // namespace orvell
