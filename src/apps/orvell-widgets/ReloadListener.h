#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace orvell {

// Hears the application's reload requests on the session bus and passes on the widget kind.
// Kept free of the program's own headers, which Qt's meta-object compiler cannot read.
class ReloadListener final : public QObject {
    Q_OBJECT

public:
    explicit ReloadListener(std::function<void(const QString& kind)> reload);

    // False without a session bus.
    bool listen();

public slots:
    void reloadTimelines(const QString& kind);

private:
    std::function<void(const QString& kind)> reload_;
};

} // namespace orvell
