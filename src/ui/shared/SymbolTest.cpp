/*
 * Draws widgets into images without a screen and judges them by their pixels: which are opaque,
 * what colour they have and where they lie. The fixture supplies the application and captures the
 * log, while a scoped icon theme replaces the desktop's where a test needs one. Names of missing
 * symbols differ between tests, because a name is logged once per process and a second test using
 * it would find no entry. The debug-only view is the exception: it is shown in a window and
 * measured by its geometry.
 */
#include "ui/shared/Symbol.h"
#include "ui/shared/GoldSymbolInLaurels.h"
#include "ui/shared/ShowInDebugOnly.h"

#include "platform/testing/TemporaryDirectory.h"
#include "plintha/diagnosing/testing/DiagnosticsTesting.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>

namespace plintha {
namespace {

// What `view` draws of itself, on a transparent ground: a view that draws nothing leaves it so.
QImage drawing(QWidget& view) {
    // A widget that has not been shown may not have its final style, font and palette yet.
    view.ensurePolished();
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the image
    // and make a blank view look drawn.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// `toRow` is exclusive, and a negative one means down to the last row. For an image 36 rows high,
// (0, 18) and (18) are therefore two halves that do not overlap.
std::vector<QColor> opaquePixels(const QImage& image, int fromRow = 0, int toRow = -1) {
    std::vector<QColor> pixels;
    for (int y = fromRow; y < (toRow < 0 ? image.height() : toRow); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const auto color = image.pixelColor(x, y);
            // Half-covered edge pixels are skipped, since their colour may be off by rounding or
            // blended with what lies below.
            if (color.alpha() == 255) pixels.push_back(color);
        }
    }
    return pixels;
}

// Stricter than finding no opaque pixels: the faintest trace of alpha counts as drawn.
bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0) return false;
        }
    }
    return true;
}

long countOf(const std::vector<platform::SystemLogEntry>& entries, const std::string& message) {
    return std::count_if(entries.begin(), entries.end(),
                         [&message](const auto& entry) { return entry.message == message; });
}

// An icon theme of the test's own, made the desktop's theme for as long as the object lives.
class IconTheme {
public:
    // The theme settings are global to the process, so the initialisers save them before the body
    // replaces them.
    IconTheme()
        : oldName_(QIcon::themeName()), oldPaths_(QIcon::themeSearchPaths()),
          oldFallback_(QIcon::fallbackThemeName()) {
        const auto theme = folder_.path() / "OrvellTest";
        std::filesystem::create_directories(theme / "32");
        // A minimal theme index: one folder, "32", holding icons of a fixed 32 pixels. add() has
        // to save into that folder for an icon to be found.
        std::ofstream(theme / "index.theme")
            << "[Icon Theme]\nName=OrvellTest\nDirectories=32\n\n[32]\nSize=32\nType=Fixed\n";
        // Search path and fallback both point at the test's theme, so that the theme of the
        // machine running the test does not take part.
        QIcon::setThemeSearchPaths({QString::fromStdString(folder_.path().string())});
        QIcon::setThemeName("OrvellTest");
        QIcon::setFallbackThemeName("OrvellTest");
    }
    ~IconTheme() {
        QIcon::setThemeSearchPaths(oldPaths_);
        QIcon::setThemeName(oldName_);
        QIcon::setFallbackThemeName(oldFallback_);
    }

    IconTheme(const IconTheme&) = delete;
    IconTheme& operator=(const IconTheme&) = delete;

    // A 32-pixel icon named `name`, a square of `color`.
    void add(const std::string& name, const QColor& color) const {
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(color);
        icon.save(QString::fromStdString((folder_.path() / "OrvellTest" / "32" / (name + ".png")).string()));
    }

private:
    platform::TemporaryDirectory folder_{"orvell-icons"};
    QString oldName_;
    QStringList oldPaths_;
    QString oldFallback_;
};

class SymbolTest : public testing::Test {
protected:
    QtTestApplication application;
    ScopedDiagnosticsLog diagnostics;
};

TEST_F(SymbolTest, AShippedSymbolIsAsTallAsTheTextAndDrawnInItsColour) {
    Symbol symbol("star.fill");
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(20, 40, 200));
    symbol.setPalette(palette);
    // Outside a layout nothing applies the size hint, so it is done by hand before drawing.
    symbol.resize(symbol.sizeHint());

    EXPECT_TRUE(symbol.isAvailable());
    EXPECT_EQ(symbol.sizeHint().height(), symbol.fontMetrics().height());
    const auto pixels = opaquePixels(drawing(symbol));
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                            [](const QColor& color) { return color == QColor(20, 40, 200); }));
}

TEST_F(SymbolTest, TheLaurelsKeepTheirShapesProportions) {
    const Symbol laurel("laurel.leading");
    // Both sides round down, so an odd height agrees too: 17 gives a width of 8 either way.
    EXPECT_EQ(laurel.sizeHint().width(), laurel.sizeHint().height() / 2);
}

