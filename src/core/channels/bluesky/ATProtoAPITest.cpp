/*
 * Checks which endpoint is picked from a DID document, using a table of well-formed and misshapen
 * documents. Nothing is sent, because the function under test is static and works on the JSON
 * alone.
 */
#include "core/channels/bluesky/ATProtoAPI.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvell {
namespace {

using nlohmann::json;

struct DocumentCase {
    const char* name;
    json document;
    // Empty when the document should name no server.
    std::optional<std::string> endpoint;
};

TEST(ATProtoAPI, thePDSIsTheFirstPersonalDataServerWithATextEndpoint) {
    // Takes the endpoint as JSON and not as text, so that a case can supply one of the wrong kind.
    const auto service = [](const char* type, json endpoint) {
        return json{{"id", "#atproto_pds"}, {"type", type}, {"serviceEndpoint", std::move(endpoint)}};
    };
    const std::vector<DocumentCase> cases{
        {"one",
         {{"service", {service("AtprotoPersonalDataServer", "https://pds.example")}}},
         "https://pds.example"},
        {"firstWithoutText",
         {{"service",
           {service("AtprotoPersonalDataServer", {{"uri", "x"}}), service("Other", "https://other.example"),
            service("AtprotoPersonalDataServer", "https://second.example")}}},
         "https://second.example"},
        {"otherTypesOnly",
         {{"service", {service("AtprotoLabeler", "https://labels.example")}}},
         std::nullopt},
        {"noServices", {{"id", "did:plc:x"}}, std::nullopt},
        {"servicesNotAnArray", {{"service", "https://pds.example"}}, std::nullopt},
        {"notAnObject", json::array({1, 2}), std::nullopt},
    };
    // The case name is printed on a mismatch, since all cases share this one expectation.
    for (const auto& [name, document, endpoint] : cases)
        EXPECT_EQ(ATProtoAPI::pdsEndpoint(document), endpoint) << name;
}

} // namespace
} // namespace orvell
