/*
 * Feeds unarchiveStringArray archives made by the test builder, each refused one wrong in its own
 * way, and compares the result with a list or with nothing. The builder's add functions return
 * references, which later calls use to link elements, class and root.
 */
#include "core/recognition/shazamlibrary/KeyedArchive.h"

#include "core/recognition/shazamlibrary/testing/ShazamLibraryTestStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using testing::archivedStringArray;
using testing::KeyedArchiveBuilder;
using testing::PlistFormat;
using Strings = std::vector<std::string>;

// Only the class name varies, so the mutable array that is accepted and the dictionary that is
// refused differ in nothing but the class check.
platform::Blob archiveOfClass(std::string_view arrayClass) {
    KeyedArchiveBuilder builder;
    const auto pop = builder.addString("Pop");
    return builder.archive(builder.addArray({pop}, builder.addClass(arrayClass)));
}

struct Case {
    std::string name;
    // A function, so the archive is built when its test runs and not while the cases are being
    // registered.
    std::function<platform::Blob()> bytes;
    std::optional<Strings> expected;
};

class KeyedArchiveTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyedArchiveTest, DecodesOnlyArchivedArraysOfStrings) {
    // The optionals are compared whole, so an empty list and no list are different results: an
    // empty array must give the former.
    EXPECT_EQ(unarchiveStringArray(GetParam().bytes()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, KeyedArchiveTest,
    ::testing::Values(
        Case{"BinaryArchive",
             [] {
                 return archivedStringArray({"Pop", "Dance"});
             },
             Strings{"Pop", "Dance"}},
        Case{"XmlArchive",
             [] {
                 return archivedStringArray({"Pop", "Dance"}, PlistFormat::xml);
             },
             Strings{"Pop", "Dance"}},
        Case{"UnicodeStrings",
             [] {
                 // The text must come back as the same UTF-8 bytes that went in.
                 return archivedStringArray({"Électro", "J-Pop 日本"});
             },
             Strings{"Électro", "J-Pop 日本"}},
        Case{"EmptyArray", [] { return archivedStringArray({}); }, Strings{}},
        Case{"MutableArray", [] { return archiveOfClass("NSMutableArray"); }, Strings{"Pop"}},
        Case{"DictionaryRoot", [] { return archiveOfClass("NSDictionary"); }, std::nullopt},
        Case{"ArrayHoldingANumber",
             [] {
                 KeyedArchiveBuilder builder;
                 const auto pop = builder.addString("Pop");
                 const auto number = builder.addInteger(7);
                 // The valid "Pop" beside the number must not be returned alone.
                 return builder.archive(builder.addArray({pop, number}, builder.addClass("NSArray")));
             },
             std::nullopt},
        Case{"ElementReferenceOutOfRange",
             [] {
                 KeyedArchiveBuilder builder;
                 // Reference 99 lies past the end of this small object list, so it resolves to
                 // null instead of being read.
                 return builder.archive(builder.addArray({99}, builder.addClass("NSArray")));
             },
             std::nullopt},
        Case{"NullElement",
             [] {
                 KeyedArchiveBuilder builder;
                 // Reference 0 stands for null in the archive and must not turn up as the text
                 // "$null".
                 return builder.archive(builder.addArray({0}, builder.addClass("NSArray")));
             },
             std::nullopt},
        Case{"RootIsAString",
             [] {
                 KeyedArchiveBuilder builder;
                 // The root resolves to a plain string, which has no class to read, so it is not
                 // taken for a list of one.
                 return builder.archive(builder.addString("Pop"));
             },
             std::nullopt},
        Case{"OtherArchiver",
             [] {
                 KeyedArchiveBuilder builder;
                 const auto pop = builder.addString("Pop");
                 // Everything but the archiver's name matches an accepted archive, so only that
                 // check can refuse it.
                 return builder.archive(builder.addArray({pop}, builder.addClass("NSArray")),
                                        PlistFormat::binary, "OtherArchiver");
             },
             std::nullopt},
        Case{"PlainPropertyList", [] { return testing::plainStringArrayPlist({"Pop"}); }, std::nullopt},
        Case{"NotAPropertyList", [] { return platform::Blob{'P', 'o', 'p', 0, 1, 2}; }, std::nullopt},
        Case{"TruncatedArchive",
             [] {
                 auto bytes = archivedStringArray({"Pop", "Dance"});
                 // Half of a valid archive must give nothing, not the strings that happen to
                 // survive.
                 bytes.resize(bytes.size() / 2);
                 return bytes;
             },
             std::nullopt},
        Case{"NoBytes", [] { return platform::Blob{}; }, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace orvell
