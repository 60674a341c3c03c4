/*
 * Reads the auto-post settings of a channel instance, turns a template and a listen into post
 * text, and records a post that went out. postText checks the template for tokens without data
 * before it renders, so its result holds either text or the ids that are missing.
 * recordPostedPublication belongs after the server has accepted the post.
 */
#include "core/channels/posting/AutomaticPost.h"

#include "core/channels/posting/TemplateEditor.h"
#include "core/channels/posting/TemplatePlaceholders.h"
#include "plintha/diagnosing/Log.h"

#include <exception>

namespace orvell {

namespace {

// Tells a missing key (nothing) from an empty value (""), which automaticPostTemplate relies on.
std::optional<std::string> configValue(const ChannelInstance::Configuration& config, const std::string& key) {
    const auto found = config.find(key);
    return found == config.end() ? std::nullopt : std::optional(found->second);
}

} // namespace

bool isAutoPostEnabled(const ChannelInstance::Configuration& config) {
    // A missing key gives an empty optional, which is unequal to any string, so auto-posting is
    // off by default.
    return configValue(config, "autoPostEnabled") == "true";
}

std::string automaticPostTemplate(const ChannelInstance::Configuration& config) {
    return configValue(config, "autoTemplate").value_or(std::string(defaultPostTemplate));
}

std::string PostText::unresolvedList() const {
    std::string list;
    for (const auto& id : unresolvedPlaceholderIDs)
        list += (list.empty() ? "" : ", ") + id;
    return list;
}

PostText postText(std::string_view postTemplate, const TrackWithContext& listen) {
    // One placeholder list serves both the check and the rendering, so the two cannot disagree
    // about which data the listen has.
    const auto placeholders = templatePlaceholders(listen);
    auto unresolved = TemplateEditor::unresolvedPlaceholderIDs(postTemplate, placeholders);
    if (!unresolved.empty()) return {.unresolvedPlaceholderIDs = std::move(unresolved)};
    return {.text = TemplateEditor::render(postTemplate, placeholders)};
}

void recordPostedPublication(const ChannelPublicationPersistence& persistence, const TrackWithContext& listen,
                             const ChannelInstanceID& instanceID, const std::string& externalID,
                             std::string_view logCategory) {
    try {
        persistence.store(listen.listen.id, instanceID, externalID, std::nullopt);
    } catch (const std::exception& error) {
        plintha::logWarning(logCategory,
                            "[" + listen.listen.id.toString() +
                                "] Posted, but the publication could not be stored: " + error.what());
    }
}

} // namespace orvell
