/*
 * Replaces what a scrobbling channel takes from its dependencies with in-memory stores and
 * recorders, and hands back what they recorded. The constructor installs the replacements; their
 * lambdas and the reading methods share one Recorded object, whose mutex guards each access. The
 * lambdas own it jointly, so one that outlives the environment still writes to living memory.
 * ScrobblingChannelOf reads its dependencies when it is constructed, so a channel made before the
 * environment does not get the recorders.
 */
#include "core/channels/scrobbling/testing/ChannelTestEnvironment.h"

#include "core/channels/scrobbling/EnrichmentTrigger.h"
#include "core/clients/OpenURLClient.h"
#include "core/persistence/ChannelPublicationPersistence.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/keychain/KeychainKey.h"
#include "plintha/desktop/Pasteboard.h"
#include "plintha/errortracking/ErrorHandlerKey.h"

namespace orvell {

namespace {

// Returns a copy, made while the lock is still held, so a test can walk the result while a channel
// on another thread goes on recording. A reference would escape the lock.
template <class Result>
auto locked(const std::shared_ptr<ChannelTestEnvironment::Recorded>& recorded,
            Result ChannelTestEnvironment::Recorded::*field) {
    std::lock_guard lock(recorded->mutex);
    return (*recorded).*field;
}

} // namespace

// scope_ is the last member declared, so the stores and the recorder already exist when this
// lambda reads them through `this`. Declared earlier, it would run on unconstructed members.
ChannelTestEnvironment::ChannelTestEnvironment()
    : scope_([this](platform::DependencyValues& values) {
          values.set<platform::UserDefaultsKey>(settings_);
          values.set<platform::KeychainKey>(keychain_);
          values.set<plintha::ErrorHandlerKey>(errorHandler_);
          // Only two functions are replaced below; the others stay as the test value has them.
          auto publications = ChannelPublicationPersistenceKey::testValue();
          publications.store = [recorded = recorded_](const platform::UUID& listenID,
                                                      const ChannelInstanceID& instanceID,
                                                      const std::optional<std::string>& externalID,
                                                      const std::optional<std::string>& externalMetadata) {
              std::lock_guard lock(recorded->mutex);
              // Thrown before the record is added, so a failed store leaves no trace in
              // publications().
              if (recorded->storeFailure) std::rethrow_exception(recorded->storeFailure);
              recorded->publications.push_back({listenID, instanceID, externalID, externalMetadata});
          };
          publications.updateExternalID = [recorded = recorded_](const platform::UUID& listenID,
                                                                 const ChannelInstanceID& instanceID,
                                                                 const std::string& externalID) {
              std::lock_guard lock(recorded->mutex);
              // Changes the records that match both listen and instance. Without a match nothing
              // is added, so an identifier learnt for a listen that was never stored does not show
              // up.
              for (auto& publication : recorded->publications) {
                  if (publication.listenID == listenID && publication.instanceID == instanceID)
                      publication.externalID = externalID;
              }
          };
          values.set<ChannelPublicationPersistenceKey>(publications);
          values.set<OpenURLClientKey>({.open = [recorded = recorded_](const std::string& url) {
              std::lock_guard lock(recorded->mutex);
              recorded->openedURLs.push_back(url);
              return true;
          }});
          values.set<plintha::PasteboardKey>([recorded = recorded_](const std::string& text) {
              std::lock_guard lock(recorded->mutex);
              recorded->pasteboardTexts.push_back(text);
          });
          // Serves both ways of asking. The waiting one returns as soon as the request is noted
          // and ignores its stop token, so no test is held up by a lookup.
          const auto requestEnrichment = [recorded = recorded_](const platform::UUID& trackID,
                                                                ChannelType service) {
              std::lock_guard lock(recorded->mutex);
              recorded->enrichmentRequests.emplace_back(trackID, service);
          };
          values.set<EnrichmentTriggerKey>(
              {.enrichImmediately = requestEnrichment,
               .enrichImmediatelyAndWait = [requestEnrichment](const platform::UUID& trackID,
                                                               ChannelType service, std::stop_token) {
                   requestEnrichment(trackID, service);
               }});
      }) {}

ChannelKeychain ChannelTestEnvironment::instanceKeychain(const std::string& instanceID,
                                                         const Items& items) const {
    ChannelKeychain keychain(ChannelInstanceID{instanceID});
    // Clearing first is what makes "exactly" true: a second call for the same instance drops the
    // items of the first.
    keychain_->removeAll(keychain.service());
    for (const auto& [key, value] : items)
        keychain.set(value, key);
    return keychain;
}

ChannelTestEnvironment::Items ChannelTestEnvironment::item(const std::string& key,
                                                           const std::optional<std::string>& value) {
    // Only a missing value gives no item. An empty string still gives one, so a test can tell a
    // blank credential from an absent one.
    if (!value) return {};
    return {{key, *value}};
}

// The store function reads this through the shared recorder, so it also affects channels already
// made. Updates of external identifiers do not look at it.
void ChannelTestEnvironment::failPublicationStore(std::exception_ptr failure) {
    std::lock_guard lock(recorded_->mutex);
    recorded_->storeFailure = std::move(failure);
}

std::vector<ChannelTestEnvironment::StoredPublication> ChannelTestEnvironment::publications() const {
    return locked(recorded_, &Recorded::publications);
}

std::vector<std::string> ChannelTestEnvironment::openedURLs() const {
    return locked(recorded_, &Recorded::openedURLs);
}

std::vector<std::string> ChannelTestEnvironment::pasteboardTexts() const {
    return locked(recorded_, &Recorded::pasteboardTexts);
}

std::vector<std::pair<platform::UUID, ChannelType>> ChannelTestEnvironment::enrichmentRequests() const {
    return locked(recorded_, &Recorded::enrichmentRequests);
}

std::vector<std::string> ChannelTestEnvironment::logged(std::string_view category,
                                                        platform::SystemLogLevel level) const {
    std::vector<std::string> messages;
    for (const auto& entry : systemLog_.entries()) {
        // The level must match exactly and is no threshold: asking for warnings does not bring
        // errors along.
        if (entry.category == category && entry.level == level) messages.push_back(entry.message);
    }
    return messages;
}

} // namespace orvell
