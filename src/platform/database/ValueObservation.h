#pragma once

#include "platform/database/Database.h"
#include "platform/database/DatabaseCancellable.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/database/ObservationScheduler.h"
#include "platform/database/TransactionObserver.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

// The type-independent part of a value observation: its region, re-fetching after the commits
// that touch it, failure and delivery.
class ValueObserverBase : public TransactionObserver {
public:
    ValueObserverBase(std::optional<std::set<std::string>> fixedRegion,
                      std::function<void(std::exception_ptr)> onError, ObservationDelivery delivery);

    // The first fetch, run by startValueObservation inside the registering access.
    void refresh(Database& database);
    void databaseDidCommit(Database& database, const DatabaseChanges& changes) override;
    const std::shared_ptr<ObservationScheduler>& scheduler() const { return scheduler_; }

protected:
    // Fetches the value; returns the job that delivers it when it differs from the previous one.
    virtual std::function<void()> fetchChange(Database& database) = 0;

private:
    std::optional<std::set<std::string>> fixedRegion_;
    std::set<std::string> region_;
    std::function<void(std::exception_ptr)> onError_;
    std::shared_ptr<ObservationScheduler> scheduler_;
    bool failed_ = false;
};

DatabaseCancellable startValueObservation(DatabaseQueue& queue,
                                          const std::shared_ptr<ValueObserverBase>& observer);

template <typename T>
class ValueObserver final : public ValueObserverBase {
public:
    ValueObserver(std::optional<std::set<std::string>> fixedRegion, std::function<T(Database&)> fetch,
                  std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError,
                  ObservationDelivery delivery)
        : ValueObserverBase(std::move(fixedRegion), std::move(onError), delivery), fetch_(std::move(fetch)),
          onValue_(std::move(onValue)) {}

protected:
    std::function<void()> fetchChange(Database& database) override {
        T value = fetch_(database);
        if (last_ && *last_ == value) return {};
        last_ = value;
        return [onValue = onValue_, value = std::move(value)] { onValue(value); };
    }

private:
    std::function<T(Database&)> fetch_;
    std::function<void(const T&)> onValue_;
    std::optional<T> last_;
};

} // namespace detail

// A value fetched from the database and fetched again after every committed transaction that
// changed the tables it depends on; equal consecutive values are delivered once (T needs ==).
template <typename T>
class ValueObservation {
public:
    using Fetch = std::function<T(Database&)>;

    // Depends on the tables that the previous fetch read.
    static ValueObservation trackingReadTables(Fetch fetch) {
        return ValueObservation(std::nullopt, std::move(fetch));
    }

    // Depends on `tables`, whatever the fetch reads.
    static ValueObservation tracking(const std::vector<std::string>& tables, Fetch fetch) {
        return ValueObservation(detail::lowercasedTableNames(tables), std::move(fetch));
    }

    // Fetches the first value at once, in a read access on the calling thread; it is delivered
    // first. A fetch that throws ends the observation: the error goes to `onError`, or to
    // reportIssue when there is none. Each fetch runs as one read access.
    DatabaseCancellable start(DatabaseQueue& queue, std::function<void(const T&)> onValue,
                              std::function<void(std::exception_ptr)> onError = nullptr,
                              ObservationDelivery delivery = ObservationDelivery::mainQueue) const {
        auto observer = std::make_shared<detail::ValueObserver<T>>(region_, fetch_, std::move(onValue),
                                                                   std::move(onError), delivery);
        return detail::startValueObservation(queue, observer);
    }

private:
    ValueObservation(std::optional<std::set<std::string>> region, Fetch fetch)
        : region_(std::move(region)), fetch_(std::move(fetch)) {}

    std::optional<std::set<std::string>> region_;
    Fetch fetch_;
};

} // namespace platform
