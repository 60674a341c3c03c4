/*
 * Hands out shared icons by reference, each held in a function-local static that is built from its
 * resource path on the first call, so merely loading the program constructs none of them.
 */
#include "ui/shell/AppImages.h"

namespace orvell {

const QIcon& AppImages::appIcon() {
    static const QIcon icon(":/orvell.svg");
    return icon;
}

const QIcon& AppImages::blueskyIcon() {
    static const QIcon icon(":/blueskyIcon.svg");
    return icon;
}

const QIcon& AppImages::madeForYou() {
    static const QIcon icon(":/madeForYou.svg");
    return icon;
}

const QIcon& AppImages::mastodonIcon() {
    static const QIcon icon(":/mastodonIcon.svg");
    return icon;
}

const QIcon& AppImages::menubarIconOff() {
    static const QIcon icon(":/menubarIconOff.svg");
    return icon;
}

const QIcon& AppImages::menubarIconOn() {
    static const QIcon icon(":/menubarIconOn.svg");
    return icon;
}

} // namespace orvell
