#include "core/recognition/shazamlibrary/CsvRecords.h"

#include <utility>

namespace orvell {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    CsvRecords run() {
        if (text_.starts_with(byteOrderMark)) position_ = byteOrderMark.size();
        while (position_ < text_.size()) {
            if (!readField()) {
                result_.endsInsideQuotes = true;
                return std::move(result_);
            }
            const char separator = position_ < text_.size() ? text_[position_] : '\n';
            if (separator == ',') {
                ++position_;
                // A comma at the very end still opens an empty last field.
                if (position_ == text_.size()) record_.emplace_back();
                continue;
            }
            if (separator == '\r') ++position_;
            if (position_ < text_.size() && text_[position_] == '\n') ++position_;
            endRecord();
        }
        endRecord();
        return std::move(result_);
    }

private:
    // Reads one field up to its separator; false when a quoted field runs to the end of the text.
    bool readField() {
        std::string field;
        if (text_[position_] == '"') {
            ++position_;
            for (;;) {
                const auto quote = text_.find('"', position_);
                if (quote == std::string_view::npos) return false;
                field.append(text_.substr(position_, quote - position_));
                position_ = quote + 1;
                if (position_ < text_.size() && text_[position_] == '"') {
                    field += '"';
                    ++position_;
                    continue;
                }
                break;
            }
        }
        // Unquoted text, or stray text after a closing quote, runs to the next separator.
        const auto end = text_.find_first_of(",\r\n", position_);
        const auto stop = end == std::string_view::npos ? text_.size() : end;
        field.append(text_.substr(position_, stop - position_));
        position_ = stop;
        record_.push_back(std::move(field));
        return true;
    }

    void endRecord() {
        const bool blank = record_.empty() || (record_.size() == 1 && record_.front().empty());
        if (!blank) result_.records.push_back(std::move(record_));
        record_.clear();
    }

    std::string_view text_;
    std::size_t position_ = 0;
    std::vector<std::string> record_;
    CsvRecords result_;
};

} // namespace

CsvRecords CsvRecords::parse(std::string_view text) {
    return Parser(text).run();
}

} // namespace orvell
