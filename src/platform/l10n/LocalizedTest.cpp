/*
 * Exercises text lookup, fallback, argument formatting and plural selection through the public
 * templates. Each test that formats text first installs its own localisation with use(), which
 * changes process-wide state, and the fixture restores the earlier one afterwards. Failures that
 * the code reports as issues are intercepted, so a test can expect them and look at their
 * messages.
 */
#include "platform/l10n/Localized.h"
#include "platform/l10n/Localization.h"
#include "platform/l10n/PluralCategory.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

// Installs a localisation for one test and puts the previous one back.
class LocalizedTest : public testing::Test {
protected:
    void TearDown() override { Localization::setShared(previous_); }

    // Returns the installed object so that a test can go on adding translations to it; lookups see
    // them at once because it is the same instance.
    std::shared_ptr<Localization> use(std::string locale) {
        auto localization = std::make_shared<Localization>(std::move(locale));
        Localization::setShared(localization);
        return localization;
    }

    // Initialised when the fixture is constructed, before the test body runs, so it holds the
    // localisation from before the first use().
    const std::shared_ptr<Localization> previous_ = Localization::shared();
};

// The test main turns reported issues into test failures; this collects them instead.
template <typename Body>
std::vector<std::string> issuesReportedBy(Body body) {
    // Declared outside the inner block because the reporter writes into it and it is read after
    // the reporter is gone.
    testing::TestPartResultArray failures;
    {
        // Interception lasts until the end of this block; after it, failures reach the normal
        // reporter again. Only failures raised on the current thread are collected.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
    }
    std::vector<std::string> messages;
    for (int index = 0; index < failures.size(); ++index)
        messages.push_back(failures.GetTestPartResult(index).message());
    return messages;
}

TEST_F(LocalizedTest, EnglishDefaultTakesItsArguments) {
    use("en_US");
    // A percent sign has no special meaning in fmt patterns, so it needs no escaping.
    EXPECT_EQ(localized("a", "Plain text, 100% sure", "c"), "Plain text, 100% sure");
    EXPECT_EQ(localized("b", "Matched {} by {}", "c", "Song", "Artist"), "Matched Song by Artist");
    // Numbered placeholders let a wording reorder its arguments: {1} takes "first" and {0} takes
    // "second".
    EXPECT_EQ(localized("c", "{1} before {0}", "c", "second", "first"), "first before second");
    EXPECT_EQ(localized("d", "{} of {} ({:.1f}%)", "c", 3, 4, 75.0), "3 of 4 (75.0%)");
    EXPECT_EQ(localized("e", "Literal {{braces}}", "c"), "Literal {braces}");
    EXPECT_EQ(localized("f", "Unused arguments are fine", "c", 1, "two"), "Unused arguments are fine");
}

TEST_F(LocalizedTest, PatternThatDoesNotFitItsArgumentsIsShownAsWrittenAndReported) {
    use("en_US");
    // Each pattern fails in its own way against the single string argument "x": too few arguments,
    // an unclosed brace, a stray brace, an index out of range, an integer format for a string, and
    // a mix of numbered and automatic placeholders.
    for (const std::string pattern :
         {"Sent {} to {}", "Unclosed {", "Stray }", "{2}", "{:d}", "{0} and {}"}) {
        SCOPED_TRACE(pattern);
        std::string text;
        // No translation is registered, so only the English pattern is tried and exactly one issue
        // is expected.
        const auto issues = issuesReportedBy([&] { text = localized("channels.sent", pattern, "c", "x"); });
        EXPECT_EQ(text, pattern);
        // ASSERT rather than EXPECT, since the next line indexes the first issue and must not run
        // on an empty list.
        ASSERT_EQ(issues.size(), 1u);
        EXPECT_NE(issues[0].find("channels.sent"), std::string::npos);
    }
}

TEST_F(LocalizedTest, TranslationOfTheLocaleWinsOverItsLanguageAndEnglish) {
    // The lookup goes from "de_AT" to "de". "greeting" is found in the first table, "farewell"
    // only in the second, and "untranslated" exists only in French, which is not on that path.
    const auto localization = use("de_AT");
    localization->addTranslations("de", {{"greeting", "Hallo {}"}, {"farewell", "Tschüss {}"}});
    localization->addTranslations("de_AT", {{"greeting", "Servus {}"}});
    localization->addTranslations("fr", {{"untranslated", "Bonjour"}});

    EXPECT_EQ(localized("greeting", "Hello {}", "c", "Ana"), "Servus Ana");
    EXPECT_EQ(localized("farewell", "Goodbye {}", "c", "Ana"), "Tschüss Ana");
    EXPECT_EQ(localized("untranslated", "Hello", "c"), "Hello");

    // Adding the same key again overwrites its text and leaves the table's other entries alone.
    localization->addTranslations("de_AT", {{"greeting", "Grüß dich, {}"}});
    EXPECT_EQ(localized("greeting", "Hello {}", "c", "Ana"), "Grüß dich, Ana");
}

