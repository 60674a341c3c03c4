/*
 * Owns a PulseAudio context and the threaded main loop that serves it. The constructor returns
 * only once the context is ready and otherwise tears everything down and throws. Callers take the
 * lock, start an operation and wait; waiting gives up the lock so that the event thread can run
 * the callback, whose signal wakes them again.
 */
#include "platform/audio/PulseAudioConnection.h"

#include "platform/audio/CaptureUnavailableError.h"

#include <pulse/error.h>

namespace platform {

namespace {

// True once the connection attempt has ended, whether in success, failure or termination.
bool isFinal(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

} // namespace

PulseAudioConnection::PulseAudioConnection() {
    mainLoop_ = pa_threaded_mainloop_new();
    if (mainLoop_ == nullptr) throw CaptureUnavailableError("Could not create the sound server event loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainLoop_), "Orvell");
    if (context_ == nullptr) {
        pa_threaded_mainloop_free(mainLoop_);
        throw CaptureUnavailableError("Could not create a sound server context");
    }
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { static_cast<PulseAudioConnection*>(self)->signal(); }, this);

    std::string failure;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failure = "Could not connect to the sound server: " + lastError();
    } else if (pa_threaded_mainloop_start(mainLoop_) < 0) {
        failure = "Could not start the sound server event loop";
    } else {
        Lock lock(*this);
        // Rechecks the state after each wake, because the callback signals intermediate states as
        // well.
        while (!isFinal(pa_context_get_state(context_)))
            wait();
        if (pa_context_get_state(context_) != PA_CONTEXT_READY)
            failure = "Could not connect to the sound server: " + lastError();
    }
    if (!failure.empty()) {
        // The lock's scope has ended by now, as the loop must not be stopped while this thread
        // holds it.
        pa_threaded_mainloop_stop(mainLoop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(mainLoop_);
        throw CaptureUnavailableError(failure);
    }
}

PulseAudioConnection::~PulseAudioConnection() {
    {
        Lock lock(*this);
        // Cleared first, so that the disconnect's own state change does not call back into an
        // object being destroyed.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
    }
    pa_threaded_mainloop_stop(mainLoop_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(mainLoop_);
}

PulseAudioConnection::Lock::Lock(PulseAudioConnection& connection) : mainLoop_(connection.mainLoop_) {
    pa_threaded_mainloop_lock(mainLoop_);
}

PulseAudioConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(mainLoop_);
}

bool PulseAudioConnection::await(pa_operation* operation) {
    if (operation == nullptr) return false;
    // Also watches the context, since an operation on a broken connection might never finish.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           pa_context_get_state(context_) == PA_CONTEXT_READY)
        wait();
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

void PulseAudioConnection::wait() {
    pa_threaded_mainloop_wait(mainLoop_);
}

void PulseAudioConnection::signal() {
    pa_threaded_mainloop_signal(mainLoop_, 0);
}

std::string PulseAudioConnection::lastError() const {
    return pa_strerror(pa_context_errno(context_));
}

} // namespace platform
