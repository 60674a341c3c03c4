/*
 * Keeps an observed value current: startValueObservation registers the observer and runs the first
 * refresh, and databaseDidCommit calls refresh again when a commit touches the region. Each
 * refresh fetches on the database's thread of access and hands the resulting job to the scheduler.
 */
#include "platform/database/ValueObservation.h"

#include "platform/issuereporting/IssueReporting.h"

#include <string>

namespace platform::detail {

namespace {
void reportFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        reportIssue(std::string("Value observation failed: ") + exception.what());
    } catch (...) {
        reportIssue("Value observation failed with an unknown exception");
    }
}
} // namespace

ValueObserverBase::ValueObserverBase(std::optional<std::set<std::string>> fixedRegion,
                                     std::function<void(std::exception_ptr)> onError,
                                     ObservationDelivery delivery)
    : fixedRegion_(std::move(fixedRegion)), onError_(onError ? std::move(onError) : reportFailure),
      scheduler_(std::make_shared<ObservationScheduler>(delivery)) {}

void ValueObserverBase::refresh(Database& database) {
    // After a failure or a cancellation, later commits cost no fetch.
    if (failed_ || scheduler_->isCancelled()) return;
    try {
        std::function<void()> delivery;
        auto readTables = database.trackReadTables(
            [&] { delivery = database.readOnly([&](Database& reader) { return fetchChange(reader); }); });
        // Replaced after each fetch, because a fetch may read other tables than the one before.
        if (!fixedRegion_) region_ = std::move(readTables);
        // An empty job means that the value equals the previous one.
        if (delivery) scheduler_->schedule(std::move(delivery));
    } catch (...) {
        failed_ = true;
        // Captures copies instead of `this`, so the job does not depend on the observer's
        // lifetime.
        scheduler_->schedule([onError = onError_, error = std::current_exception()] { onError(error); });
    }
}

void ValueObserverBase::databaseDidCommit(Database& database, const DatabaseChanges& changes) {
    if (changes.touches(fixedRegion_ ? *fixedRegion_ : region_)) refresh(database);
}

DatabaseCancellable startValueObservation(DatabaseQueue& queue,
                                          const std::shared_ptr<ValueObserverBase>& observer) {
    return queue.addTransactionObserver(observer, observer->scheduler(),
                                        [&](Database& database) { observer->refresh(database); });
}

} // namespace platform::detail