TEST_F(LocalizedTest, LocaleWithScriptAndKeywordsFallsBackStepByStep) {
    // The base name drops "@calendar=buddhist", leaving "zh_Hant_TW". No table has that name, so
    // "done" is found one step up in "zh_Hant" and "cancel" a further step up in "zh".
    const auto localization = use("zh_Hant_TW@calendar=buddhist");
    localization->addTranslations("zh", {{"done", "完成 (zh)"}, {"cancel", "取消 (zh)"}});
    localization->addTranslations("zh_Hant", {{"done", "完成 (zh_Hant)"}});

    EXPECT_EQ(localized("done", "Done", "c"), "完成 (zh_Hant)");
    EXPECT_EQ(localized("cancel", "Cancel", "c"), "取消 (zh)");
}

TEST_F(LocalizedTest, TranslationThatDoesNotFitGivesWayToEnglish) {
    // {1} asks for a second argument, but the call passes only "Ana", so formatting the
    // translation throws and the English pattern is used.
    use("de")->addTranslations("de", {{"greeting", "Hallo {1}"}});

    std::string text;
    const auto issues = issuesReportedBy([&] { text = localized("greeting", "Hello {}", "c", "Ana"); });

    EXPECT_EQ(text, "Hello Ana");
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_NE(issues[0].find("greeting"), std::string::npos);
}

TEST_F(LocalizedTest, PluralCategoryFollowsTheLanguagesRules) {
    struct Case {
        const char* locale;
        double count;
        PluralCategory category;
    };
    // The cases show that the form does not simply follow the size of the number: French treats 0
    // as `one`, and Russian returns to `one` at 21 and to `few` at 22.
    for (const auto& [locale, count, category] : std::vector<Case>{
             {"en_US", 0, PluralCategory::other},
             {"en_US", 1, PluralCategory::one},
             {"en_US", 2, PluralCategory::other},
             {"en_US", 1.5, PluralCategory::other},
             {"fr_FR", 0, PluralCategory::one},
             {"fr_FR", 1, PluralCategory::one},
             {"fr_FR", 2, PluralCategory::other},
             {"ru", 1, PluralCategory::one},
             {"ru", 3, PluralCategory::few},
             {"ru", 5, PluralCategory::many},
             {"ru", 21, PluralCategory::one},
             {"ru", 22, PluralCategory::few},
             {"ar", 0, PluralCategory::zero},
             {"ar", 2, PluralCategory::two},
         }) {
        EXPECT_EQ(selectPluralCategory(count, locale), category) << locale << " " << count;
    }
}

TEST_F(LocalizedTest, PluralCategoryRawValuesRoundTrip) {
    for (const auto category : {PluralCategory::zero, PluralCategory::one, PluralCategory::two,
                                PluralCategory::few, PluralCategory::many, PluralCategory::other}) {
        EXPECT_EQ(pluralCategory(rawValue(category)), category);
    }
    EXPECT_EQ(rawValue(PluralCategory::few), "few");
    // An unknown name gives an empty optional rather than `other`.
    EXPECT_EQ(pluralCategory("several"), std::nullopt);
}

TEST_F(LocalizedTest, PluralTextChoosesTheEnglishForm) {
    use("en_US");
    const PluralForms listens{"{} listen", "{} listens"};
    EXPECT_EQ(localizedPlural("history.listens", 0, listens, "c", 0), "0 listens");
    EXPECT_EQ(localizedPlural("history.listens", 1, listens, "c", 1), "1 listen");
    EXPECT_EQ(localizedPlural("history.listens", 2, listens, "c", 2), "2 listens");
    // The number 1234 selects the form while the separate string "1,234" is what gets shown, so a
    // caller can format the count for the locale.
    EXPECT_EQ(localizedPlural("history.listens", 1234, listens, "c", "1,234"), "1,234 listens");
}

TEST_F(LocalizedTest, PluralTranslationChoosesByItsOwnLanguage) {
    // Only two of the Russian forms are registered, which leaves `many` to show the fallback.
    use("ru")->addTranslations("ru", {
                                         {"history.listens#one", "{} прослушивание"},
                                         {"history.listens#few", "{} прослушивания"},
                                     });
    const PluralForms listens{"{} listen", "{} listens"};

    EXPECT_EQ(localizedPlural("history.listens", 21, listens, "c", 21), "21 прослушивание");
    EXPECT_EQ(localizedPlural("history.listens", 3, listens, "c", 3), "3 прослушивания");
    // The "many" form is not translated, so the English text stands in, in its English form.
    EXPECT_EQ(localizedPlural("history.listens", 5, listens, "c", 5), "5 listens");
}

} // namespace
} // namespace platform
