#pragma once

#include "core/channels/lastfm/LastFMAPIAccountClient.h"
#include "ui/accountpanes/BackgroundCheck.h"
#include "ui/shared/ProgressButton.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvell {

// The Last.fm API account of a build that has none of its own: the user's API key and shared
// secret, tested with a signed call before they are kept, and the way to remove them again. Its host
// hides it while the build's key is in force.
class LastFMAPIAccountSection final : public QWidget {
public:
    // `changed` runs after a key was saved or removed, when Last.fm's sign-in may have changed.
    LastFMAPIAccountSection(std::function<void()> changed, QWidget* parent = nullptr);

    // Reads which account is in force afresh.
    void refresh();
    LastFMAPIAccountSource source() const { return source_; }

private:
    void render();
    void test();
    void remove();

    std::function<void()> changed_;
    LastFMAPIAccountClient client_;
    LastFMAPIAccountSource source_ = LastFMAPIAccountSource::none;
    std::optional<std::string> failure_;
    bool wasRemoved_ = false;
    QWidget* entry_;
    QLineEdit* apiKeyField_;
    QLineEdit* sharedSecretField_;
    plintha::ProgressButton* testButton_;
    QWidget* userKey_;
    QPushButton* removeButton_;
    QLabel* removed_;
    QLabel* failureLabel_;
    BackgroundCheck check_;
};

} // namespace orvell
