/*
 * Serialises access to one SQLite connection and reports its commits to observers. An access waits
 * its turn in ticket order, runs its body on the calling thread, then passes the change sets
 * committed meanwhile to the observers before the next access may start. Queue and connection
 * state sit in a shared State, to which cancellation tokens hold only a weak reference. Two locks
 * are involved: the access lock covers the connection, and observersMutex covers the observer list
 * and damage handler and is never held while one of those is called.
 */
#include "platform/database/DatabaseQueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Hands the connection over in the order in which the accesses asked for it, so that a long run
// of short accesses from one thread (an import's batches) keeps no other thread waiting.
class FifoMutex {
public:
    // Draws a ticket and sleeps until it is served. Both counters start at 0, so the first caller
    // passes at once; with ticket 0 inside, later callers hold 1 and 2 and enter in that order.
    void lock() {
        std::unique_lock lock(mutex_);
        const auto ticket = nextTicket_++;
        turn_.wait(lock, [&] { return serving_ == ticket; });
    }

    void unlock() {
        {
            std::lock_guard lock(mutex_);
            ++serving_;
        }
        // The waiters share one condition variable but only one holds the next ticket. Waking a
        // single, wrong one would leave the right one asleep.
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

} // namespace

struct DatabaseQueue::State {
    State(const std::string& path, Configuration configuration) : database(path, std::move(configuration)) {}

    FifoMutex mutex;
    // The thread now inside perform(), or a default id when there is none. Atomic because
    // perform() reads it before taking the lock.
    std::atomic<std::thread::id> owner;
    Database database;

    std::mutex observersMutex;
    std::vector<std::shared_ptr<detail::TransactionObserver>> observers;
    // Guarded by observersMutex.
    std::function<void(const DatabaseError&)> damageHandler;

    void removeObserver(const detail::TransactionObserver* observer) {
        std::lock_guard lock(observersMutex);
        std::erase_if(observers, [&](const auto& candidate) { return candidate.get() == observer; });
    }
};

namespace {

class TableObserver final : public detail::TransactionObserver {
public:
    TableObserver(std::set<std::string> region, std::function<void()> onChange,
                  std::shared_ptr<detail::ObservationScheduler> scheduler)
        : region_(std::move(region)), onChange_(std::move(onChange)), scheduler_(std::move(scheduler)) {}

    void databaseDidCommit(Database&, const DatabaseChanges& changes) override {
        // Runs while the committing access still holds the connection, so the callback goes to the
        // scheduler instead of being called here.
        if (changes.touches(region_)) scheduler_->schedule(onChange_);
    }

private:
    std::set<std::string> region_;
    std::function<void()> onChange_;
    std::shared_ptr<detail::ObservationScheduler> scheduler_;
};

} // namespace

DatabaseQueue::DatabaseQueue(const std::filesystem::path& path, Configuration configuration)
    : state_(std::make_shared<State>(path.string(), std::move(configuration))) {}

DatabaseQueue::DatabaseQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}

DatabaseQueue DatabaseQueue::inMemory(Configuration configuration) {
    return DatabaseQueue(std::make_shared<State>(":memory:", std::move(configuration)));
}

// Moving leaves the source with a null state_; after that it may only be assigned to or destroyed.
DatabaseQueue::DatabaseQueue(DatabaseQueue&&) noexcept = default;
DatabaseQueue& DatabaseQueue::operator=(DatabaseQueue&&) noexcept = default;
DatabaseQueue::~DatabaseQueue() = default;

const std::string& DatabaseQueue::path() const {
    return state_->database.path();
}

void DatabaseQueue::perform(const std::function<void(Database&)>& body) {
    auto& state = *state_;
    // Checked before locking, since a nested call would wait for its own ticket forever. Only this
    // thread ever stores its own id, so a match cannot come from another thread's access.
    if (state.owner.load() == std::this_thread::get_id()) {
        throw DatabaseError(SQLITE_MISUSE, "database accesses are not reentrant");
    }
    std::lock_guard lock(state.mutex);
    state.owner = std::this_thread::get_id();
    struct OwnerReset {
        State& state;
        // Destroyed before the lock guard, so the owner is cleared while the lock is still held
        // and cannot overwrite the id of the next thread.
        ~OwnerReset() { state.owner = std::thread::id(); }
    } ownerReset{state};

    auto notifyObservers = [&] {
        const auto committed = state.database.takeCommittedChanges();
        if (committed.empty()) return;
        std::vector<std::shared_ptr<detail::TransactionObserver>> observers;
        {
            std::lock_guard observersLock(state.observersMutex);
            // A copy lets observers run without observersMutex, so one may be removed during the
            // pass; it can still receive the rest of this pass.
            observers = state.observers;
        }
        for (const auto& changes : committed) {
            for (const auto& observer : observers)
                observer->databaseDidCommit(state.database, changes);
        }
    };
    try {
        body(state.database);
    } catch (const DatabaseError& error) {
        notifyObservers();
        if (error.isDamage()) {
            std::function<void(const DatabaseError&)> handler;
            {
                std::lock_guard observersLock(state.observersMutex);
                handler = state.damageHandler;
            }
            // Still inside the access: a handler that calls perform() on this queue from this
            // thread gets SQLITE_MISUSE.
            if (handler) handler(error);
        }
        throw;
    } catch (...) {
        // Statements that committed before the failure still changed the database.
        notifyObservers();
        throw;
    }
    notifyObservers();
}

void DatabaseQueue::setDamageHandler(std::function<void(const DatabaseError&)> handler) {
    std::lock_guard lock(state_->observersMutex);
    state_->damageHandler = std::move(handler);
}

DatabaseCancellable
DatabaseQueue::addTransactionObserver(std::shared_ptr<detail::TransactionObserver> observer,
                                      std::shared_ptr<detail::ObservationScheduler> scheduler,
                                      const std::function<void(Database&)>& start) {
    // Registration and start share one access, so no other access can commit between them. Commits
    // made by start itself are reported to the new observer too.
    perform([&](Database& database) {
        {
            std::lock_guard lock(state_->observersMutex);
            state_->observers.push_back(observer);
        }
        try {
            start(database);
        } catch (...) {
            state_->removeObserver(observer.get());
            throw;
        }
    });
    // The raw observer pointer is only compared, never dereferenced. With the weak reference, a
    // token neither keeps the connection open nor fails once the queue is gone.
    return DatabaseCancellable([weakState = std::weak_ptr<State>(state_), observer = observer.get(),
                                scheduler = std::move(scheduler)] {
        scheduler->cancel();
        if (auto state = weakState.lock()) state->removeObserver(observer);
    });
}

DatabaseCancellable DatabaseQueue::observeTables(const std::vector<std::string>& tables,
                                                 std::function<void()> onChange,
                                                 ObservationDelivery delivery) {
    // The observer and the token share this scheduler, so cancelling the token reaches the one
    // that onChange is scheduled on.
    auto scheduler = std::make_shared<detail::ObservationScheduler>(delivery);
    auto observer =
        std::make_shared<TableObserver>(detail::lowercasedTableNames(tables), std::move(onChange), scheduler);
    return addTransactionObserver(std::move(observer), std::move(scheduler), [](Database&) {});
}

} // namespace platform
