#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

namespace plintha {

// Takes the whole width offered, content centred.
void fullWidth(QWidget& view);

// Wraps instead of cutting, and takes the height its wrapped text needs.
void multilineText(QLabel& label);

// Both of the above, the text aligned to the leading edge.
void fullWidthMultilineText(QLabel& label);

// With `shouldEmbed`, the view inside a vertical scroll area that fills the space offered: short
// content sits where `alignment` puts it, long content scrolls. Without, the view itself.
std::unique_ptr<QWidget> embedInScrollView(std::unique_ptr<QWidget> view, bool shouldEmbed,
                                           Qt::Alignment alignment = Qt::AlignCenter);

// Runs `action` the first time `view` is shown, not on later showings.
void onAppearOnce(QWidget& view, std::function<void()> action);

} // namespace plintha
