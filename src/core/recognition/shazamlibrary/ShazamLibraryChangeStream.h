#pragma once

#include "core/persistence/AsyncStream.h"
#include "platform/concurrency/Clock.h"

#include <filesystem>
#include <functional>
#include <variant>
#include <vector>

namespace orvell {

// Each element says that the watched files may have changed.
using ShazamLibraryChanges = AsyncStream<std::monostate>;

// Watches `files` (all in one folder) and that folder from the moment it is called: writes to a
// file, and files appearing or being replaced in the folder, give one element per burst,
// `debounce` after the burst's last event on the clock dependency. A file that is replaced or
// appears later is watched from then on. The watching runs on a thread of its own and ends, with
// every descriptor closed, when the consumer finishes the stream or lets it go; an element that
// was still waiting for its debounce is then dropped.
//
// `initialArmAcknowledgement` is called once before this returns when a file could be watched;
// `replacementArmAcknowledgement` on the watching thread whenever a file is watched again after
// being replaced. When neither a file nor the folder can be watched, a warning is logged and the
// stream is finished at once.
ShazamLibraryChanges makeChangeStream(std::vector<std::filesystem::path> files,
                                      platform::Clock::Duration debounce,
                                      std::function<void()> initialArmAcknowledgement = {},
                                      std::function<void()> replacementArmAcknowledgement = {});

} // namespace orvell
