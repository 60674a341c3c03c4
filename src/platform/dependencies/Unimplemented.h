#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// Thrown by an unimplemented dependency operation after it reported itself.
class UnimplementedError : public std::logic_error {
public:
    // `name` is the operation, e.g. "OutboxPersistence.markFailed".
    explicit UnimplementedError(std::string name);

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// Reports "Unimplemented: <name>" as an issue (a test failure under the test main).
void reportUnimplemented(const std::string& name);

namespace detail {
template <class Signature>
struct Unimplemented;

template <class Result, class... Arguments>
struct Unimplemented<Result(Arguments...)> {
    static std::function<Result(Arguments...)> throwing(std::string name) {
        return [name = std::move(name)](Arguments...) -> Result {
            reportUnimplemented(name);
            throw UnimplementedError(name);
        };
    }

    template <class Placeholder>
    static std::function<Result(Arguments...)> returning(std::string name, Placeholder placeholder) {
        return [name = std::move(name), placeholder = std::move(placeholder)](Arguments...) -> Result {
            reportUnimplemented(name);
            return placeholder;
        };
    }
};

template <class Signature>
struct ResultOf;

template <class Result, class... Arguments>
struct ResultOf<Result(Arguments...)> {
    using Type = Result;
};
} // namespace detail

// An operation of a test value that nobody overrode: calling it reports "Unimplemented: <name>"
// and throws UnimplementedError. Used for every field of a client's test value:
//
//     .markFailed = platform::unimplemented<void(const UUID&, std::string)>("OutboxPersistence.markFailed"),
template <class Signature>
std::function<Signature> unimplemented(std::string name) {
    return detail::Unimplemented<Signature>::throwing(std::move(name));
}

// The same, for operations that cannot throw or declare a placeholder: reports, then returns
// `placeholder`.
template <class Signature>
std::function<Signature> unimplemented(std::string name,
                                       typename detail::ResultOf<Signature>::Type placeholder) {
    return detail::Unimplemented<Signature>::returning(std::move(name), std::move(placeholder));
}

} // namespace platform
