/*
 * Turns Markdown into HTML with cmark-gfm in three steps: parse to a tree, rewrite link and image
 * targets in that tree, render it. Both public functions go through renderedHtml and differ in the
 * extensions they name and in whether they pass resolvers. The deleters tie cmark's C objects to
 * scopes, so an early exit releases them too.
 */
#include "ui/shared/Markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace plintha {

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IteratorDeleter {
    void operator()(cmark_iter* iterator) const { cmark_iter_free(iterator); }
};

// Walks the whole tree and replaces each link or image target with what its resolver returns. An
// empty resolver leaves targets of that kind as written.
void resolveTargets(cmark_node* root, const Markdown::Resolver& resolveLink,
                    const Markdown::Resolver& resolveImage) {
    const std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(root));
    for (auto event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iterator.get())) {
        // A link has children and is therefore visited on entry and on exit. Acting on entry alone
        // keeps a target from being resolved twice.
        if (event != CMARK_EVENT_ENTER) {
            continue;
        }
        auto* node = cmark_iter_get_node(iterator.get());
        const auto type = cmark_node_get_type(node);
        // The last branch is a temporary, so the conditional yields a copy of the chosen resolver,
        // and the reference keeps that copy alive for the rest of the pass.
        const auto& resolve = type == CMARK_NODE_LINK    ? resolveLink
                              : type == CMARK_NODE_IMAGE ? resolveImage
                                                         : Markdown::Resolver();
        if (!resolve) {
            continue;
        }
        const char* url = cmark_node_get_url(node);
        // cmark copies the string, so the resolver's temporary result may end with this statement.
        // A missing target is resolved as empty text.
        cmark_node_set_url(node, resolve(url != nullptr ? url : "").c_str());
    }
}

std::string renderedHtml(std::string_view markdown, std::initializer_list<const char*> extensions,
                         const Markdown::Resolver& resolveLink, const Markdown::Resolver& resolveImage) {
    static std::once_flag registered;
    // Extensions are found by name in a registry shared by the whole process, which must be filled
    // once before the first lookup, even with several threads.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // Without CMARK_OPT_UNSAFE the renderer omits raw HTML and drops script links. It runs after
    // the resolvers, so it also checks the targets they return. Invalid UTF-8 becomes replacement
    // characters.
    constexpr int options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    for (const char* name : extensions) {
        // A name that is not registered is skipped, and its syntax then stays ordinary text.
        if (auto* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    const std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    resolveTargets(document.get(), resolveLink, resolveImage);

    // The extension list belongs to the parser, so the parser has to live until rendering is done.
    const std::unique_ptr<char, decltype(&std::free)> html(
        cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get())),
        &std::free);
    return html ? std::string(html.get()) : std::string();
}

} // namespace

std::string Markdown::html(std::string_view markdown, const Resolver& resolveLink,
                           const Resolver& resolveImage) {
    return renderedHtml(markdown, {"table", "strikethrough", "autolink", "tasklist"}, resolveLink,
                        resolveImage);
}

std::string Markdown::commonMarkHtml(std::string_view markdown) {
    // With no extensions attached, "~~gone~~" keeps its tildes, and with empty resolvers targets
    // stay as written.
    return renderedHtml(markdown, {}, {}, {});
}

} // namespace plintha
