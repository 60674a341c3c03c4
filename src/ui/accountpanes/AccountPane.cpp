/*
 * Provides the helpers that account panes share: laying out rows, localising texts, reading an
 * instance's settings, showing the connected account and deleting its keychain items. They keep no
 * state of their own and work on what the caller passes in.
 */
#include "ui/accountpanes/AccountPane.h"

#include "platform/l10n/Localized.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace orvell {

QVBoxLayout* stackRows(QWidget* widget, int margin) {
    // Constructed with the widget as parent, the layout is installed on it and owned by it.
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(12);
    if (margin >= 0) layout->setContentsMargins(margin, margin, margin, margin);
    return layout;
}

QString accountText(std::string_view key, std::string_view english, std::string_view comment) {
    return QString::fromStdString(platform::localized(key, english, comment));
}

std::string configValue(const ChannelInstance& instance, const std::string& key) {
    const auto found = instance.config.find(key);
    return found == instance.config.end() ? std::string() : found->second;
}

bool isSwitchedOn(const ChannelInstance& instance, const std::string& key) {
    return configValue(instance, key) == "true";
}

void showAccount(QLabel& label, const QString& name, const std::optional<QString>& profile) {
    if (!profile) {
        // Set on each call because the same label may have shown a link before; plain text also
        // keeps a name with markup from being rendered.
        label.setTextFormat(Qt::PlainText);
        label.setText(name);
        return;
    }
    label.setTextFormat(Qt::RichText);
    // The address is percent-encoded first and then escaped for the attribute, so an "&" in it
    // becomes "&amp;".
    label.setText("<a href=\"" + QUrl(*profile).toString(QUrl::FullyEncoded).toHtmlEscaped() + "\">" +
                  name.toHtmlEscaped() + "</a>");
}

std::string keychainFailureText(const platform::KeychainError& error) {
    return platform::localized(error.localizationKey(), error.englishText(), "A keychain failure.");
}

std::optional<std::string> deleteAccountItems(const ChannelKeychain& keychain) {
    try {
        keychain.deleteAll();
        return std::nullopt;
    } catch (const platform::KeychainError& error) {
        return keychainFailureText(error);
    }
}

} // namespace orvell
