#pragma once

#include <stdexcept>
#include <string>

namespace opengraphreader {

// Why a page gave no meta properties. Carries no user-visible text: callers decide what a
// failure means to the user.
class OpenGraphError : public std::runtime_error {
public:
    enum class Case {
        // The HTML parser gave no document; the message is its account.
        parsingError,
        // The response's status is outside 200 to 299.
        fetchError,
        // The body is not UTF-8 text.
        invalidResponse,
    };

    explicit OpenGraphError(Case errorCase, std::string parserMessage = {});

    Case errorCase() const { return case_; }

private:
    Case case_;
};

} // namespace opengraphreader
