#pragma once

#include "packages/urlschemerouter/DecodingStrategies.h"
#include "packages/urlschemerouter/QueryItem.h"
#include "packages/urlschemerouter/QueryItemDecoder.h"
#include "packages/urlschemerouter/QueryItemDecodingError.h"
#include "packages/urlschemerouter/QueryItemEncoder.h"

#include <concepts>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace urlschemerouter {

// A type that query items are read into: `static T decode(const QueryItemDecoder&)`.
template <class T>
concept QueryDecodable = requires(const QueryItemDecoder& decoder) {
    { T::decode(decoder) } -> std::same_as<T>;
};

// A type that is written as query items: `void encode(QueryItemEncoder&) const`.
template <class T>
concept QueryEncodable = requires(const T& value, QueryItemEncoder& encoder) {
    value.encode(encoder);
};

// Dispatches the URLs of one scheme to handlers registered by path, and tells the URL's sender
// how it went through the callback URLs in the query items "x-success" and "x-error". The host
// plays no part: the owner picks the router by host.
//
// Callbacks are opened only when they are https addresses. Any web page can make the desktop
// open one of our URLs; following a "file:" or "javascript:" callback, or one naming a
// .desktop file, would let that page open or run things on this machine.
//
// Routes are added right after construction; afterwards the router is used from one thread.
class URLSchemeRouter {
public:
    using OpenURL = std::function<void(const std::string& url)>;
    using ErrorHandler = std::function<void(const std::exception& error)>;

    // The reason a route's input could not be read from the query items.
    class DecodingError : public std::exception {
    public:
        explicit DecodingError(QueryItemDecodingError decodingError);

        const QueryItemDecodingError& decodingError() const { return decodingError_; }
        // E.g. "Required parameter \"code\" not found."
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        QueryItemDecodingError decodingError_;
        std::string description_;
    };

    // `onError` hears of failures that have no usable "x-error" callback; without it they are
    // dropped. Callback URLs are opened through plintha's desktop URL opener until `openURL` is
    // set to something else.
    explicit URLSchemeRouter(std::string scheme, ErrorHandler onError = {},
                             DecodingStrategies strategies = {});

    const std::string& scheme() const { return scheme_; }

    OpenURL openURL;

    // A route whose handler takes the decoded input; its result, when it is encodable, goes to
    // the "x-success" callback as query items. Handlers report failure by throwing.
    template <QueryDecodable Input, class Handler>
    requires std::invocable<Handler&, const Input&>
    void route(std::string path, Handler handler) {
        routes_.push_back(
            {std::move(path), [handler = std::move(handler)](const QueryItemDecoder& decoder) mutable {
                 const auto input = decodeInput<Input>(decoder);
                 return outputItems([&] { return handler(input); });
             }});
    }

    // A route without input.
    template <class Handler>
    requires std::invocable<Handler&>
    void route(std::string path, Handler handler) {
        routes_.push_back({std::move(path), [handler = std::move(handler)](const QueryItemDecoder&) mutable {
                               return outputItems([&] { return handler(); });
                           }});
    }

    // True when the URL has this router's scheme, whether or not a route took it.
    bool handle(std::string_view url);

private:
    struct Route {
        std::string path;
        // Runs the handler and answers the items for the success callback.
        std::function<QueryItems(const QueryItemDecoder&)> run;
    };

    template <class Input>
    static Input decodeInput(const QueryItemDecoder& decoder) {
        try {
            return Input::decode(decoder);
        } catch (const QueryItemDecodingError& error) {
            throw DecodingError(error);
        }
    }

    template <class Call>
    static QueryItems outputItems(Call call) {
        using Output = std::invoke_result_t<Call&>;
        if constexpr (std::is_void_v<Output>) {
            call();
            return {};
        } else if constexpr (QueryEncodable<Output>) {
            const auto output = call();
            try {
                QueryItemEncoder encoder;
                output.encode(encoder);
                return encoder.items();
            } catch (const std::exception&) {
                return {};
            }
        } else {
            call();
            return {};
        }
    }

    void succeed(const std::optional<std::string>& xSuccess, const QueryItems& output) const;
    void fail(const std::optional<std::string>& xError, const std::exception& error) const;
    // Opens the callback with `items` after its own; false when it is not an https URL.
    bool openCallback(std::string_view itemName, const std::string& callback, const QueryItems& items) const;

    std::string scheme_;
    ErrorHandler errorHandler_;
    DecodingStrategies strategies_;
    std::vector<Route> routes_;
};

} // namespace urlschemerouter
