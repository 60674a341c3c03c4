/*
 * Treats the raw input as a URL and sends it down two paths: routing by host, then decoding its
 * query items as several types. One dependency scope with substitutes for stored tracks, settings
 * and URL opening covers both paths. The routing step ends by draining the main queue, so deferred
 * work runs within the input that caused it.
 */
#include "fuzz/FuzzHarnesses.h"

#include "core/clients/OpenURLClient.h"
#include "core/lifecycle/OAuthRouter.h"
#include "core/lifecycle/WidgetOpenRouter.h"
#include "core/persistence/RecognitionPersistence.h"
#include "packages/urlschemerouter/QueryItem.h"
#include "packages/urlschemerouter/QueryItemDecoder.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/ManualMainQueue.h"
#include "platform/defaults/UserDefaultsKey.h"
#include "platform/dependencies/DependencyValues.h"
#include "plintha/urls/URLComponents.h"

#include <cstdint>
#include <string>

namespace orvell::fuzz {

namespace {

// A track with a page on every service, so a widget tap goes as far as opening it.
std::optional<TrackWithEnrichments> storedTrack(const platform::UUID& id) {
    // The requested id is copied into the answer, so a lookup succeeds for whatever id the URL
    // carries.
    TrackWithEnrichments track;
    track.track.id = id;
    track.track.appleMusicURL = "https://music.apple.com/track/1";
    ServiceEnrichment deezer;
    deezer.url = "https://www.deezer.com/track/42";
    track.enrichments[ChannelType::deezer] = deezer;
    return track;
}

// As the application hands a URL to the router of its host.
void route(const std::string& url) {
    const auto components = plintha::URLComponents::parse(url);
    // Text that does not parse is not routed, but decodeQuery still gets it, as that looks for the
    // question mark itself.
    if (!components) return;
    const auto host = components->host();
    if (host == "oauth") {
        OAuthRouter router;
        // Replaced before handle() is called, so that a route cannot open anything for real.
        router.router.openURL = [](const std::string&) {};
        // Set only for the duration of handle().
        router.currentURL = url;
        router.router.handle(url);
        router.currentURL.reset();
    } else if (host == "widget") {
        WidgetOpenRouter router;
        router.router.openURL = [](const std::string&) {};
        router.router.handle(url);
    }
    // The cast to a reference throws std::bad_cast unless the shared queue is a ManualMainQueue,
    // so one must be installed before the first run.
    dynamic_cast<platform::ManualMainQueue&>(platform::MainQueue::shared()).drain();
}

template <class T>
void decodeEach(const urlschemerouter::QueryItemDecoder& decoder, const urlschemerouter::QueryItems& items) {
    for (const auto& item : items) {
        // The try block sits inside the loop so that one refused item does not keep the later ones
        // from being decoded. Other exception types escape and count as findings.
        try {
            decoder.decodeIfPresent<T>(item.name);
        } catch (const urlschemerouter::QueryItemDecodingError&) {
        }
    }
}

// Every query item read as every type the decoder knows, under each date strategy. Snake-case
// keys are left to the router tests: they rename the items this reads by name.
void decodeQuery(const std::string& url) {
    const auto start = url.find('?');
    if (start == std::string::npos) return;
    // Everything after the first question mark is taken, including later question marks and a
    // fragment. A question mark at the very end gives an empty view, as start + 1 then equals the
    // size.
    const auto items = urlschemerouter::parseQueryItems(std::string_view(url).substr(start + 1));
    using Strategies = urlschemerouter::DecodingStrategies;
    for (const auto dates : {Strategies::Dates::deferredToDate, Strategies::Dates::secondsSince1970,
                             Strategies::Dates::millisecondsSince1970}) {
        Strategies strategies;
        strategies.dates = dates;
        // Names the texts for the non-finite values, so that this branch of floating-point
        // decoding can be reached.
        strategies.nonConformingFloats = Strategies::NonConformingFloats{"inf", "-inf", "nan"};
        const urlschemerouter::QueryItemDecoder decoder(items, strategies);
        decodeEach<std::string>(decoder, items);
        decodeEach<bool>(decoder, items);
        decodeEach<int>(decoder, items);
        decodeEach<std::uint8_t>(decoder, items);
        decodeEach<std::int64_t>(decoder, items);
        decodeEach<double>(decoder, items);
        decodeEach<platform::Date>(decoder, items);
    }
}

} // namespace

void urlRoutes(Input input) {
    const std::string url(reinterpret_cast<const char*>(input.data()), input.size());
    // Built anew for each input, so settings changed by one run do not reach the next.
    const platform::DependencyScope scope{[](platform::DependencyValues& values) {
        values.set<OAuthCallbackClientKey>({.spotify = [](const std::string&) {}});
        auto persistence = RecognitionPersistenceKey::testValue();
        persistence.fetchTrackWithEnrichments = storedTrack;
        values.set<RecognitionPersistenceKey>(persistence);
        values.set<OpenURLClientKey>({.open = [](const std::string&) { return true; }});
        auto settings = platform::UserDefaults::inMemory();
        // Matches the Deezer page that storedTrack() supplies.
        settings->set(WidgetOpenRouter::clickActionKey, std::string("deezer"));
        values.set<platform::UserDefaultsKey>(settings);
    }};
    route(url);
    decodeQuery(url);
}

} // namespace orvell::fuzz
