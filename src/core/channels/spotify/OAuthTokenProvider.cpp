/*
 * Serves access tokens from the keychain and, when the stored one is missing, has no readable
 * expiry or is too near its end, runs one refresh that concurrent callers share. The first caller
 * registers a Refresh record under the mutex, releases the mutex and runs the handler on its own
 * thread. Later callers wait on the condition variable until that record is done and take their
 * token or failure from it. The two expiry functions write and read the same text form, so a
 * stored expiry comes back exact to the second.
 */
#include "core/channels/spotify/OAuthTokenProvider.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/keychain/KeychainError.h"
#include "plintha/errortracking/ErrorTypeName.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace orvell {

namespace {

// The caller must have checked the length, as text is indexed without a bound. Signs and blanks,
// which stoi would accept, fail here.
bool isDigits(const std::string& text, std::size_t from, std::size_t count) {
    for (auto i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

} // namespace

OAuthTokenError::OAuthTokenError(Case errorCase, std::string description, std::exception_ptr underlying)
    : std::runtime_error(std::move(description)), case_(errorCase), underlying_(std::move(underlying)) {}

OAuthTokenError OAuthTokenError::refreshFailed(std::exception_ptr underlying) {
    auto description = plintha::errorDescription(underlying);
    return {Case::refreshFailed, std::move(description), std::move(underlying)};
}

OAuthTokenError OAuthTokenError::noRefreshToken() {
    return {Case::noRefreshToken, "No refresh token stored", nullptr};
}

std::string tokenExpiryText(platform::Date date) {
    // Rounds down, so the stored expiry is never later than the real one.
    const auto time = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
    std::tm utc{};
    gmtime_r(&time, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::optional<platform::Date> parseTokenExpiry(const std::string& text) {
    // "yyyy-MM-ddTHH:mm:ssZ"
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    // Start and length of the six numbers: 14 digits, which with the 6 separators checked above
    // make up all 20 characters.
    for (const auto& [from, count] : {std::pair{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}}) {
        if (!isDigits(text, from, count)) return std::nullopt;
    }
    const auto number = [&text](std::size_t from, std::size_t count) {
        return std::stoi(text.substr(from, count));
    };
    const std::chrono::year_month_day day{std::chrono::year(number(0, 4)),
                                          std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                          std::chrono::day(static_cast<unsigned>(number(8, 2)))};
    const auto hours = number(11, 2);
    const auto minutes = number(14, 2);
    const auto seconds = number(17, 2);
    // ok() refuses days the calendar lacks, such as 2023-02-30. A leap second written as :60 is
    // refused too.
    if (!day.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    return std::chrono::sys_days(day) + std::chrono::hours(hours) + std::chrono::minutes(minutes) +
           std::chrono::seconds(seconds);
}

OAuthTokenProvider::OAuthTokenProvider(ChannelKeychain keychain, OAuthCredentialKeys keys,
                                       RefreshHandler refreshHandler, GrantRefusal isGrantRefused)
    : keychain_(std::move(keychain)), keys_(std::move(keys)), refreshHandler_(std::move(refreshHandler)),
      isGrantRefused_(std::move(isGrantRefused)), date_(platform::dependency<platform::DateGeneratorKey>()) {}

// Called with the mutex held, so it cannot see the items of a refresh half stored.
std::optional<std::string> OAuthTokenProvider::storedValidToken() const {
    try {
        auto token = keychain_.string(keys_.accessToken);
        if (!token) return std::nullopt;
        const auto expiryText = keychain_.string(keys_.tokenExpiresAt);
        if (!expiryText) return std::nullopt;
        const auto expiry = parseTokenExpiry(*expiryText);
        // The margin itself is already too close: with 60 seconds, an expiry 61 seconds ahead
        // serves and one exactly 60 seconds ahead refreshes.
        if (!expiry || *expiry <= date_.now() + expiryMargin) return std::nullopt;
        return token;
    } catch (const platform::KeychainError&) {
        // An item that cannot be read is refreshed like a missing one.
        return std::nullopt;
    }
}

std::string OAuthTokenProvider::validAccessToken(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (auto token = storedValidToken()) return std::move(*token);
    // The copied pointer keeps the record alive for this waiter after finish has cleared
    // activeRefresh_.
    if (const auto running = activeRefresh_) {
        // The wait returns the predicate's value, so a refresh that is done wins over a stop
        // request made at the same time.
        if (!finished_.wait(lock, stop, [&running] { return running->done; }))
            throw platform::CancellationError();
        if (running->failure) std::rethrow_exception(running->failure);
        // Taken from the record and not from the keychain, so a token that lives less than the
        // margin still reaches the waiters without another refresh.
        return running->accessToken;
    }
    const auto own = std::make_shared<Refresh>();
    // Registered before the mutex is released, so no other caller can start a second refresh in
    // between.
    activeRefresh_ = own;
    // refresh() locks this non-recursive mutex itself; holding it here would deadlock, and would
    // block other callers during the request.
    lock.unlock();
    // The caller that starts the refresh runs it without its stop token: the refresh serves every
    // caller waiting on it, and its new tokens are stored whoever stops waiting.
    refresh(*own);
    if (own->failure) std::rethrow_exception(own->failure);
    return own->accessToken;
}

// Must be entered without the mutex. The finish step below needs it held, since waiters read the
// record under it.
void OAuthTokenProvider::refresh(Refresh& refresh) {
    const auto finish = [this, &refresh] {
        refresh.done = true;
        activeRefresh_.reset();
        finished_.notify_all();
    };
    std::optional<std::string> refreshToken;
    try {
        refreshToken = keychain_.string(keys_.refreshToken);
    } catch (const platform::KeychainError&) {
        // Unreadable counts as missing.
    }
    if (!refreshToken) {
        deleteTokens();
        std::lock_guard lock(mutex_);
        refresh.failure = std::make_exception_ptr(OAuthTokenError::noRefreshToken());
        return finish();
    }
    std::optional<OAuthTokenResult> result;
    try {
        result = refreshHandler_(*refreshToken);
    } catch (...) {
        const auto failure = std::current_exception();
        // A network failure, a server error or a rate limit says nothing about the tokens.
        if (isGrantRefused_(failure)) deleteTokens();
        std::lock_guard lock(mutex_);
        refresh.failure = std::make_exception_ptr(OAuthTokenError::refreshFailed(failure));
        return finish();
    }
    // Storing and ending the refresh in one step, so that a caller after it reads the new token.
    std::lock_guard lock(mutex_);
    try {
        store(*result);
        refresh.accessToken = result->accessToken;
    } catch (...) {
        // The exception is captured before the deletion. Some items may already be written, so all
        // three go.
        refresh.failure = std::make_exception_ptr(OAuthTokenError::refreshFailed(std::current_exception()));
        deleteTokens();
    }
    finish();
}

void OAuthTokenProvider::deleteTokens() const {
    keychain_.deleteItem(keys_.accessToken);
    keychain_.deleteItem(keys_.refreshToken);
    keychain_.deleteItem(keys_.tokenExpiresAt);
}

void OAuthTokenProvider::store(const OAuthTokenResult& result) const {
    // The expiry is written last, so a write that fails midway cannot leave a new expiry beside an
    // old access token.
    keychain_.set(result.accessToken, keys_.accessToken);
    if (result.refreshToken) keychain_.set(*result.refreshToken, keys_.refreshToken);
    keychain_.set(tokenExpiryText(result.expiresAt), keys_.tokenExpiresAt);
}

} // namespace orvell
