/*
 * Records from one sound server source through a PulseAudio stream on a connection of its own.
 * Opening looks up the source, derives the sample format, connects the stream and waits until it
 * is ready, all under the connection's lock. From then on the read callback runs on the event
 * thread and passes the fragments to the handler. The callbacks point at the heap-allocated
 * Stream, which therefore has to stay in place until they are cleared.
 */
#include "platform/audio/PulseAudioCapture.h"

#include "platform/audio/CaptureUnavailableError.h"
#include "platform/audio/PulseAudioConnection.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <optional>
#include <string>
#include <utility>

namespace platform {

namespace {

// Filled on the event thread while open waits; sampleSpec stays empty when the server has no
// source with that index.
struct SourceLookup {
    PulseAudioConnection* connection = nullptr;
    std::optional<pa_sample_spec> sampleSpec;
    std::optional<pa_channel_map> channelMap;
    std::string name;
};

// Called for the source and once more with a nonzero isLast at the end or on an error, when info
// must not be read. The name is copied because info is valid only during the call.
void collectSource(pa_context*, const pa_source_info* info, int isLast, void* userData) {
    auto& lookup = *static_cast<SourceLookup*>(userData);
    if (isLast == 0 && info != nullptr) {
        lookup.sampleSpec = info->sample_spec;
        lookup.channelMap = info->channel_map;
        lookup.name = info->name != nullptr ? info->name : "";
    }
    lookup.connection->signal();
}

// Accepts both byte orders because open requests the machine's own order and the server converts;
// other formats, such as 24-bit, are requested as float.
bool isNativeInt16(pa_sample_format_t format) {
    return format == PA_SAMPLE_S16LE || format == PA_SAMPLE_S16BE;
}

} // namespace

struct PulseAudioCapture::Stream {
    PulseAudioConnection* connection = nullptr;
    pa_stream* stream = nullptr;
    AudioFormat format;
    AudioBufferHandler handler;
    std::int64_t nextFrame = 0;

    static void stateChanged(pa_stream*, void* userData) {
        static_cast<Stream*>(userData)->connection->signal();
    }

    static void readable(pa_stream* stream, std::size_t, void* userData) {
        auto& self = *static_cast<Stream*>(userData);
        const void* data = nullptr;
        std::size_t size = 0;
        // A successful peek with size 0 means the buffer is empty and must not be followed by a
        // drop; a hole has a positive size and does need one.
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &size) == 0 && size > 0) {
            const auto frameSize = self.format.bytesPerFrame();
            const auto frames = static_cast<std::int64_t>(size / frameSize);
            // A hole has no data but still takes its time, so the next buffer's time shows the gap.
            if (data != nullptr) {
                const PcmBufferView view{self.format, {static_cast<const std::byte*>(data), size}};
                self.handler(view, AudioTime{self.nextFrame, self.format.sampleRate});
            }
            // With fragments of 4410 frames, a hole after the first puts the next buffer at 8820
            // instead of 4410.
            self.nextFrame += frames;
            // Frees the fragment, so the handler must be done with the view by now; without the
            // drop, peek would return the same data again.
            pa_stream_drop(stream);
        }
    }
};

std::unique_ptr<PulseAudioCapture> PulseAudioCapture::open(std::uint32_t deviceID,
                                                           AudioBufferHandler handler) {
    auto connection = std::make_unique<PulseAudioConnection>();
    auto stream = std::make_unique<Stream>();
    stream->connection = connection.get();
    stream->handler = std::move(handler);

    // Declared after the connection, so that when an exception leaves this function the lock is
    // released before the connection's destructor stops the event thread.
    PulseAudioConnection::Lock lock(*connection);
    SourceLookup lookup;
    lookup.connection = connection.get();
    connection->await(
        pa_context_get_source_info_by_index(connection->context(), deviceID, collectSource, &lookup));
    if (!lookup.sampleSpec || lookup.sampleSpec->rate == 0 || lookup.sampleSpec->channels == 0)
        throw CaptureUnavailableError("No input device with index " + std::to_string(deviceID));

    pa_sample_spec sampleSpec = *lookup.sampleSpec;
    sampleSpec.format = isNativeInt16(sampleSpec.format) ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
    stream->format = AudioFormat{
        .sampleRate = static_cast<double>(sampleSpec.rate),
        .channelCount = sampleSpec.channels,
        .sampleFormat = sampleSpec.format == PA_SAMPLE_S16NE ? SampleFormat::int16 : SampleFormat::float32};
    stream->stream =
        pa_stream_new(connection->context(), "Recognition capture", &sampleSpec, &*lookup.channelMap);
    if (stream->stream == nullptr)
        throw CaptureUnavailableError("Could not create a recording stream: " + connection->lastError());

    // Clears the callbacks before disconnecting, since the Stream they point at is freed when the
    // exception leaves open. The reason is built before the call, so lastError is read before the
    // disconnect.
    auto fail = [&](const std::string& reason) {
        pa_stream_set_state_callback(stream->stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream->stream, nullptr, nullptr);
        pa_stream_disconnect(stream->stream);
        pa_stream_unref(stream->stream);
        return CaptureUnavailableError(reason);
    };

    pa_stream_set_state_callback(stream->stream, Stream::stateChanged, stream.get());
    pa_stream_set_read_callback(stream->stream, Stream::readable, stream.get());
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // Asks for fragments of 100 ms: at 44100 Hz in 16-bit mono that is 4410 frames or 8820 bytes.
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(100'000, &sampleSpec));
    // Without PA_STREAM_DONT_MOVE the server could move the recording to another source, whose
    // format and identity would no longer be those looked up here.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream->stream, lookup.name.c_str(), &attributes, flags) < 0)
        throw fail("Could not record from input device " + lookup.name + ": " + connection->lastError());
    while (pa_stream_get_state(stream->stream) == PA_STREAM_CREATING)
        connection->wait();
    if (pa_stream_get_state(stream->stream) != PA_STREAM_READY)
        throw fail("Could not record from input device " + lookup.name + ": " + connection->lastError());

    // Moves only the pointers, so the addresses held by the callbacks stay valid.
    return std::make_unique<PulseAudioCapture>(Token{}, std::move(connection), std::move(stream));
}

PulseAudioCapture::PulseAudioCapture(Token, std::unique_ptr<PulseAudioConnection> connection,
                                     std::unique_ptr<Stream> stream)
    : connection_(std::move(connection)), stream_(std::move(stream)), format_(stream_->format) {}

// Holding the lock keeps callbacks from running while they are detached; the lock is released
// before the members are destroyed, and the connection goes last.
PulseAudioCapture::~PulseAudioCapture() {
    PulseAudioConnection::Lock lock(*connection_);
    pa_stream_set_state_callback(stream_->stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream_->stream, nullptr, nullptr);
    pa_stream_disconnect(stream_->stream);
    pa_stream_unref(stream_->stream);
}

} // namespace platform
