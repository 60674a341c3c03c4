/*
 * Keeps the values of a suite in step with its JSON file. Reads and changes take mutex_, call
 * refresh() to reload the file if its stamp differs, and then work on values_; a change that
 * alters something ends in persist(), which writes the whole suite. suite() hands out one shared
 * object per name from a registry with its own lock. An object without a file skips loading and
 * writing.
 */
#include "platform/defaults/UserDefaults.h"

#include <cstdlib>
#include <map>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::filesystem::path configHome() {
    // An empty or relative value is passed over, so that the folder doesn't depend on the current
    // directory.
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config && std::filesystem::path(config).is_absolute()) {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
        return std::filesystem::path(user->pw_dir) / ".config";
    }
    throw std::runtime_error("No home folder to keep the settings in");
}

std::mutex registryMutex;
std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>>& suites() {
    static std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> suites;
    return suites;
}

} // namespace

// file_ is declared before loaded_, so it is already set when loaded_ is worked out from it.
UserDefaults::UserDefaults(Passkey, std::optional<std::filesystem::path> file)
    : file_(file ? std::optional<DefaultsFile>(std::move(*file)) : std::nullopt), loaded_(!file_) {}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    // make_shared needs a public constructor; the private Passkey type keeps code outside the
    // class from calling it.
    return std::make_shared<UserDefaults>(Passkey(), std::nullopt);
}

std::shared_ptr<UserDefaults> UserDefaults::atPath(std::filesystem::path file) {
    return std::make_shared<UserDefaults>(Passkey(), std::move(file));
}

std::filesystem::path UserDefaults::suitePath(std::string_view suiteName) {
    // The explicit length 2 keeps the NUL in the search set; without it only the slash would be
    // looked for.
    if (suiteName.empty() || suiteName == "." || suiteName == ".." ||
        suiteName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        throw std::invalid_argument("Not a suite name: \"" + std::string(suiteName) + "\"");
    }
    return configHome() / "orvell" / (std::string(suiteName) + ".json");
}

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view suiteName) {
    std::lock_guard lock(registryMutex);
    auto& defaults = suites()[std::string(suiteName)];
    // If suitePath() throws, the slot stays null and the next call for that name tries again.
    if (!defaults) defaults = atPath(suitePath(suiteName));
    return defaults;
}

void UserDefaults::refresh() const {
    if (!file_) return;
    // Two null stamps are equal, so a file that is still missing isn't read again, while one
    // deleted since the last load differs from stamp_ and is read as empty.
    if (loaded_ && file_->stamp() == stamp_) return;
    auto contents = file_->read();
    if (contents.setAside) setAsideCopies_.push_back(std::move(*contents.setAside));
    values_.replaceAll(std::move(contents.values));
    stamp_ = contents.stamp;
    loaded_ = true;
}

std::vector<std::filesystem::path> UserDefaults::takeSetAsideCopies() {
    std::lock_guard lock(mutex_);
    refresh();
    return std::exchange(setAsideCopies_, {});
}

void UserDefaults::persist() {
    if (!file_) return;
    // After a failed write the old stamp stays, so the unsaved values are kept until another
    // process replaces the file.
    if (auto stamp = file_->write(values_.values())) stamp_ = stamp;
}

std::optional<DefaultsValue> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    refresh();
    return values_.value(key);
}

template <typename T>
std::optional<T> UserDefaults::typedValue(std::string_view key) const {
    std::lock_guard lock(mutex_);
    refresh();
    return values_.typedValue<T>(key);
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    return typedValue<bool>(key);
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
    return typedValue<std::int64_t>(key);
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    return typedValue<double>(key);
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    return typedValue<std::string>(key);
}

std::optional<DefaultsData> UserDefaults::dataValue(std::string_view key) const {
    return typedValue<DefaultsData>(key);
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayValue(std::string_view key) const {
    return typedValue<std::vector<std::string>>(key);
}

std::optional<DefaultsDictionary> UserDefaults::dictionaryValue(std::string_view key) const {
    return typedValue<DefaultsDictionary>(key);
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    refresh();
    // Looks at the key alone, so it is true even where a typed getter returns nothing because of
    // the type.
    return values_.values().contains(key);
}

void UserDefaults::set(std::string_view key, DefaultsValue value) {
    std::lock_guard lock(mutex_);
    // The whole suite is written after a change, so stale values in memory would overwrite what
    // another process has stored under other keys since the last load.
    refresh();
    if (values_.set(key, std::move(value))) persist();
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    refresh();
    if (values_.remove(key)) persist();
}

DefaultsObservation UserDefaults::observe(std::string key, Observer observer) {
    // Works without mutex_ because the observer list has its own lock and neither the values nor
    // the file are touched.
    return values_.observe(std::move(key), std::move(observer));
}

} // namespace platform
