/*
 * Makes a thumbnail picture and reads the frame size of a video through FFmpeg. OpenVideo opens a
 * file with its stream information, FirstVideoStream picks the stream, OpenDecoder prepares its
 * decoder, DecodeFrames reads packets until it has the wanted number of frames, and FrameToImage
 * converts the last frame into a bitmap that SaveBitmapByExtension writes. Every FFmpeg object is
 * held by a unique_ptr with its own freeing function, so each early return releases whatever was
 * opened so far.
 */
#include "media/VideoUtils.h"

#include "core/MorLog.h"
#include "media/GDIUtils.h"

#include <QFileInfo>
#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace pw {

namespace {

// A damaged file can hold any number of packets that decode to nothing;
// reading stops here rather than walk a huge file for one picture.
constexpr int MaxPacketsRead = 20000;
// Larger frames are refused before a bitmap is allocated for them.
constexpr int MaxFrameSide = 16384;

// The FFmpeg freeing functions take a pointer to the pointer; each deleter passes its own copy, so
// the library can clear that copy without touching the unique_ptr.
struct TFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct TCodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct TFrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TPacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TScaleFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using TFormat = std::unique_ptr<AVFormatContext, TFormatCloser>;
using TCodec = std::unique_ptr<AVCodecContext, TCodecCloser>;
using TFrame = std::unique_ptr<AVFrame, TFrameFreer>;
using TPacket = std::unique_ptr<AVPacket, TPacketFreer>;
using TScale = std::unique_ptr<SwsContext, TScaleFreer>;

QString ErrorText(int code)
{
    // Zero-filled buffer of the size FFmpeg allows for its error texts, which av_strerror fills
    // for a negative error code.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Opens the file with its stream information; null (message set) on failure.
TFormat OpenVideo(const QString& fileName, QString& message)
{
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toUtf8();
    int code = avformat_open_input(&raw, path.constData(), nullptr, nullptr);
    if (code < 0) {
        message = ErrorText(code);
        return nullptr;
    }
    // Wrapped only after the open succeeded; when reading the stream information then fails,
    // returning null lets the closer release the opened context.
    TFormat format(raw);
    code = avformat_find_stream_info(format.get(), nullptr);
    if (code < 0) {
        message = ErrorText(code);
        return nullptr;
    }
    return format;
}

// The first stream that carries moving pictures (cover art does not); -1
// when there is none.
int FirstVideoStream(const AVFormatContext& format)
{
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream* stream = format.streams[i];
        // Streams flagged as attached pictures are skipped, so a file whose only picture is cover
        // art gives -1.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

TCodec OpenDecoder(const AVStream& stream)
{
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder)
        return nullptr;
    // Null when no decoder exists for the codec id, or the context cannot be allocated, take the
    // stream parameters or open; a half-set context is freed by TCodec.
    TCodec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return nullptr;
    return codec;
}

// Decodes up to count frames of the stream into last; returns how many
// were decoded.
int DecodeFrames(AVFormatContext& format, AVCodecContext& codec, int streamIndex, int count, TFrame& last)
{
    TPacket packet(av_packet_alloc());
    TFrame frame(av_frame_alloc());
    if (!packet || !frame)
        return 0;
    int decoded = 0;
    // Takes each frame the decoder has ready, up to count; each new frame replaces the one held in
    // last, so last ends holding the most recent frame.
    const auto drain = [&] {
        while (decoded < count && avcodec_receive_frame(&codec, frame.get()) == 0) {
            ++decoded;
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), frame.get());
        }
    };
    bool flushed = false;
    // Example: with count 3 and a file starting with five audio packets, those five are read and
    // dropped, and reading goes on until the third video frame arrives or MaxPacketsRead packets
    // are read.
    for (int read = 0; decoded < count && read < MaxPacketsRead; ++read) {
        if (av_read_frame(&format, packet.get()) < 0) {
            // At end of file a null packet makes the decoder give out the frames it still buffers;
            // the drain after the loop collects them, so a short video still yields its final
            // frames.
            avcodec_send_packet(&codec, nullptr);
            flushed = true;
            break;
        }
        if (packet->stream_index == streamIndex)
            avcodec_send_packet(&codec, packet.get());
        // Released every round, including packets of other streams, which are never sent to the
        // decoder.
        av_packet_unref(packet.get());
        drain();
    }
    if (flushed)
        drain();
    return decoded;
}

QImage FrameToImage(const AVFrame& frame)
{
    // Sides are checked before the bitmap is allocated; a null bitmap below means the allocation
    // failed.
    if (frame.width <= 0 || frame.height <= 0 || frame.width > MaxFrameSide || frame.height > MaxFrameSide)
        return {};
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Converts from the frame's pixel format to BGRA at the same size, writing straight into the
    // bitmap's rows with its stride.
    TScale scale(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                frame.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    uint8_t* target[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    // Fewer rows converted than the frame height counts as failure.
    if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, target, targetStride) != frame.height)
        return {};
    return image;
}

} // namespace

bool IsFlashVideo(const QString& fileName)
{
    const QString lower = fileName.toLower();
    return lower.endsWith(QLatin1String(".flv")) || lower.endsWith(QLatin1String(".f4v")) ||
           lower.endsWith(QLatin1String(".mp4"));
}

int VideoThumbnail(const QString& videoFile, const QString& pictureFile, int framesToSkip)
{
    // Other extensions give 0 without opening the file or logging.
    if (!IsFlashVideo(videoFile))
        return 0;
    QString message;
    TFormat format = OpenVideo(videoFile, message);
    if (!format) {
        LogError(QStringLiteral("[Error]: ***File load error: ") + message);
        return 0;
    }
    const int streamIndex = FirstVideoStream(*format);
    if (streamIndex < 0)
        return 0;

    TCodec codec = OpenDecoder(*format->streams[streamIndex]);
    TFrame last(av_frame_alloc());
    if (!codec || !last) {
        LogError(QStringLiteral("[Error]: ***File load error: no decoder for ") + videoFile);
        // A stream without a usable decoder is logged but still gives 1, since the video opened
        // and holds a stream.
        return 1;
    }
    // Example: framesToSkip 3 gives wanted 5, so the fifth decoded frame is written; a negative
    // value counts as 0 and gives the second frame.
    const int wanted = qBound(0, framesToSkip, 100000) + 2;
    // When no frame decodes at all, nothing is written and 1 is still returned.
    if (DecodeFrames(*format, *codec, streamIndex, wanted, last) > 0) {
        const QImage picture = FrameToImage(*last);
        if (picture.isNull() || !SaveBitmapByExtension(picture, pictureFile))
            LogError(QStringLiteral("[Error]: Failed to write the video thumbnail: ") + pictureFile);
    }
    return 1;
}

void GetVideoSize(const QString& videoFile, int& width, int& height)
{
    width = 4;
    height = 3;
    QString message;
    const TFormat format = OpenVideo(videoFile, message);
    if (!format)
        return;
    const int streamIndex = FirstVideoStream(*format);
    if (streamIndex < 0)
        return;
    const AVCodecParameters& parameters = *format->streams[streamIndex]->codecpar;
    // Read from the stream's codec parameters without decoding; a stream that reports no size
    // keeps the 4 x 3 set first.
    if (parameters.width > 0 && parameters.height > 0) {
        width = parameters.width;
        height = parameters.height;
    }
}

} // namespace pw
