/*
 * Drives a router through a table of URLs and checks what each one causes: handler calls, opened
 * callbacks, reported errors and logged warnings. The route function builds a fresh router per
 * URL, registers a fixed set of paths on it and gathers these effects into an Outcome, which the
 * parameterized test compares field by field with its RouterCase. The small input and output
 * structs give the router something to decode and encode, including an output that cannot be
 * written. Two separate tests cover the wording of a refusal and a router without an error
 * handler.
 */
#include "packages/urlschemerouter/URLSchemeRouter.h"

#include "platform/log/CapturingSystemLog.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace urlschemerouter {
namespace {

// Has one required and one optional item, so the table can tell a missing value from a wrong type:
// "name" without a value and "count=two" are expected to fail with different messages, while a
// missing count is no error.
struct EchoInput {
    std::string name;
    std::optional<int> count;

    static EchoInput decode(const QueryItemDecoder& decoder) {
        return {decoder.decode<std::string>("name"), decoder.decodeIfPresent<int>("count")};
    }
};

// Passes count through from the input, so a URL with count=2 should yield greeting and count in
// the order they are encoded here, and the text is expected percent-encoded, as in
// greeting=Hello%20Ann%20Lee.
struct EchoOutput {
    std::string greeting;
    std::optional<int> count;

