#pragma once

#include "core/channels/registry/StandardChannels.h"
#include "core/clients/OpenURLClient.h"
#include "core/persistence/ActiveEnrichmentChannelTypesClient.h"
#include "core/persistence/RecognitionPersistence.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/dependencies/DependencyValues.h"

#include <string>
#include <vector>

namespace orvell::testing {

// What the notification service reads while it lives: the history database `queue` through the
// live clients, and a URL opener that only records. Opened addresses arrive on the main queue.
class NotificationClients {
public:
    explicit NotificationClients(platform::DatabaseQueue& queue)
        : scope_([this, &queue](platform::DependencyValues& values) {
              values.set<RecognitionPersistenceKey>(RecognitionPersistence::live(queue));
              values.set<ActiveEnrichmentChannelTypesClientKey>(ActiveEnrichmentChannelTypesClient::live(
                  queue, standardChannelTypes().typesWith(ChannelCapability::enrichment)));
              values.set<OpenURLClientKey>(OpenURLClient{.open = [this](const std::string& url) {
                  openedURLs.push_back(url);
                  return true;
              }});
          }) {}

    std::vector<std::string> openedURLs;

private:
    platform::DependencyScope scope_;
};

} // namespace orvell::testing
