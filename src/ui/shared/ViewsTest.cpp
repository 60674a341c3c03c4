/*
 * Checks the shared widgets and view helpers by building each one directly, driving it and reading
 * back its Qt properties. The fixture holds the application object, and each test makes its own
 * widgets. Links are followed by emitting the label's signal into a recording opener, and title
 * clicks are mouse events sent straight to the title label, so neither a browser nor a real
 * pointer takes part.
 */
#include "platform/dependencies/DependencyValues.h"
#include "plintha/appdetails/AppDetails.h"
#include "plintha/desktop/UrlOpener.h"
#include "ui/shared/PlainTextLabel.h"
#include "ui/shared/RefLink.h"
#include "ui/shared/TitleClickableDisclosureGroup.h"
#include "ui/shared/ViewExtensions.h"
#include "ui/shared/testing/QtTestApplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>

namespace plintha {
namespace {

class ViewsTest : public testing::Test {
protected:
    // Widgets need a living QApplication; as a fixture member it is built before the test body and
    // outlives the body's local widgets.
    QtTestApplication application;
};

TEST_F(ViewsTest, PlainTextLabelShowsMarkupAsWritten) {
    const PlainTextLabel plain("<b>x</b>");
    QLabel rich("<b>x</b>");

    EXPECT_EQ(plain.textFormat(), Qt::PlainText);
    EXPECT_EQ(plain.text(), "<b>x</b>");
    // Shown literally, all eight characters take room; interpreted, only the bold x would.
    EXPECT_GE(plain.sizeHint().width(), plain.fontMetrics().horizontalAdvance("<b>x</b>"));
    EXPECT_LT(rich.sizeHint().width(), plain.fontMetrics().horizontalAdvance("<b>x</b>"));
}

TEST_F(ViewsTest, RefLinkAppendsRefAfterTheQueryAndOpensIt) {
    std::vector<std::string> opened;
    // Declared ahead of the link and alive to the end of the test, the scope covers both the
    // link's construction and its activation.
    platform::DependencyScope scope([&opened](platform::DependencyValues& values) {
        values.set<UrlOpenerKey>([&opened](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    });
    RefLink link("<i>Help</i>", "https://example.org/help?topic=a");

    // The address already has a query, so ref joins it with & instead of starting one with ?.
    EXPECT_EQ(link.url(), "https://example.org/help?topic=a&ref=" + AppDetails::idString());
    EXPECT_THAT(link.text().toStdString(), testing::HasSubstr("&lt;i&gt;Help&lt;/i&gt;"));
    // The signal carries an empty string, yet link.url() must be opened, so the link cannot rely
    // on the signal's argument.
    emit link.linkActivated(QString());
    EXPECT_THAT(opened, testing::ElementsAre(link.url()));
}

TEST_F(ViewsTest, EmbedInScrollViewOnlyWhenAsked) {
    auto content = std::make_unique<QLabel>("content");
    // Ownership moves into the call below; the raw pointer stays behind to prove that the same
    // widget comes back.
    auto* label = content.get();
    const auto unchanged = embedInScrollView(std::move(content), false);
    EXPECT_EQ(unchanged.get(), label);

    const auto embedded = embedInScrollView(std::make_unique<QLabel>("content"), true, Qt::AlignTop);
    const auto* scrollArea = qobject_cast<const QScrollArea*>(embedded.get());
    ASSERT_NE(scrollArea, nullptr);
    EXPECT_TRUE(scrollArea->widgetResizable());
    EXPECT_EQ(scrollArea->alignment(), Qt::AlignTop);
    EXPECT_NE(qobject_cast<const QLabel*>(scrollArea->widget()), nullptr);
}

TEST_F(ViewsTest, OnAppearOnceRunsOnlyOnTheFirstShowing) {
    QWidget view;
    int runs = 0;
    onAppearOnce(view, [&runs] { ++runs; });

    EXPECT_EQ(runs, 0);
    view.show();
    view.hide();
    // The hide in between makes this a second real showing; show() on a visible widget would
    // change nothing.
    view.show();
    EXPECT_EQ(runs, 1);
}

TEST_F(ViewsTest, MultilineTextWraps) {
    QLabel label("A long text that must wrap instead of being cut off");
    fullWidthMultilineText(label);
    EXPECT_TRUE(label.wordWrap());
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(label.alignment() & Qt::AlignTop);
}

TEST_F(ViewsTest, DisclosureGroupOpensAndClosesByItsTitle) {
    TitleClickableDisclosureGroup group("**Why** this matters", "Because *it* does.");
    group.show();
    EXPECT_FALSE(group.isExpanded());
    EXPECT_THAT(group.titleLabel().text().toStdString(), testing::HasSubstr("<strong>Why</strong>"));

    const auto clickTitle = [&group] {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&group.titleLabel(), &release);
    };
    clickTitle();
    EXPECT_TRUE(group.isExpanded());
    clickTitle();
    EXPECT_FALSE(group.isExpanded());
}

} // namespace
} // namespace plintha
