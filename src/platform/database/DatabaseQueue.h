#pragma once

#include "platform/database/Database.h"
#include "platform/database/DatabaseCancellable.h"
#include "platform/database/DatabaseConfiguration.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/ObservationScheduler.h"
#include "platform/database/TransactionObserver.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

// One connection whose every access is serialised: calls from any thread run one at a time, in
// the order in which they came, a caller blocking until its turn. Accesses are not reentrant:
// using the queue from inside one of its own accesses throws DatabaseError (SQLITE_MISUSE)
// instead of deadlocking.
class DatabaseQueue {
public:
    using Configuration = DatabaseConfiguration;

    // Opens the database file, creating it when missing (unless read-only).
    explicit DatabaseQueue(const std::filesystem::path& path, Configuration configuration = {});
    // A private in-memory database (":memory:"), for tests.
    static DatabaseQueue inMemory(Configuration configuration = {});

    DatabaseQueue(DatabaseQueue&&) noexcept;
    DatabaseQueue& operator=(DatabaseQueue&&) noexcept;
    ~DatabaseQueue();

    const std::string& path() const;

    // Read-only access: writes fail (SQLITE_READONLY); all statements see one state.
    template <typename F>
    std::invoke_result_t<F&, Database&> read(F&& body) {
        return access([&](Database& database) { return database.readOnly(body); });
    }

    // A transaction (BEGIN IMMEDIATE) that commits when `body` returns and rolls back when it
    // throws; returns body's result or rethrows.
    template <typename F>
    std::invoke_result_t<F&, Database&> write(F&& body) {
        return access(
            [&](Database& database) { return database.inTransaction(TransactionKind::immediate, body); });
    }

    // Plain access outside any transaction, e.g. for pragmas; each statement commits on its own
    // unless `body` opens a transaction.
    template <typename F>
    std::invoke_result_t<F&, Database&> writeWithoutTransaction(F&& body) {
        return access(body);
    }

    // The same as writeWithoutTransaction.
    template <typename F>
    std::invoke_result_t<F&, Database&> inDatabase(F&& body) {
        return access(body);
    }

    // Calls `handler` whenever an access fails because the file is damaged
    // (DatabaseError::isDamage()), before the error goes on to the caller: on the thread of the
    // access, which still holds the connection, so the handler must not use this queue. Replaces
    // an earlier handler.
    void setDamageHandler(std::function<void(const DatabaseError&)> handler);

    // Calls `onChange` once after each committed transaction that changed at least one of
    // `tables` (names compare case-insensitively), until the token dies.
    DatabaseCancellable observeTables(const std::vector<std::string>& tables, std::function<void()> onChange,
                                      ObservationDelivery delivery = ObservationDelivery::mainQueue);

    // Registers `observer` and runs `start` in the same access, so that no commit falls between
    // them; the observer is told about every later commit until the token dies. The token first
    // cancels `scheduler` (no callback after that), then unregisters. Used by ValueObservation.
    DatabaseCancellable addTransactionObserver(std::shared_ptr<detail::TransactionObserver> observer,
                                               std::shared_ptr<detail::ObservationScheduler> scheduler,
                                               const std::function<void(Database&)>& start);

private:
    struct State;

    explicit DatabaseQueue(std::shared_ptr<State> state);

    template <typename F>
    std::invoke_result_t<F&, Database&> access(F&& body) {
        using Result = std::invoke_result_t<F&, Database&>;
        if constexpr (std::is_void_v<Result>) {
            perform([&](Database& database) { body(database); });
        } else {
            std::optional<Result> result;
            perform([&](Database& database) { result.emplace(body(database)); });
            return std::move(*result);
        }
    }

    // Locks, runs `body`, then tells the observers about the transactions it committed.
    void perform(const std::function<void(Database&)>& body);

    std::shared_ptr<State> state_;
};

} // namespace platform
