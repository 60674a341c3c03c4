/*
 * Runs a pane that connects one channel instance to an account by a pasted token. reduce changes
 * the state and starts keychain or service work as effects; each effect answers with an action
 * that names its instance, and answers for an instance no longer shown are dropped. The effects
 * share one cancel ID, so Show can stop whatever runs for the previous instance or server. A token
 * reaches the keychain only after the service has checked it. verify goes round the store and
 * reports by throwing.
 */
#include "core/features/channelpanes/TokenPaneFeature.h"

#include "core/channels/framework/ChannelKeychain.h"
#include "core/features/channelpanes/PublishingPassClient.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/l10n/Localized.h"
#include "plintha/diagnosing/Log.h"
#include "plintha/strings/StringExtensions.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace orvell {

using Feature = TokenPaneFeature;
using Effect = platform::Effect<Feature::Action>;
using Send = platform::Send<Feature::Action>;

namespace {

constexpr std::string_view category = "TokenPaneFeature";
// Names of the keychain items. Save writes under them and the load, the test and verify read them
// back, so a changed name would leave accounts already stored unfound.
const std::string tokenKey = "userToken";
const std::string usernameKey = "username";
const std::string didKey = "did";

bool hasControlCharacter(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        // Plain char may be signed: the UTF-8 byte 0xC3 would then be -61, below 0x20, and an
        // ordinary accented letter would count as a control character.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string controlCharacterText() {
    return platform::localized("channel.configuration.token.controlCharacter",
                               "The token contains a line break or another control character. Paste it "
                               "again without them.",
                               "Shown beside a channel's save button when the pasted token or key holds a "
                               "line break or another invisible control character.");
}

// True only when the service has a missingAddress, so callers may use service.missingAddress
// without a further check. A blank "baseURL" counts the same as none.
bool lacksAddress(const TokenPaneService& service, const ChannelInstance& instance) {
    if (!service.missingAddress) return false;
    const auto found = instance.config.find("baseURL");
    return found == instance.config.end() || plintha::isBlank(found->second);
}

// What a check of the instance goes to: its server's addresses.
std::pair<std::string, std::string> serverOf(const ChannelInstance& instance) {
    // An absent key reads as empty text, so a missing address and an empty one compare as the same
    // server. The comparison is by exact text: adding a trailing slash already counts as another
    // server.
    const auto value = [&instance](const char* key) {
        const auto found = instance.config.find(key);
        return found == instance.config.end() ? std::string() : found->second;
    };
    return {value("baseURL"), value("xrpcBaseURL")};
}

// Puts an effect under the ID that Show cancels; work started without it would go on after the
// pane has moved to another instance.
Effect instanceWork(Effect effect) {
    return std::move(effect).cancellable(Feature::CancelID::instanceWork);
}

Effect loadStoredAccount(ChannelInstanceID instanceID) {
    return instanceWork(Effect::run([instanceID](Send send, std::stop_token) {
        std::optional<std::string> username;
        try {
            const ChannelKeychain keychain(instanceID);
            // The name is read only beside a token, so a username left without one does not show
            // as a connected account.
            if (keychain.string(tokenKey)) username = keychain.string(usernameKey);
        } catch (const std::exception& error) {
            // A failed read is logged rather than shown; the action below still goes out and
            // leaves the pane without a stored name.
            plintha::logError(category, error,
                              "[" + instanceID.rawValue + "] Cannot read the stored account");
        }
        send(Feature::StoredAccountLoaded{instanceID, std::move(username)});
    }));
}

// Checks the token first and writes afterwards, so a refused token leaves the stored account as it
// was. The service and the instance are copied into the effect, which works on them apart from the
// state.
Effect save(const TokenPaneService& service, ChannelInstance instance, std::string token) {
    return instanceWork(Effect::run([service, instance = std::move(instance),
                                     token = std::move(token)](Send send, std::stop_token stop) {
        const auto& instanceID = instance.instanceID;
        try {
            const auto account = service.check(token, instance, stop);
            // The pane moved on to another instance while the check ran: store nothing.
            if (stop.stop_requested()) return;
            const ChannelKeychain keychain(instanceID);
            keychain.set(token, tokenKey);
            keychain.set(account.username, usernameKey);
            if (service.keepsDID) {
                if (account.did) {
                    keychain.set(*account.did, didKey);
                } else {
                    // The new account has no identifier, and one left from the previous account
                    // would be paired with the new token. Reading it back turns a deletion that
                    // had no effect into a failure the user sees.
                    keychain.deleteItem(didKey);
                    if (keychain.string(didKey)) {
                        throw std::runtime_error(platform::localized(
                            "channel.configuration.token.staleDID",
                            "The identifier of the previous account could not be removed from the keyring.",
                            "Shown beside a channel's save button when a new token was checked but the "
                            "previous account's identifier stays stored."));
                    }
                }
            }
            send(Feature::Saved{instanceID, account.username});
        } catch (const platform::CancellationError&) {
            // Passed on, so a cancelled save sends neither Saved nor Failed.
            throw;
        } catch (const std::exception& error) {
            send(Feature::Failed{instanceID, error.what()});
        }
    }));
}

Effect test(const TokenPaneService& service, const std::shared_ptr<platform::Clock>& clock,
            ChannelInstance instance) {
    // Fixed when the effect is built, so the time the check takes counts towards the minimum. With
    // a minimum of 2 seconds, a check of 0.5 seconds would leave 1.5 to wait.
    const auto deadline = clock->now() + Feature::minimumTestDuration;
    return instanceWork(Effect::run(
        [service, clock, deadline, instance = std::move(instance)](Send send, std::stop_token stop) {
            const auto& instanceID = instance.instanceID;
            try {
                // The test uses the stored token, not the text in the field, which may not have
                // been saved yet.
                const auto token = ChannelKeychain(instanceID).string(tokenKey);
                if (!token) {
                    // Has an action of its own because the pane then drops the account name
                    // instead of showing an error.
                    send(Feature::TokenMissing{instanceID});
                    return;
                }
                if (lacksAddress(service, instance)) {
                    send(Feature::Failed{instanceID, service.missingAddress->beforeTest});
                    return;
                }
                service.check(*token, instance, stop);
            } catch (const platform::CancellationError&) {
                throw;
            } catch (const std::exception& error) {
                send(Feature::Failed{instanceID, error.what()});
                // Without this return a failed check would go on to report TestSucceeded. Failures
                // are also sent at once, without waiting for the deadline.
                return;
            }
            // Stands outside the try block, so an exception from the wait ends the effect and is
            // not shown as a failed test.
            clock->sleepUntil(deadline, stop);
            send(Feature::TestSucceeded{instanceID});
        }));
}

// A keychain that cannot delete the items leaves the account connected, and the pane says so.
Effect disconnect(ChannelInstanceID instanceID) {
    return instanceWork(Effect::run([instanceID](Send send, std::stop_token) {
        try {
            ChannelKeychain(instanceID).deleteAll();
            // Sent only once deleteAll has returned; until then the state keeps the account name.
            send(Feature::Disconnected{instanceID});
        } catch (const std::exception& error) {
            send(Feature::Failed{instanceID, error.what()});
        }
    }));
}

// Tells whether an answer still concerns the pane. With no instance set it is false, so callers
// may use state.instance after a true result.
bool isFor(const Feature::State& state, const ChannelInstanceID& instanceID) {
    return state.instance && state.instance->instanceID == instanceID;
}

} // namespace

