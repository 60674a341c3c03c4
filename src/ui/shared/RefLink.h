#pragma once

#include <QLabel>

#include <string>
#include <string_view>

namespace plintha {

// A link whose target carries the query item "ref" with the bundle identifier, appended after the
// address's own query. Activating it opens the target with the desktop's handler.
class RefLink : public QLabel {
public:
    // `title` is the localised text shown; `address` must be a valid URL.
    RefLink(const QString& title, std::string_view address, QWidget* parent = nullptr);

    const std::string& url() const { return url_; }

private:
    std::string url_;
};

} // namespace plintha