TEST_F(SymbolTest, AMissingSymbolDrawsNothingTakesNoRoomAndIsLoggedOnce) {
    // Two widgets share the name, and each constructor checks it, so a count of 1 below shows that
    // the second report was held back.
    Symbol first("orvell.missing.first");
    Symbol second("orvell.missing.first");
    // At its hinted size of 0 by 0 the image would have no pixels and count as blank whatever was
    // drawn.
    first.resize(24, 24);

    EXPECT_FALSE(first.isAvailable());
    EXPECT_EQ(first.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(isBlank(drawing(first)));
    EXPECT_EQ(countOf(diagnostics.systemLogEntries(), "No symbol named \"orvell.missing.first\""), 1);
}

TEST_F(SymbolTest, TheDesktopsIconThemeComesFirstAndKeepsItsColours) {
    IconTheme theme;
    // The first test finds "star.fill" without this theme, so getting red here shows that the
    // theme goes before the program's own drawing and is not tinted with the text colour.
    theme.add("star.fill", Qt::red);
    theme.add("media-playback-start", Qt::green);

    for (const auto& [name, color] :
         {std::pair{"star.fill", QColor(Qt::red)}, std::pair{"media-playback-start", QColor(Qt::green)}}) {
        Symbol symbol(name);
        symbol.resize(symbol.sizeHint());
        EXPECT_TRUE(symbol.isAvailable()) << name;
        const auto pixels = opaquePixels(drawing(symbol));
        ASSERT_FALSE(pixels.empty()) << name;
        EXPECT_EQ(pixels.front(), color) << name;
    }
}

TEST_F(SymbolTest, GoldSymbolInLaurelsIsAGoldGradientCentredAndNamedForAssistiveTechnologies) {
    GoldSymbolInLaurels laurels("trophy.fill", "Top artist");
    // Made wider than it needs to be, so that centring has free room on both sides to show in.
    laurels.resize(300, laurels.sizeHint().height());

    EXPECT_EQ(laurels.height(), 36);
    EXPECT_EQ(laurels.accessibleName(), "A compound icon: Top artist, embedded in laurels");
    const auto image = drawing(laurels);
    const auto top = opaquePixels(image, 0, 18);
    const auto bottom = opaquePixels(image, 18);
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    const auto averageGreen = [](const std::vector<QColor>& pixels) {
        double sum = 0;
        for (const auto& pixel : pixels) {
            // Red stays near full and blue near zero over the whole gradient, which leaves green
            // as the one channel that tells yellow from orange.
            EXPECT_GE(pixel.red(), 250);
            EXPECT_LE(pixel.blue(), 5);
            sum += pixel.green();
        }
        return sum / static_cast<double>(pixels.size());
    };
    // Yellow at the top, orange at the bottom.
    EXPECT_GT(averageGreen(top), averageGreen(bottom) + 20);

    // Both start at the opposite edge, so the first opaque pixel replaces them.
    int left = image.width();
    int right = 0;
    bool shadow = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const auto pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                left = std::min(left, x);
                right = std::max(right, x);
            } else if (pixel.alpha() > 0 && pixel.red() == 0 && pixel.green() == 0) {
                // The gold has a red of at least 250, so a translucent pixel with neither red nor
                // green is shadow and not the soft edge of a gold shape.
                shadow = true;
            }
        }
    }
    // Compares the two margins: with a width of 300 and the last opaque column at 259, the right
    // margin is 40, and the left may be 37 to 43.
    EXPECT_NEAR(left, image.width() - 1 - right, 3);
    EXPECT_TRUE(shadow);
}

TEST_F(SymbolTest, GoldSymbolInLaurelsWithAMissingSymbolKeepsTheLaurels) {
    const GoldSymbolInLaurels present("trophy.fill", "Top artist");
    GoldSymbolInLaurels missing("orvell.missing.gold", "Nothing");
    missing.resize(200, 36);

    // The absent symbol gives up its room, while the laurels are still drawn.
    EXPECT_LT(missing.sizeHint().width(), present.sizeHint().width());
    EXPECT_FALSE(opaquePixels(drawing(missing)).empty());
    EXPECT_EQ(countOf(diagnostics.systemLogEntries(), "No symbol named \"orvell.missing.gold\""), 1);
}

TEST_F(SymbolTest, ShowInDebugOnlyShowsItsContentOnlyInDebugBuilds) {
    // The flag is passed in rather than left to its default, so both cases run in either kind of
    // build.
    for (const bool debug : {true, false}) {
        // Declared first so that it is destroyed last: the widgets on the stack become its
        // children, and each leaves it on destruction before the window could delete it.
        QWidget window;
        QVBoxLayout layout(&window);
        QLabel above("above");
        auto content = std::make_unique<QLabel>("debug details");
        // Taken before the move. The label stays alive inside `debugOnly`, so the pointer remains
        // good for the checks.
        auto* label = content.get();
        ShowInDebugOnly debugOnly(std::move(content), debug);
        QLabel below("below");
        layout.addWidget(&above);
        layout.addWidget(&debugOnly);
        layout.addWidget(&below);
        window.show();

        EXPECT_EQ(label->isVisible(), debug);
        EXPECT_EQ(debugOnly.isVisible(), debug);
        // Between the labels lies either the content or no more than the layout's own spacing.
        const int gap = below.geometry().top() - above.geometry().bottom() - 1;
        // bottom() is the last row inside a rectangle, hence the 1 taken off above: rows 0 to 19
        // followed by a label at 26 leave a gap of 6.
        if (debug) {
            EXPECT_GE(gap, label->sizeHint().height());
        } else {
            // A box layout skips a hidden widget together with its spacing, so one spacing is left
            // and not two.
            EXPECT_EQ(gap, layout.spacing());
        }
    }
}

} // namespace
} // namespace plintha