// Gives nothing for blank text. canSave and the save step both go through here, so what enables
// the button is the same text that gets stored.
std::optional<std::string> TokenPaneFeature::trimmedToken(const std::string& text) {
    if (plintha::isBlank(text)) return std::nullopt;
    return plintha::trimmedBlanks(text);
}

// Expects the trimmed token. It looks only for control characters; whether the token is valid is
// for the service to say.
std::optional<std::string> TokenPaneFeature::refusal(const std::string& token) {
    if (hasControlCharacter(token)) return controlCharacterText();
    return std::nullopt;
}

// Takes the same steps as a test, but throws its failures to the caller and then has the pending
// listens tried. The order matters: the pass starts only when the token, the address and the check
// have all gone through. It blocks until the pass has ended, so call it off the main queue.
void TokenPaneFeature::verify(const TokenPaneService& service, const ChannelInstance& instance,
                              std::stop_token stop) {
    const auto token = ChannelKeychain(instance.instanceID).string(tokenKey);
    // std::rethrow_exception needs a non-null pointer, so notAuthenticated must return a real
    // exception; the same holds for verifyError below.
    if (!token) std::rethrow_exception(service.notAuthenticated());
    if (lacksAddress(service, instance)) std::rethrow_exception(service.missingAddress->verifyError());
    service.check(*token, instance, stop);
    platform::dependency<PublishingPassClientKey>().processInstance(instance.instanceID);
}

