/*
 * Picks the release to offer in a single pass over the feed. Eligibility is tested first, then
 * each remaining release is compared with the best one so far, so the feed needs no sorting. With
 * nothing eligible, the result is up to date at `checkedAt`.
 */
#include "core/updates/UpdatePolicyEngine.h"

#include "platform/updater/VersionComparison.h"

namespace orvell {
namespace {

bool isEligible(const UpdateRelease& release, const std::string& currentVersion,
                const std::set<std::string>& allowedChannels) {
    // The channel is dereferenced only once it is known to be present; an empty `allowedChannels`
    // therefore still admits releases without a channel.
    return release.isCompatible && (!release.channel || allowedChannels.contains(*release.channel)) &&
           platform::compareVersions(release.version, currentVersion) > 0;
}

// True when `a` is to be offered before `b`.
bool comesBefore(const UpdateRelease& a, const UpdateRelease& b) {
    if (const auto order = platform::compareVersions(a.version, b.version); order != 0) return order > 0;
    // Undated releases count as published in the distant past.
    const auto dateA = a.publicationDate.value_or(platform::Date::min());
    const auto dateB = b.publicationDate.value_or(platform::Date::min());
    if (dateA != dateB) return dateA > dateB;
    // Identical keys give false in both directions, so a later duplicate never displaces the
    // earlier one.
    return a.id.rawValue < b.id.rawValue;
}

} // namespace

UpdateAvailability UpdatePolicyEngine::select(const std::vector<UpdateRelease>& releases,
                                              const std::string& currentVersion,
                                              const std::set<std::string>& allowedChannels,
                                              platform::Date checkedAt) const {
    const UpdateRelease* best = nullptr;
    for (const auto& release : releases) {
        if (!isEligible(release, currentVersion, allowedChannels)) continue;
        if (!best || comesBefore(release, *best)) best = &release;
    }
    if (!best) return UpdateAvailability::upToDate(checkedAt);
    return UpdateAvailability::installable(*best);
}

} // namespace orvell
