/*
 * Drives the feature through a TestStore with a catalogue faked in memory. The fake closures read
 * the fixture's fields when called, so a test can change the outcome and the count follows what an
 * addition did. One test walks through a successful addition, the other through a failed one with
 * an unreadable catalogue.
 */
#include "core/features/settings/RecognitionCatalogFeature.h"

#include "platform/store/TestStore.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orvell {
namespace {

using Feature = RecognitionCatalogFeature;
using State = Feature::State;

class RecognitionCatalogFeatureTest : public ::testing::Test {
protected:
    // The closures capture this, so the returned feature must not outlive the fixture.
    Feature feature() {
        Feature feature;
        feature.catalog.itemCount = [this] {
            if (unreadable) throw std::runtime_error("cannot read");
            return items;
        };
        feature.catalog.addFolder = [this](const std::filesystem::path& folder,
                                           RecognitionCatalogClient::Progress progress, std::stop_token) {
            // This path fails before progress is reported, so the failing test expects AddFailed
            // right after the choice.
            if (folder == "/full/disk")
                throw std::runtime_error("The catalogue cannot be written: disk full");
            progress(1, 2);
            progress(2, 2);
            // The skipped file of the result leaves the count alone: 0 becomes 2, which the
            // recount then returns.
            items += 2;
            return RecognitionCatalogClient::AddedFolder{.added = 2, .updated = 0, .skipped = 1};
        };
        return feature;
    }

    std::int64_t items = 0;
    bool unreadable = false;
};

TEST_F(RecognitionCatalogFeatureTest, AddingAFolderShowsProgressThenTheSummaryAndTheNewCount) {
    platform::TestStore<Feature> store(State{}, feature());
    store.send(Feature::OnAppear{});
    store.receive(Feature::Counted{0}, [](State& state) { state.itemCount = 0; });
    EXPECT_EQ(Feature::countText(store.state()),
              "The catalogue is empty: add your music folders so that listening can recognise your songs.");

    // done and total are already 0 and there is no old summary or error, so isAdding is the one
    // field that changes.
    store.send(Feature::AddFolderChosen{"/home/me/Music"}, [](State& state) { state.isAdding = true; });
    store.receive(Feature::Progressed{1, 2}, [](State& state) {
        state.done = 1;
        state.total = 2;
    });
    store.receive(Feature::Progressed{2, 2}, [](State& state) { state.done = 2; });
    store.receive(Feature::Added{{.added = 2, .updated = 0, .skipped = 1}}, [](State& state) {
        state.isAdding = false;
        state.summary = "2 added, 0 updated, 1 skipped.";
    });
    store.receive(Feature::Counted{2}, [](State& state) { state.itemCount = 2; });
    EXPECT_EQ(Feature::countText(store.state()), "2 recordings can be recognised.");
}

TEST_F(RecognitionCatalogFeatureTest, AFailedAdditionSaysWhyAndAnUnreadableCatalogueShowsNoCount) {
    // Both fakes throw: the addition gives its message, and the recount after it replaces the
    // starting 3 with none.
    unreadable = true;
    platform::TestStore<Feature> store(State{.itemCount = 3}, feature());
    store.send(Feature::AddFolderChosen{"/full/disk"}, [](State& state) { state.isAdding = true; });
    store.receive(Feature::AddFailed{"The catalogue cannot be written: disk full"}, [](State& state) {
        state.isAdding = false;
        state.error = "The catalogue cannot be written: disk full";
    });
    store.receive(Feature::Counted{std::nullopt}, [](State& state) { state.itemCount.reset(); });
    EXPECT_EQ(Feature::countText(store.state()), "");
}

} // namespace
} // namespace orvell