bool TokenPaneFeature::State::canSave() const {
    // Only a running save sets ValidationRunning; a test is tracked in isTesting and does not hold
    // back this button.
    return trimmedToken(tokenInput).has_value() && !std::holds_alternative<ValidationRunning>(validation);
}

Effect TokenPaneFeature::reduce(State& state, const Action& action) {
    return std::visit(
        [&](const auto& step) -> Effect {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, Show>) {
                // Both comparisons need the old instance, so they come before the assignment.
                // sameInstance also guards the dereference in the next line.
                const bool sameInstance = isFor(state, step.instance.instanceID);
                const bool sameServer = sameInstance && serverOf(*state.instance) == serverOf(step.instance);
                state.instance = step.instance;
                // A change that leaves both addresses alone, such as another setting of the
                // instance, keeps the typed text, the last result and any running work.
                if (sameServer) return Effect::none();
                // The cancelled test will send no answer, so nothing else would reset this flag,
                // and TestTapped ignores presses while it is set.
                state.isTesting = false;
                if (sameInstance) {
                    // A result or a check of the previous address says nothing about the new one;
                    // the account shown is read again, as a save it cut short may have stored it.
                    state.validation = ValidationIdle{};
                    // The cancel comes ahead of the load because both use the same ID; in the
                    // other order it would stop the new load. The typed token stays, as the
                    // instance is the same.
                    return Effect::merge(Effect::cancel(CancelID::instanceWork),
                                         loadStoredAccount(step.instance.instanceID));
                }
                // Text typed for the previous instance must not be saved to this one, and its
                // account name must not show here while the load runs.
                state.tokenInput.clear();
                state.validation = ValidationIdle{};
                state.storedUsername.reset();
                return Effect::merge(Effect::cancel(CancelID::instanceWork),
                                     loadStoredAccount(step.instance.instanceID));
            } else if constexpr (std::is_same_v<Step, Appeared>) {
                if (!state.instance) return Effect::none();
                // Only reads the account again; the typed text and the last result stay.
                return loadStoredAccount(state.instance->instanceID);
            } else if constexpr (std::is_same_v<Step, TokenChanged>) {
                state.tokenInput = step.text;
                // The refusal of the previous text goes with it.
                if (std::holds_alternative<ValidationFailed>(state.validation))
                    state.validation = ValidationIdle{};
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, SaveTapped>) {
                // canSave is asked again here, as the action can arrive while a save runs. It also
                // guarantees that trimmedToken has a value in the next line.
                if (!state.instance || !state.canSave()) return Effect::none();
                auto token = *trimmedToken(state.tokenInput);
                // Faults that can be seen locally are answered straight from the reducer, with no
                // effect and no running state.
                if (auto message = refusal(token)) {
                    state.validation = ValidationFailed{std::move(*message)};
                    return Effect::none();
                }
                if (lacksAddress(service, *state.instance)) {
                    state.validation = ValidationFailed{service.missingAddress->beforeSave};
                    return Effect::none();
                }
                // Set before the effect starts, so a second press finds canSave false until Saved
                // or Failed arrives.
                state.validation = ValidationRunning{};
                return save(service, *state.instance, std::move(token));
            } else if constexpr (std::is_same_v<Step, TestTapped>) {
                if (!state.instance || state.isTesting) return Effect::none();
                // Clears the result of an earlier check, so it is not taken for the outcome of
                // this test.
                state.validation = ValidationIdle{};
                state.isTesting = true;
                return test(service, clock, *state.instance);
            } else if constexpr (std::is_same_v<Step, DisconnectTapped>) {
                if (!state.instance) return Effect::none();
                return disconnect(state.instance->instanceID);
            } else if constexpr (std::is_same_v<Step, StoredAccountLoaded>) {
                // An empty username is assigned too, which is how a keychain without a token
                // clears the name shown.
                if (isFor(state, step.instanceID)) state.storedUsername = step.username;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, Saved>) {
                if (!isFor(state, step.instanceID)) return Effect::none();
                state.storedUsername = step.username;
                // The token is in the keychain by now, so the state need not keep it; an empty
                // field also makes canSave false until something new is typed.
                state.tokenInput.clear();
                state.validation = ValidationIdle{};
                // Called after the state has been updated, and for a disconnect as well as for a
                // save.
                authCompleted();
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, Disconnected>) {
                if (!isFor(state, step.instanceID)) return Effect::none();
                state.storedUsername.reset();
                state.validation = ValidationIdle{};
                authCompleted();
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, TestSucceeded>) {
                if (!isFor(state, step.instanceID)) return Effect::none();
                state.validation = ValidationSucceeded{};
                state.isTesting = false;
                return Effect::none();
            } else if constexpr (std::is_same_v<Step, TokenMissing>) {
                if (!isFor(state, step.instanceID)) return Effect::none();
                // The keychain holds no token, so the name shown was out of date; the user sees no
                // account instead of a failure message.
                state.storedUsername.reset();
                state.isTesting = false;
                return Effect::none();
            } else {
                // Makes an action added to the variant without its own branch a compile error,
                // instead of letting it be handled as Failed.
                static_assert(std::is_same_v<Step, Failed>);
                if (!isFor(state, step.instanceID)) return Effect::none();
                // Save, test and disconnect all fail through this action, so it ends the running
                // save state as well as isTesting. The stored name stays, since a failure does not
                // show that the account is gone.
                state.validation = ValidationFailed{step.message};
                state.isTesting = false;
                return Effect::none();
            }
        },
        action);
}

