/*
 * Decodes a file's best audio stream with FFmpeg and hands it out piece by piece as interleaved
 * signed 16-bit samples at the source rate. Open builds every library object in a local TState and
 * moves it into FState only once all of them succeeded, so a failed Open leaves the decoder closed
 * with LastError set. ReadChunk pulls packets into the codec, takes frames back out, and passes
 * each through the resampler, which changes only the sample format and folds wider sources down to
 * stereo.
 */
#include "media/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace pw {

namespace {

// A frame claiming more samples than this is damaged, not long.
constexpr int MaxFrameSamples = 1 << 20;

// Uses a zeroed buffer of the library's maximum message size, so a longer message is cut to fit.
QString AVErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

// Owns everything Open builds, so destroying it, on Close or when Open gives up partway, releases
// whatever had been set up.
struct TAudioDecoder::TState {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    SwrContext* Resampler = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    int Stream = -1;
    int OutChannels = 2;
    // InputEnded means the drain signal was sent to the codec. Flushed means the resampler was
    // emptied, so the next EOF ends the sound.
    bool InputEnded = false;
    bool Flushed = false;

    ~TState()
    {
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        swr_free(&Resampler);
        avcodec_free_context(&Codec);
        avformat_close_input(&Format);
    }
};

TAudioDecoder::TAudioDecoder() = default;
TAudioDecoder::~TAudioDecoder() = default;

void TAudioDecoder::Close()
{
    FState.reset();
}

// Stores what as LastError, adding the library's text when code is negative, and gives false so
// that callers can return it directly.
bool TAudioDecoder::Fail(const QString& what, int code)
{
    FLastError = code < 0 ? what + QStringLiteral(": ") + AVErrorText(code) : what;
    return false;
}

bool TAudioDecoder::Open(const QString& fileName)
{
    Close();
    FLastError.clear();
    auto state = std::make_unique<TState>();
    int code = avformat_open_input(&state->Format, fileName.toUtf8().constData(), nullptr, nullptr);
    if (code < 0)
        return Fail(QStringLiteral("Cannot open \"%1\"").arg(fileName), code);
    if ((code = avformat_find_stream_info(state->Format, nullptr)) < 0)
        return Fail(QStringLiteral("Cannot read \"%1\"").arg(fileName), code);
    const AVCodec* decoder = nullptr;
    state->Stream = av_find_best_stream(state->Format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->Stream < 0 || !decoder)
        return Fail(QStringLiteral("\"%1\" holds no sound that can be played").arg(fileName), -1);
    state->Codec = avcodec_alloc_context3(decoder);
    if (!state->Codec)
        return Fail(QStringLiteral("Not enough memory for the sound decoder"), -1);
    if ((code = avcodec_parameters_to_context(state->Codec, state->Format->streams[state->Stream]->codecpar)) < 0 ||
        (code = avcodec_open2(state->Codec, decoder, nullptr)) < 0)
        return Fail(QStringLiteral("Cannot decode the sound of \"%1\"").arg(fileName), code);
    const int rate = state->Codec->sample_rate;
    const int inChannels = state->Codec->ch_layout.nb_channels;
    // Rejects rates and channel counts no real stream has, before they size the resampler and the
    // buffers below.
    if (rate <= 0 || rate > 384000 || inChannels <= 0)
        return Fail(QStringLiteral("The sound of \"%1\" has no usable format").arg(fileName), -1);

    // Mono stays mono; stereo and anything wider come out as two channels, with the resampler
    // doing the mix.
    state->OutChannels = inChannels == 1 ? 1 : 2;
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    // A stream that gives only a channel count gets the default layout for that count, because the
    // resampler needs a layout on both sides.
    if (state->Codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, inChannels);
    else
        av_channel_layout_copy(&inLayout, &state->Codec->ch_layout);
    av_channel_layout_default(&outLayout, state->OutChannels);
    // Both sides share the rate, so only the format and layout change: 5.1 float at 48000 becomes
    // 16-bit stereo at 48000.
    code = swr_alloc_set_opts2(&state->Resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                               state->Codec->sample_fmt, rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (code < 0 || (code = swr_init(state->Resampler)) < 0)
        return Fail(QStringLiteral("Cannot convert the sound of \"%1\"").arg(fileName), code);
    state->Packet = av_packet_alloc();
    state->Frame = av_frame_alloc();
    if (!state->Packet || !state->Frame)
        return Fail(QStringLiteral("Not enough memory for the sound decoder"), -1);
    FState = std::move(state);
    return true;
}

int TAudioDecoder::SampleRate() const
{
    return FState ? FState->Codec->sample_rate : 0;
}

int TAudioDecoder::Channels() const
{
    return FState ? FState->OutChannels : 0;
}

bool TAudioDecoder::ReadChunk(QByteArray& samples)
{
    samples.clear();
    if (!FState)
        return false;
    TState& s = *FState;
    // Each turn takes a frame, flushes at the end, or feeds one packet, until a non-empty piece is
    // ready or the sound ends.
    for (;;) {
        int code = avcodec_receive_frame(s.Codec, s.Frame);
        if (code == 0) {
            if (s.Frame->nb_samples <= 0 || s.Frame->nb_samples > MaxFrameSamples) {
                av_frame_unref(s.Frame);
                continue;
            }
            // This is an upper bound that covers the frame plus anything the resampler holds.
            // Bytes are samples × channels × 2, so 1152 stereo samples take 4608 bytes.
            const int room = swr_get_out_samples(s.Resampler, s.Frame->nb_samples);
            if (room <= 0) {
                av_frame_unref(s.Frame);
                continue;
            }
            samples.resize(static_cast<qsizetype>(room) * s.OutChannels * 2);
            auto* out = reinterpret_cast<uint8_t*>(samples.data());
            const int made = swr_convert(s.Resampler, &out, room, const_cast<const uint8_t**>(s.Frame->extended_data),
                                         s.Frame->nb_samples);
            av_frame_unref(s.Frame);
            if (made < 0)
                return Fail(QStringLiteral("Cannot convert the sound"), made);
            // Shrinks to the output actually made. When the resampler keeps all of a frame back,
            // nothing is returned and the loop reads on.
            samples.resize(static_cast<qsizetype>(made) * s.OutChannels * 2);
            if (made > 0)
                return true;
            continue;
        }
        if (code == AVERROR_EOF) {
            if (s.Flushed)
                return false;
            // What the resampler still holds comes last.
            s.Flushed = true;
            const int room = std::max(0, swr_get_out_samples(s.Resampler, 0));
            if (room == 0)
                return false;
            samples.resize(static_cast<qsizetype>(room) * s.OutChannels * 2);
            auto* out = reinterpret_cast<uint8_t*>(samples.data());
            const int made = swr_convert(s.Resampler, &out, room, nullptr, 0);
            samples.resize(static_cast<qsizetype>(std::max(0, made)) * s.OutChannels * 2);
            return made > 0;
        }
        if (code != AVERROR(EAGAIN))
            return Fail(QStringLiteral("Cannot decode the sound"), code);
        // The decoder wants input: the next packet of our stream, or the
        // end of the file, which drains the decoder.
        if (s.InputEnded)
            return false;
        // Any read failure ends the input. The null packet makes the decoder give out its last
        // frames and then EOF.
        code = av_read_frame(s.Format, s.Packet);
        if (code < 0) {
            s.InputEnded = true;
            avcodec_send_packet(s.Codec, nullptr);
            continue;
        }
        if (s.Packet->stream_index == s.Stream) {
            code = avcodec_send_packet(s.Codec, s.Packet);
            // A damaged packet is skipped; the rest of the sound still plays.
            if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA) {
                av_packet_unref(s.Packet);
                return Fail(QStringLiteral("Cannot decode the sound"), code);
            }
        }
        av_packet_unref(s.Packet);
    }
}

} // namespace pw
