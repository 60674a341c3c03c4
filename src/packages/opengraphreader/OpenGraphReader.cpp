#include "packages/opengraphreader/OpenGraphReader.h"

#include "packages/opengraphreader/OpenGraphError.h"
#include "plintha/strings/UnicodeText.h"

#include <gumbo.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace opengraphreader {

namespace {

using ParsedDocument = std::unique_ptr<GumboOutput, void (*)(GumboOutput*)>;

// The parser keeps a copy of the open elements with every parse error, which on a page of deeply
// nested unclosed elements grows with the square of the depth (gigabytes at 20,000); the reader has
// no use for the errors.
const GumboOptions& parserOptions() {
    static const GumboOptions options = [] {
        GumboOptions withoutErrors = kGumboDefaultOptions;
        withoutErrors.max_errors = 0;
        return withoutErrors;
    }();
    return options;
}

ParsedDocument parseDocument(std::string_view html) {
    GumboOutput* output = gumbo_parse_with_options(&parserOptions(), html.data(), html.size());
    if (output == nullptr)
        throw OpenGraphError(OpenGraphError::Case::parsingError, "the parser gave no document");
    return {output, [](GumboOutput* parsed) { gumbo_destroy_output(&parserOptions(), parsed); }};
}

std::string attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
    return found != nullptr ? found->value : std::string();
}

bool isHTMLElement(const GumboNode& node, GumboTag tag) {
    return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == tag &&
           node.v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// Walks the tree in document order with a stack of its own, as a page may nest elements deeper
// than the thread's stack would allow recursion: each meta element's key and content are appended
// to `response`, and the first title element is returned.
const GumboNode* collectMetaElements(const GumboNode& root, OpenGraphResponse& response) {
    const GumboNode* title = nullptr;
    std::vector<const GumboNode*> pending{&root};
    while (!pending.empty()) {
        const GumboNode& node = *pending.back();
        pending.pop_back();
        if (node.type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node.v.element;
        if (isHTMLElement(node, GUMBO_TAG_META)) {
            auto key = attribute(element, "property");
            if (key.empty()) key = attribute(element, "name");
            response.source[key].push_back(attribute(element, "content"));
        } else if (title == nullptr && isHTMLElement(node, GUMBO_TAG_TITLE)) {
            title = &node;
        }
        for (unsigned int i = element.children.length; i > 0; --i) {
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
        }
    }
    return title;
}

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The title's text with each run of white space made one blank and none at either end, as the
// page shows it in a tab.
std::string titleText(const GumboNode* title) {
    if (title == nullptr) return {};
    std::string raw;
    const GumboVector& children = title->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) raw += child->v.text.text;
    }
    std::string text;
    bool pendingBlank = false;
    for (const char c : raw) {
        if (isWhitespace(c)) {
            pendingBlank = !text.empty();
            continue;
        }
        if (pendingBlank) text += ' ';
        pendingBlank = false;
        text += c;
    }
    return text;
}

} // namespace

OpenGraphReader::OpenGraphReader(std::shared_ptr<platform::HttpClient> client) : client_(std::move(client)) {}

OpenGraphResponse OpenGraphReader::fetch(const platform::HttpRequest& request, std::stop_token stop) const {
    const auto response = client_->send(request, std::move(stop));
    if (response.status < 200 || response.status > 299)
        throw OpenGraphError(OpenGraphError::Case::fetchError);
    if (!plintha::isValidUTF8(response.body)) throw OpenGraphError(OpenGraphError::Case::invalidResponse);
    return parse(response.body);
}

OpenGraphResponse OpenGraphReader::fetch(const std::string& url, std::stop_token stop) const {
    return fetch(platform::HttpRequest{.method = "GET", .url = url, .timeout = std::chrono::seconds(60)},
                 std::move(stop));
}

OpenGraphResponse OpenGraphReader::parse(std::string_view html) {
    const auto document = parseDocument(html);
    OpenGraphResponse response;
    const GumboNode* title = collectMetaElements(*document->root, response);
    response.source["title"] = {titleText(title)};
    return response;
}

} // namespace opengraphreader
