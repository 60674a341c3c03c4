#pragma once

#include "platform/defaults/DefaultsFile.h"
#include "platform/defaults/DefaultsObservation.h"
#include "platform/defaults/DefaultsValue.h"
#include "platform/defaults/ObservableMap.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Typed key-value settings, one suite per file under $XDG_CONFIG_HOME/orvell/, shared with other
// processes that open the same suite.
//
// Reads are strict: a value stored with another type reads as absent, with no conversion
// between numbers, booleans and strings. Every writer in these programs stores the type it later
// reads, and a lenient reading would hide a key written under two types.
//
// The file is loaded on first use and loaded again when another process has replaced it; a
// change writes the whole suite at once. Observers hear of changes made through this object.
// Thread-safe.
class UserDefaults {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    using Observer = ObservableMap<DefaultsValue>::Observer;

    UserDefaults(Passkey, std::optional<std::filesystem::path> file);

    // Lives only in memory; for tests.
    static std::shared_ptr<UserDefaults> inMemory();
    // Backed by the given file; each call makes an object of its own.
    static std::shared_ptr<UserDefaults> atPath(std::filesystem::path file);

    // "$XDG_CONFIG_HOME/orvell/<suiteName>.json". Throws std::invalid_argument for a name that
    // is not a plain file name.
    static std::filesystem::path suitePath(std::string_view suiteName);
    // The process-wide object of a suite, created on first use.
    static std::shared_ptr<UserDefaults> suite(std::string_view suiteName);

    std::optional<DefaultsValue> value(std::string_view key) const;
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<DefaultsData> dataValue(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArrayValue(std::string_view key) const;
    std::optional<DefaultsDictionary> dictionaryValue(std::string_view key) const;
    bool contains(std::string_view key) const;

    void set(std::string_view key, DefaultsValue value);
    void remove(std::string_view key);

    // Calls `observer` on the main queue with the new value (null once removed) after each
    // change of `key` through this object, until the observation goes away.
    [[nodiscard]] DefaultsObservation observe(std::string key, Observer observer);

    // The copies of damaged files of this suite kept aside since the last call (loading the file
    // first when that has not happened), so that each can be reported once.
    std::vector<std::filesystem::path> takeSetAsideCopies();

private:
    template <typename T>
    std::optional<T> typedValue(std::string_view key) const;

    // Both expect mutex_ to be held.
    void refresh() const;
    void persist();

    mutable std::mutex mutex_;
    const std::optional<DefaultsFile> file_;
    mutable ObservableMap<DefaultsValue> values_;
    mutable bool loaded_ = false;
    mutable std::optional<FileStamp> stamp_;
    mutable std::vector<std::filesystem::path> setAsideCopies_;
};

} // namespace platform
