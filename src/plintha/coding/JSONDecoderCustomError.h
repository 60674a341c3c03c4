#pragma once

#include <stdexcept>
#include <string>

namespace plintha {

// Why a JSON resource file could not be decoded; names the file concerned.
class JSONDecoderCustomError : public std::runtime_error {
public:
    enum class Case { unableToLocateJSONFile, unableToLoadJSONFile, unableToDecodeJSONFile };

    JSONDecoderCustomError(Case errorCase, std::string file);

    Case errorCase() const { return case_; }
    const std::string& file() const { return file_; }
    // e.g. "plintha.error.jsonDecoder.unableToLocateJSONFile"
    std::string localizationKey() const;
    // e.g. "Unable to locate the JSON file “songs.json”."
    std::string englishText() const;

    friend bool operator==(const JSONDecoderCustomError& a, const JSONDecoderCustomError& b) {
        return a.case_ == b.case_ && a.file_ == b.file_;
    }

private:
    Case case_;
    std::string file_;
};

} // namespace plintha
