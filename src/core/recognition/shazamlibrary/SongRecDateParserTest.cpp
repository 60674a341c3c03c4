#include "core/recognition/shazamlibrary/SongRecDateParser.h"

#include "core/recognition/shazamlibrary/testing/ScopedEnvironmentVariable.h"
#include "core/recognition/shazamlibrary/testing/ScopedTimeZone.h"
#include "platform/testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace orvell {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2026-12-17 15:10:11 one hour east of UTC.
const platform::Date recognisedAt = sys_days(2026y / December / 17) + 14h + 10min + 11s;

// A German locale compiled for the test alone, made the user's through LOCPATH and LC_ALL.
class ScopedGermanLocale {
public:
    ScopedGermanLocale() {
        const auto command =
            "localedef -i de_DE -f UTF-8 '" + (folder_.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        compiled_ = std::system(command.c_str()) == 0;
    }
    ScopedGermanLocale(const ScopedGermanLocale&) = delete;
    ScopedGermanLocale& operator=(const ScopedGermanLocale&) = delete;

    bool compiled() const { return compiled_; }

private:
    platform::TemporaryDirectory folder_{"songrec-locale"};
    bool compiled_ = false;
    testing::ScopedEnvironmentVariable path_{"LOCPATH", folder_.path().string()};
    testing::ScopedEnvironmentVariable locale_{"LC_ALL", "de_DE.UTF-8"};
};

TEST(SongRecDateParserTest, ReadsTheCLocaleFirstAndThenTheUsersLocale) {
    const testing::ScopedTimeZone zone("CET-1");
    const ScopedGermanLocale german;
    ASSERT_TRUE(german.compiled()) << "localedef could not compile de_DE (package locales)";
    const auto parser = std::make_unique<SongRecDateParser>();

    EXPECT_EQ(parser->parse("Thu Dec 17 15:10:11 2026"), recognisedAt);
    EXPECT_EQ(parser->parse("Do 17 Dez 2026 15:10:11 CET"), recognisedAt);
    EXPECT_EQ(parser->parse("17 Dez"), std::nullopt);
}

TEST(SongRecDateParserTest, WithoutTheUsersLocaleOnlyTheCLocaleIsRead) {
    const testing::ScopedTimeZone zone("CET-1");
    const auto parser = [] {
        const testing::ScopedEnvironmentVariable locale("LC_ALL", "C");
        return std::make_unique<SongRecDateParser>();
    }();

    EXPECT_EQ(parser->parse("Thu Dec 17 15:10:11 2026"), recognisedAt);
    EXPECT_EQ(parser->parse("Do 17 Dez 2026 15:10:11 CET"), std::nullopt);
}

} // namespace
} // namespace orvell
