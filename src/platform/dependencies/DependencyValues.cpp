/*
 * Keeps the process-wide dependency values and the cached defaults behind one mutex. A read tries
 * the current values, then the cache, and only then builds a default, which happens with the mutex
 * released so that building one may read other dependencies. A scope swaps in a changed copy of
 * the current values and swaps the earlier ones back when it ends.
 */
#include "platform/dependencies/DependencyValues.h"

#include <atomic>
#include <map>
#include <mutex>

namespace platform {

namespace {
struct State {
    std::mutex mutex;
    DependencyValues current;
    std::map<std::pair<DependencyContext, std::type_index>, std::any> defaults;
};

State& state() {
    static State instance;
    return instance;
}

std::atomic<DependencyContext> context{DependencyContext::live};
} // namespace

DependencyContext dependencyContext() {
    return context.load();
}

void setDependencyContext(DependencyContext newContext) {
    context.store(newContext);
}

void resetDependencyDefaults() {
    // Declared outside the locked block so the old defaults are destroyed after the mutex is
    // released; a destructor that read a dependency would otherwise deadlock.
    decltype(State::defaults) dropped;
    {
        std::lock_guard lock(state().mutex);
        dropped.swap(state().defaults);
    }
}

DependencyValues DependencyValues::current() {
    std::lock_guard lock(state().mutex);
    return state().current;
}

std::optional<std::any> DependencyValues::cachedDefault(std::type_index key, DependencyContext context) {
    std::lock_guard lock(state().mutex);
    if (const auto found = state().defaults.find({context, key}); found != state().defaults.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::any DependencyValues::cacheDefault(std::type_index key, DependencyContext context, std::any value) {
    std::lock_guard lock(state().mutex);
    // try_emplace leaves an existing entry alone, so threads that race to build a default all get
    // the first one stored.
    return state().defaults.try_emplace({context, key}, std::move(value)).first->second;
}

std::optional<std::any> DependencyValues::currentValue(std::type_index key) {
    std::lock_guard lock(state().mutex);
    const auto& values = state().current.values_;
    if (const auto found = values.find(key); found != values.end()) return found->second;
    return std::nullopt;
}

DependencyValues DependencyValues::exchangeCurrent(DependencyValues values) {
    std::lock_guard lock(state().mutex);
    std::swap(state().current, values);
    return values;
}

DependencyScope::DependencyScope(const std::function<void(DependencyValues&)>& configure) {
    auto values = DependencyValues::current();
    // Runs without the lock, so configure may read dependencies; if it throws, nothing has been
    // installed.
    configure(values);
    previous_ = DependencyValues::exchangeCurrent(std::move(values));
}

DependencyScope::~DependencyScope() {
    DependencyValues::exchangeCurrent(std::move(previous_));
}

} // namespace platform
