#pragma once

#include <QWidget>

class QVBoxLayout;

namespace orvell {

// The About tab: the application's icon, name and version; the version history, the
// acknowledgements and the privacy policy; contacting the author with a diagnostics report; the
// website and the maker's social pages. Web links carry "ref" with the bundle identifier and are
// hidden when the build has no website.
class AboutTab : public QWidget {
public:
    explicit AboutTab(QWidget* parent = nullptr);

    // Where later sections of the tab go, below the links.
    QVBoxLayout* extensions() const { return extensions_; }

private:
    QVBoxLayout* extensions_;
};

} // namespace orvell
