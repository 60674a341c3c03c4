#pragma once

#include <any>
#include <functional>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace platform {

// Which default a dependency key gives when nothing was set for it. The program runs live; the
// shared test main switches to test, so a test never reaches a live service by accident.
enum class DependencyContext { live, test };

DependencyContext dependencyContext();
void setDependencyContext(DependencyContext context);

// Forgets the cached defaults, so the next read builds them anew; the test main does this before
// every test, giving each test its own test values (a fresh TestClock, for instance).
void resetDependencyDefaults();

// A set of dependency values keyed by type, so every module declares its own keys:
//
//     struct FooKey {
//         using Value = Foo;          // copyable; usually a struct of std::function fields
//         static Value liveValue();
//         static Value testValue();
//     };
//
// A key that was not set reads as its default for the current context. Defaults are built on
// first read and cached until resetDependencyDefaults(); under a race a default may be built
// twice and one copy kept, so building one must have no side effects beyond itself.
class DependencyValues {
public:
    template <class Key>
    typename Key::Value get() const {
        if (const auto found = values_.find(typeid(Key)); found != values_.end()) {
            return std::any_cast<const typename Key::Value&>(found->second);
        }
        return defaultValue<Key>();
    }

    template <class Key>
    void set(typename Key::Value value) {
        values_.insert_or_assign(std::type_index(typeid(Key)), std::any(std::move(value)));
    }

    // The process-wide values that dependency<Key>() reads. A snapshot: later changes to the
    // current values do not reach the copy.
    static DependencyValues current();

private:
    friend class DependencyScope;

    template <class Key>
    static typename Key::Value defaultValue() {
        const auto context = dependencyContext();
        if (auto cached = cachedDefault(typeid(Key), context)) {
            return std::any_cast<typename Key::Value>(std::move(*cached));
        }
        auto value = context == DependencyContext::live ? Key::liveValue() : Key::testValue();
        return std::any_cast<typename Key::Value>(
            cacheDefault(typeid(Key), context, std::any(std::move(value))));
    }

    static std::optional<std::any> cachedDefault(std::type_index key, DependencyContext context);
    // Stores `value` unless another thread got there first; returns the value that is kept.
    static std::any cacheDefault(std::type_index key, DependencyContext context, std::any value);
    static std::optional<std::any> currentValue(std::type_index key);
    // Installs `values` as the current ones and returns those they replace.
    static DependencyValues exchangeCurrent(DependencyValues values);

    template <class Key>
    friend typename Key::Value dependency();

    std::unordered_map<std::type_index, std::any> values_;
};

// The current value for `Key`, by value: a copy is safe to keep and call while another thread
// changes the current values. Services read their dependencies once, when they are created, and
// keep them.
template <class Key>
typename Key::Value dependency() {
    if (auto value = DependencyValues::currentValue(typeid(Key))) {
        return std::any_cast<typename Key::Value>(std::move(*value));
    }
    return DependencyValues::defaultValue<Key>();
}

// Overrides dependency values process-wide for its lifetime and restores the previous values when
// it ends. Scopes must end in reverse order of creation (which RAII gives on one thread); they are
// meant for a test's thread or the program's start-up, not for concurrent use from many threads.
// Thread-safe against concurrent reads: a reader sees either the old or the new values.
class DependencyScope {
public:
    explicit DependencyScope(const std::function<void(DependencyValues&)>& configure);
    ~DependencyScope();

    DependencyScope(const DependencyScope&) = delete;
    DependencyScope& operator=(const DependencyScope&) = delete;

private:
    DependencyValues previous_;
};

// Runs `operation` with the values `configure` sets and returns its result.
template <class Operation>
decltype(auto) withDependencies(const std::function<void(DependencyValues&)>& configure,
                                Operation&& operation) {
    DependencyScope scope(configure);
    return std::forward<Operation>(operation)();
}

} // namespace platform
