/*
 * Decodes audio through FFmpeg in three stages: the container gives packets, the codec turns them
 * into frames, and the converter makes interleaved floats of those. Construction opens the file
 * and refuses implausible headers before any decoding. Each read() then alternates receiveFrame()
 * and convertFrame(), which share one reused frame and one sample buffer, and returns a view into
 * that buffer. `flushing` records that the packets have run out, `finished` that the last frame
 * has been delivered.
 */
#include "platform/audiofile/AudioFileDecoder.h"

#include "platform/audiofile/AudioFileError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// What recorded audio uses; outside this a header is damaged or hostile.
constexpr int lowestSampleRate = 8'000;
constexpr int highestSampleRate = 768'000;
constexpr int mostChannels = 64;

std::string errorText(int error) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(error, text.data(), text.size());
    return text.data();
}

[[noreturn]] void fail(AudioFileErrorCode code, std::string reason) {
    throw AudioFileError(code, std::move(reason));
}

// FFmpeg's closing functions take the address of a pointer and null it. Here, as in the similar
// deleters below, that is the by-value parameter, which is why it cannot be const.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Runs ahead of FFmpeg so that a missing path or a directory is reported as unreadable with the
// system's own wording. The error_code overload keeps status() from throwing a filesystem_error
// instead.
void checkIsFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    const auto message = [](int code) { return std::error_code(code, std::generic_category()).message(); };
    if (!std::filesystem::exists(status)) fail(AudioFileErrorCode::unreadable, message(ENOENT));
    if (std::filesystem::is_directory(status)) fail(AudioFileErrorCode::unreadable, message(EISDIR));
}

} // namespace

// Members are destroyed in reverse order, so the converter and codec go before the container.
// `converterLayout` is a plain struct without an owner, hence the explicit destructor.
struct AudioFileDecoder::State {
    std::unique_ptr<AVFormatContext, FormatCloser> container;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<SwrContext, ResamplerFreer> converter;
    std::unique_ptr<AVFrame, FrameFreer> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFreer> packet{av_packet_alloc()};
    int streamIndex = -1;
    // Set when the container has no more packets; from then on receiveFrame() just drains the
    // codec.
    bool flushing = false;
    bool finished = false;
    AudioFormat format;
    std::vector<float> samples;
    // Counts one per channel group, not per float: 1024 stereo frames are 2048 floats and add
    // 1024.
    std::int64_t framesRead = 0;
    // The layout `converter` was built for, kept as a copy because the frame's own is released
    // after each conversion.
    AVChannelLayout converterLayout{};

    ~State() { av_channel_layout_uninit(&converterLayout); }

    void open(const std::filesystem::path& file);
    bool receiveFrame();
    void convertFrame();
};

void AudioFileDecoder::State::open(const std::filesystem::path& file) {
    // The log level is global to the process, so it is set once even when several threads open
    // files.
    static std::once_flag quiet;
    // The decoder's own warnings about damaged packets would garble the tool's output.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    checkIsFile(file);

    // Null asks FFmpeg to allocate the context. On failure FFmpeg frees it itself, so `container`
    // takes ownership after success.
    AVFormatContext* opened = nullptr;
    // Permission and I/O errors concern access to the file; other failures, such as an
    // unrecognised format, concern its content.
    if (const int error = avformat_open_input(&opened, file.c_str(), nullptr, nullptr); error < 0)
        fail(error == AVERROR(EACCES) || error == AVERROR(EIO) ? AudioFileErrorCode::unreadable
                                                               : AudioFileErrorCode::undecodable,
             errorText(error));
    container.reset(opened);
    if (const int error = avformat_find_stream_info(container.get(), nullptr); error < 0)
        fail(AudioFileErrorCode::undecodable, errorText(error));

    const AVCodec* decoder = nullptr;
    // The two -1 values express no wish for a particular or related stream, so FFmpeg picks the
    // best audio stream and its decoder.
    streamIndex = av_find_best_stream(container.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr) fail(AudioFileErrorCode::undecodable, "it holds no audio");
    const auto* parameters = container->streams[streamIndex]->codecpar;
    if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0)
        fail(AudioFileErrorCode::undecodable, "it declares no sample rate or no channels");
    // Both limits are inclusive: 8000 Hz passes and 7999 Hz is refused.
    if (parameters->sample_rate < lowestSampleRate || parameters->sample_rate > highestSampleRate)
        fail(AudioFileErrorCode::undecodable,
             "it declares a sample rate of " + std::to_string(parameters->sample_rate) + " Hz, outside the " +
                 std::to_string(lowestSampleRate) + "–" + std::to_string(highestSampleRate) + " Hz of audio");
    if (parameters->ch_layout.nb_channels > mostChannels)
        fail(AudioFileErrorCode::undecodable,
             "it declares " + std::to_string(parameters->ch_layout.nb_channels) +
                 " channels, more than the " + std::to_string(mostChannels) + " of audio");

    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0)
        fail(AudioFileErrorCode::undecodable, "its codec cannot be set up");
    // Files are decoded side by side; one thread per file keeps every core busy without oversubscribing.
    codec->thread_count = 1;
    if (const int error = avcodec_open2(codec.get(), decoder, nullptr); error < 0)
        fail(AudioFileErrorCode::undecodable, errorText(error));
    // Taken from the opened codec rather than from the container's parameters. Callers may rely on
    // it from here on, so convertFrame() compares against it when it builds a converter.
    format = {static_cast<double>(codec->sample_rate),
              static_cast<std::uint32_t>(codec->ch_layout.nb_channels), SampleFormat::float32};
}

