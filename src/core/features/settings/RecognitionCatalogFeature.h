#pragma once

#include "core/recognition/RecognitionCatalogClient.h"
#include "platform/dependencies/DependencyValues.h"
#include "platform/store/Effect.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace orvell {

// The Settings window's "Recognition catalogue" section: how many recordings recognition can find,
// and adding a music folder to them with progress and a summary, as the catalogue tool does.
struct RecognitionCatalogFeature {
    struct State {
        // None until counted, or when the catalogue cannot be read.
        std::optional<std::int64_t> itemCount{};
        bool isAdding = false;
        std::size_t done = 0;
        std::size_t total = 0;
        // What the last addition did, or why it failed.
        std::optional<std::string> summary{};
        std::optional<std::string> error{};
        friend bool operator==(const State&, const State&) = default;
    };

    struct OnAppear {
        friend bool operator==(const OnAppear&, const OnAppear&) = default;
    };
    struct Counted {
        std::optional<std::int64_t> itemCount;
        friend bool operator==(const Counted&, const Counted&) = default;
    };
    struct AddFolderChosen {
        std::filesystem::path folder;
        friend bool operator==(const AddFolderChosen&, const AddFolderChosen&) = default;
    };
    struct Progressed {
        std::size_t done = 0;
        std::size_t total = 0;
        friend bool operator==(const Progressed&, const Progressed&) = default;
    };
    struct Added {
        RecognitionCatalogClient::AddedFolder result;
        friend bool operator==(const Added&, const Added&) = default;
    };
    struct AddFailed {
        std::string message;
        friend bool operator==(const AddFailed&, const AddFailed&) = default;
    };
    using Action = std::variant<OnAppear, Counted, AddFolderChosen, Progressed, Added, AddFailed>;

    RecognitionCatalogClient catalog = platform::dependency<RecognitionCatalogClientKey>();

    platform::Effect<Action> reduce(State& state, const Action& action);

    // "N recordings", or that the catalogue is empty and recognition will find nothing yet.
    static std::string countText(const State& state);
};

} // namespace orvell