// Gives the token's length in place of its text, so a description can be printed without revealing
// it: "abc" appears as "token length=3". The count is in bytes, not characters.
std::string describe(const TokenPaneFeature::State& state) {
    std::string validation = std::visit(
        [](const auto& value) -> std::string {
            using Value = std::decay_t<decltype(value)>;
            // Each alternative compiles to its own return; the last line is left for
            // ValidationSucceeded.
            if constexpr (std::is_same_v<Value, ValidationFailed>) return "failed(" + value.message + ")";
            if constexpr (std::is_same_v<Value, ValidationIdle>) return "idle";
            if constexpr (std::is_same_v<Value, ValidationRunning>) return "validating";
            return "testSucceeded";
        },
        state.validation);
    return "instance=" + (state.instance ? state.instance->instanceID.rawValue : "none") +
           " token length=" + std::to_string(state.tokenInput.size()) + " validation=" + validation +
           " storedUsername=" + state.storedUsername.value_or("none") + (state.isTesting ? " testing" : "");
}

// Typed text may be a token, so here too only its length is given.
std::string describe(const TokenPaneFeature::TokenChanged& action) {
    return "TokenChanged(length " + std::to_string(action.text.size()) + ")";
}

// Names the instance by its ID alone and leaves its configuration out.
std::string describe(const TokenPaneFeature::Show& action) {
    return "Show(" + action.instance.instanceID.rawValue + ")";
}

} // namespace orvell