// Leaves the next decoded frame in `frame`, or returns false at the end. The codec is asked before
// it is fed, because one packet may yield several frames or none.
bool AudioFileDecoder::State::receiveFrame() {
    while (true) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) return true;
        if (received == AVERROR_EOF) return false;
        // Anything else is EAGAIN or a damaged frame, which is skipped: both want the next packet.
        if (flushing) return false;
        const int read = av_read_frame(container.get(), packet.get());
        if (read == AVERROR_EOF) {
            flushing = true;
            // A null packet starts draining: the codec may still hold delayed frames, which the
            // next rounds collect until it reports the end.
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        // A read error partway ends decoding with an exception, unlike a damaged packet.
        if (read < 0) fail(AudioFileErrorCode::unreadable, errorText(read));
        if (packet->stream_index == streamIndex) {
            // An invalid packet is skipped; the decoder resynchronises on the next one.
            avcodec_send_packet(codec.get(), packet.get());
        }
        // Packets of other streams hold references too, so the release stands outside the
        // condition.
        av_packet_unref(packet.get());
    }
}

// Changes the sample format and interleaves planar channels; rate and layout are the same on both
// sides, so nothing is resampled or mixed.
void AudioFileDecoder::State::convertFrame() {
    // A stream may change its layout midway (chained Ogg); the converter follows the frame.
    const bool sameLayout = converter && av_channel_layout_compare(&frame->ch_layout, &converterLayout) == 0;
    if (!converter || !sameLayout) {
        // A new layout is accepted if it still fits `format`, which the caller may already have
        // used. Another arrangement of two channels passes; going from two to one throws.
        if (frame->ch_layout.nb_channels != static_cast<int>(format.channelCount) ||
            frame->sample_rate != static_cast<int>(format.sampleRate))
            fail(AudioFileErrorCode::undecodable, "its format changes within the stream");
        SwrContext* created = nullptr;
        if (swr_alloc_set_opts2(&created, &frame->ch_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(created) < 0) {
            swr_free(&created);
            fail(AudioFileErrorCode::undecodable, "its samples cannot be converted");
        }
        converter.reset(created);
        av_channel_layout_uninit(&converterLayout);
        av_channel_layout_copy(&converterLayout, &frame->ch_layout);
    }
    // Sized for the whole frame first, for example 1024 × 2 = 2048 floats, then cut to what the
    // converter really delivered.
    samples.resize(static_cast<std::size_t>(frame->nb_samples) * format.channelCount);
    auto* output = reinterpret_cast<std::uint8_t*>(samples.data());
    // `extended_data` is needed because `data` holds just eight plane pointers and planar audio
    // may have more channels than that. The output is interleaved, so one pointer suffices there.
    const int converted =
        swr_convert(converter.get(), &output, frame->nb_samples,
                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) fail(AudioFileErrorCode::undecodable, errorText(converted));
    samples.resize(static_cast<std::size_t>(converted) * format.channelCount);
    // Float sources can store NaN or infinity. One such value rejects the file, before the block
    // is counted or returned.
    if (!std::ranges::all_of(samples, [](float sample) { return std::isfinite(sample); }))
        fail(AudioFileErrorCode::undecodable, "it holds samples that are not finite numbers");
    framesRead += converted;
}

AudioFileDecoder::AudioFileDecoder(const std::filesystem::path& file) : state_(std::make_unique<State>()) {
    state_->open(file);
}

AudioFileDecoder::~AudioFileDecoder() = default;
// Moving leaves the source without a state, so it may then be destroyed or assigned to, but not
// read.
AudioFileDecoder::AudioFileDecoder(AudioFileDecoder&&) noexcept = default;
AudioFileDecoder& AudioFileDecoder::operator=(AudioFileDecoder&&) noexcept = default;

AudioFormat AudioFileDecoder::format() const {
    return state_->format;
}

// The view points into `samples`, which the next call overwrites. Once `finished` is set, further
// calls return an empty view without touching the codec.
PcmBufferView AudioFileDecoder::read() {
    auto& state = *state_;
    while (!state.finished) {
        if (!state.receiveFrame()) {
            state.finished = true;
            break;
        }
        state.convertFrame();
        av_frame_unref(state.frame.get());
        // A frame that converts to nothing is passed over, because an empty view would tell the
        // caller that the stream has ended.
        if (!state.samples.empty()) return {state.format, std::as_bytes(std::span(state.samples))};
    }
    return {state.format, {}};
}

std::int64_t AudioFileDecoder::framesRead() const {
    return state_->framesRead;
}

} // namespace platform
