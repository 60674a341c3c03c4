#pragma once

#include "core/channels/lastfm/LastFMAPIAccount.h"

#include <functional>
#include <memory>
#include <stop_token>

namespace orvell {

// The Last.fm pane's way to the API account that Last.fm calls are signed with.
struct LastFMAPIAccountClient {
    std::function<LastFMAPIAccountSource()> source;
    // As LastFMAPIAccounts::save. A pair that replaces another signs the user out of Last.fm, since
    // Last.fm's sessions belong to the key they were made with.
    std::function<void(const LastFMAPIKeyPair& pair, std::stop_token stop)> save;
    // Forgets the user's API account and signs every Last.fm account out; throws
    // platform::KeychainError when the keychain refuses, and then nothing changed.
    std::function<void()> remove;

    // Over `accounts`; signing out reaches the Last.fm instances through the channel-instance
    // persistence dependency in force at the call.
    static LastFMAPIAccountClient over(std::shared_ptr<const LastFMAPIAccounts> accounts);
};

// Live: over the one LastFMAPIAccounts of the process, which the live LastFMClient signs with.
// Test: source answers none; save and remove report "LastFMAPIAccountClient.<operation>".
struct LastFMAPIAccountClientKey {
    using Value = LastFMAPIAccountClient;
    static Value liveValue();
    static Value testValue();
};

} // namespace orvell
