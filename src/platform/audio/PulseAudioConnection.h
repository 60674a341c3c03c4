#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <string>

namespace platform {

// A client connection to the sound server (PulseAudio, or PipeWire through its PulseAudio
// service) with its own event thread. The server is the one PULSE_SERVER names, else the user's;
// none is ever spawned. Everything that touches the context runs under `Lock`.
class PulseAudioConnection {
public:
    // Throws CaptureUnavailableError when the server cannot be reached.
    PulseAudioConnection();
    ~PulseAudioConnection();

    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;

    class Lock {
    public:
        explicit Lock(PulseAudioConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* mainLoop_;
    };

    pa_context* context() const { return context_; }
    pa_threaded_mainloop* mainLoop() const { return mainLoop_; }

    // Under the lock: waits until `operation` is done (its callback must signal the main loop) and
    // releases it. Returns false when the connection broke meanwhile.
    bool await(pa_operation* operation);

    // Under the lock: blocks until a callback signals the main loop.
    void wait();
    // From a callback: wakes the waiter.
    void signal();

    std::string lastError() const;

private:
    pa_threaded_mainloop* mainLoop_ = nullptr;
    pa_context* context_ = nullptr;
};

} // namespace platform
