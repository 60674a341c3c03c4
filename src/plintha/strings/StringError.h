/*
 * An exception type that is also used as a plain value: parseJSON returns it inside a variant.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace plintha {

class StringError : public std::runtime_error {
public:
    enum class Case { unableToDecodeJSON };

    explicit StringError(Case errorCase);

    Case errorCase() const { return case_; }
    // "plintha.error.string.unableToDecodeJSON"
    std::string localizationKey() const;
    std::string_view englishText() const;

    // Compares the case alone, so errors made separately are equal.
    friend bool operator==(const StringError& a, const StringError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

} // namespace plintha
