/*
 * Checks lookup, repetition and replacement in the header list; comparing fields() as well as
 * value() shows the stored spelling and order.
 */
#include "platform/http/HttpHeaders.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HttpHeaders, looksUpNamesWithoutRegardToCase) {
    HttpHeaders headers{{"Content-Type", "application/json"}, {"x-empty", ""}};

    EXPECT_EQ(headers.value("content-type"), "application/json");
    EXPECT_EQ(headers.value("CONTENT-TYPE"), "application/json");
    // An empty field gives an empty string, while an absent one gives nullopt.
    EXPECT_EQ(headers.value("X-Empty"), "");
    EXPECT_EQ(headers.value("Content-Length"), std::nullopt);
}

TEST(HttpHeaders, keepsOrderAndReadsRepeatedFieldsAsOneList) {
    HttpHeaders headers;
    headers.add("Accept", "text/html");
    headers.add("X-Trace", "1");
    headers.add("accept", "application/json");

    EXPECT_EQ(headers.value("Accept"), "text/html, application/json");
    EXPECT_EQ(
        headers.fields(),
        (std::vector<HttpHeader>{{"Accept", "text/html"}, {"X-Trace", "1"}, {"accept", "application/json"}}));
}

TEST(HttpHeaders, setReplacesEveryFieldOfTheNameAtThePlaceOfTheFirst) {
    HttpHeaders headers{{"A", "1"}, {"Authorization", "old"}, {"B", "2"}, {"authorization", "older"}};

    // The match at index 1 fixes the place; the one at index 3 goes, and the new spelling of the
    // name is stored. "C" matches nothing and is appended.
    headers.set("AUTHORIZATION", "Bearer new");
    headers.set("C", "3");

    EXPECT_EQ(headers.fields(),
              (std::vector<HttpHeader>{{"A", "1"}, {"AUTHORIZATION", "Bearer new"}, {"B", "2"}, {"C", "3"}}));
}

} // namespace
} // namespace platform