    void encode(QueryItemEncoder& encoder) const {
        encoder.encode("greeting", greeting);
        encoder.encodeIfPresent("count", count);
    }
};

struct CodeInput {
    std::string code;
    static CodeInput decode(const QueryItemDecoder& decoder) { return {decoder.decode<std::string>("code")}; }
};

// Its only value is infinity, which the table expects to leave no trace: the success callback
// still opens, with no items added and no error reported.
struct NotWritable {
    void encode(QueryItemEncoder& encoder) const {
        encoder.encode("ratio", std::numeric_limits<double>::infinity());
    }
};

// Everything one URL caused, each list in the order the events happened.
struct Outcome {
    // True for unknown paths and failing handlers too; the table expects false only for another
    // scheme, a scheme in different case, or a URL that does not parse.
    bool handled = false;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
    std::vector<std::string> calls;
    std::vector<std::string> warnings;
};

// Registers all paths for every URL, so a case also shows that the other handlers stay silent.
Outcome route(const std::string& url) {
    // Starts capturing before the router exists, so a warning logged while paths are registered
    // would count as well.
    platform::ScopedCapturingSystemLog log;
    // Declared before the router because the router's callbacks hold references to it and must not
    // outlive it.
    Outcome outcome;
    URLSchemeRouter router(
        "orvell", [&outcome](const std::exception& error) { outcome.errors.push_back(error.what()); });
    router.openURL = [&outcome](const std::string& opened) { outcome.opened.push_back(opened); };
    // The call is recorded only after decoding has succeeded, so an empty calls list in a case
    // means that the input was rejected before the handler ran.
    router.route<EchoInput>("/echo", [&outcome](const EchoInput& input) {
        outcome.calls.push_back("echo " + input.name);
        return EchoOutput{"Hello " + input.name, input.count};
    });
    router.route<CodeInput>(
        "/code", [&outcome](const CodeInput& input) { outcome.calls.push_back("code " + input.code); });
    router.route("/plain", [&outcome] { outcome.calls.push_back("plain"); });
    // The return type has to be written out: the body only throws, so it would otherwise be
    // deduced as void and the handler would count as one without output.
    router.route("/fail", [&outcome]() -> EchoOutput {
        outcome.calls.push_back("fail");
        throw std::runtime_error("Boom");
    });
    router.route("/unwritable", [&outcome] {
        outcome.calls.push_back("unwritable");
        return NotWritable{};
    });
    // Registering a path again adds a handler instead of replacing the first; the table expects
    // "first" and then "second".
    router.route("/twice", [&outcome] { outcome.calls.push_back("first"); });
    router.route("/twice", [&outcome] { outcome.calls.push_back("second"); });

    outcome.handled = router.handle(url);
    for (const auto& entry : log.entries())
        outcome.warnings.push_back(entry.message);
    return outcome;
}

// One row of the table: the URL and the full Outcome expected from it, so a list left empty
// asserts that nothing of that kind happened.
struct RouterCase {
    // Becomes the suffix of the test's name, which gtest requires to be unique and free of spaces
    // and punctuation.
    std::string name;
    std::string url;
    bool handled;
    std::vector<std::string> calls;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
    // Comes last with a default so that rows expecting no warning can leave it out; the rows with
    // a refused callback give 1.
    std::size_t warnings = 0;
};

// Found by gtest through argument-dependent lookup, so it has to stay in the same namespace as
// RouterCase; a failure then shows the URL instead of raw bytes.
void PrintTo(const RouterCase& routerCase, std::ostream* stream) {
    *stream << routerCase.url;
}

class URLSchemeRouterCases : public testing::TestWithParam<RouterCase> {};

TEST_P(URLSchemeRouterCases, RoutesAndReports) {
    const auto& expected = GetParam();
    const auto outcome = route(expected.url);
    EXPECT_EQ(outcome.handled, expected.handled);
    EXPECT_EQ(outcome.calls, expected.calls);
    EXPECT_EQ(outcome.opened, expected.opened);
    EXPECT_EQ(outcome.errors, expected.errors);
    // Compares only the count but prints the messages on a mismatch; the exact wording is checked
    // in RefusalLogNamesTheSchemeOnly.
    EXPECT_EQ(outcome.warnings.size(), expected.warnings) << testing::PrintToString(outcome.warnings);
}

// The percent-encoded form of: Required parameter "code" not found. Here %20 is a space and %22 a
// quote; the error handler is expected to get the same text unencoded.
const std::string missingCode = "Required%20parameter%20%22code%22%20not%20found.";

INSTANTIATE_TEST_SUITE_P(
    Table, URLSchemeRouterCases,
    testing::Values(
        RouterCase{"OtherScheme", "other://oauth/plain", false, {}, {}, {}},
        RouterCase{"SchemeIsCaseSensitive", "Orvell://oauth/plain", false, {}, {}, {}},
        RouterCase{"UnparseableURL", "orvell://widget/open?trackID=a b", false, {}, {}, {}},
        RouterCase{"HostPlaysNoPart", "orvell:/plain", true, {"plain"}, {}, {}},
        RouterCase{"UnknownPathReportsNothing",
                   "orvell://oauth/none?x-error=https://cb.example/e",
                   true,
                   {},
                   {},
                   {}},
        RouterCase{"TrailingSlashIsAnotherPath", "orvell://oauth/plain/", true, {}, {}, {}},
        RouterCase{"MissingKeyGoesToXErrorAfterItsQuery",
                   "orvell://oauth/code?state=1&x-error=https%3A%2F%2Fcb.example%2Ferr%3Fa%3D1",
                   true,
                   {},
                   {"https://cb.example/err?a=1&errorCode=0&errorMessage=" + missingCode},
                   {}},
        RouterCase{"MissingKeyWithoutXErrorGoesToErrorHandler",
                   "orvell://oauth/code?error=access_denied",
                   true,
                   {},
                   {},
                   {"Required parameter \"code\" not found."}},
        RouterCase{"ItemWithoutValue",
                   "orvell://x/echo?name",
                   true,
                   {},
                   {},
                   {"Required value for parameter \"name\" not found."}},
        RouterCase{"WrongType",
                   "orvell://x/echo?name=Ann&count=two",
                   true,
                   {},
                   {},
                   {"Value for parameter \"count\" has incorrect type."}},
        RouterCase{"SuccessWithoutOutputOpensCallbackUnchanged",
                   "orvell://x/plain?x-success=https%3A%2F%2Fcb.example%2Fok%3Fkeep%3D1",
                   true,
                   {"plain"},
                   {"https://cb.example/ok?keep=1"},
                   {}},
        RouterCase{"OutputGoesToXSuccessAndOtherItemsDoNotDisturb",
                   "orvell://x/echo?name=Ann%20Lee&count=2&x-success=https://cb.example/ok&x-error=https://"
                   "cb.example/e",
                   true,
                   {"echo Ann Lee"},
                   {"https://cb.example/ok?greeting=Hello%20Ann%20Lee&count=2"},
                   {}},
        RouterCase{"UnwritableOutputGivesNoItems",
                   "orvell://x/unwritable?x-success=https://cb.example/ok",
                   true,
                   {"unwritable"},
                   {"https://cb.example/ok"},
                   {}},
        RouterCase{"HandlerFailureGoesToXError",
                   "orvell://x/fail?x-error=https://cb.example/e",
                   true,
                   {"fail"},
                   {"https://cb.example/e?errorCode=0&errorMessage=Boom"},
                   {}},
        RouterCase{"HandlerFailureWithoutXError", "orvell://x/fail", true, {"fail"}, {}, {"Boom"}},
        RouterCase{"UnparseableXErrorGoesToErrorHandler",
                   "orvell://x/fail?x-error=ht%20tp",
                   true,
                   {"fail"},
                   {},
                   {"Boom"}},
        RouterCase{"BothRoutesOfAPathRunInOrder", "orvell://x/twice", true, {"first", "second"}, {}, {}},
        RouterCase{"HttpsSchemeInAnyCase",
                   "orvell://x/plain?x-success=HTTPS://cb.example/ok",
                   true,
                   {"plain"},
                   {"HTTPS://cb.example/ok"},
                   {}},
        RouterCase{"FileSuccessCallbackIsRefused",
                   "orvell://x/plain?x-success=file:///home/me/.local/share/applications/evil.desktop",
                   true,
                   {"plain"},
                   {},
                   {},
                   1},
        RouterCase{"ScriptSuccessCallbackIsRefused",
                   "orvell://x/plain?x-success=javascript:alert(1)",
                   true,
                   {"plain"},
                   {},
                   {},
                   1},
        RouterCase{"PlainHttpCallbackIsRefused",
                   "orvell://x/plain?x-success=http://cb.example/ok",
                   true,
                   {"plain"},
                   {},
                   {},
                   1},
        RouterCase{"HttpsWithoutHostIsRefused",
                   "orvell://x/plain?x-success=https:///ok",
                   true,
                   {"plain"},
                   {},
                   {},
                   1},
        RouterCase{"RefusedErrorCallbackFallsBackToErrorHandler",
                   "orvell://x/fail?x-error=file:///etc/passwd",
                   true,
                   {"fail"},
                   {},
                   {"Boom"},
                   1}),
    [](const testing::TestParamInfo<RouterCase>& info) { return info.param.name; });

// The warning is expected to quote "file:" but not the path, so the rest of the callback address
// stays out of the log.
TEST(URLSchemeRouterTest, RefusalLogNamesTheSchemeOnly) {
    const auto outcome = route("orvell://x/plain?x-success=file:///etc/passwd");
    ASSERT_EQ(outcome.warnings.size(), 1U);
    EXPECT_EQ(outcome.warnings[0],
              "Ignoring the x-success callback: only https addresses are opened, not \"file:\"");
}

// With neither an error handler nor an x-error item, the missing code has nowhere to go: handle
// must still return true, throw nothing and open nothing.
TEST(URLSchemeRouterTest, WithoutErrorHandlerFailuresAreDropped) {
    URLSchemeRouter router("orvell");
    std::vector<std::string> opened;
    router.openURL = [&opened](const std::string& url) { opened.push_back(url); };
    router.route<CodeInput>("/code", [](const CodeInput&) {});
    // The item is called error, not x-error, so it must not be taken for a callback.
    EXPECT_TRUE(router.handle("orvell://oauth/code?error=denied"));
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace urlschemerouter
