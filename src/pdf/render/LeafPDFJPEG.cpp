/*
 * Wraps libjpeg for three jobs: a picture that keeps compressed bytes and a decoded QImage and
 * makes either from the other on demand, a row-streaming decoder for the renderer, and a page
 * encoder. Each run of library calls lives in a helper that sets its own setjmp, so a fatal
 * library error jumps back there and the helper returns false. The caller then reads the message
 * from the error manager and releases the library state. Job structs are zeroed with memset before
 * SetUpErrors, so results and messages start empty. LoadFromStream reads only the header,
 * GetBitmap decodes when first asked and SaveToStream compresses when there are no bytes yet.
 */
#include "pdf/render/LeafPDFJPEG.h"

#include "pdf/document/PDFContext.h"

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace pw::pdf {

// The library reports fatal errors by calling back, which must not return:
// the callback jumps back into the frame that called the library. Such frames
// below hold only plain data, so that the jump skips no destructor.
namespace {

// Base must stay the first member: the callbacks cast the library's jpeg_error_mgr pointer back to
// this whole struct. Message holds the one fatal error, while Warnings counts warnings and
// FirstWarning keeps the text of the first.
struct TJPEGErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    int Warnings;
    char FirstWarning[JMSG_LENGTH_MAX];
};

// Base stays first so that info->progress can be cast back to this struct inside JPEGProgress.
struct TJPEGProgress {
    jpeg_progress_mgr Base;
    int MaxScans;
};

// Replaces error_exit. It formats the message into Message and jumps to the setjmp of whichever
// helper is running, so the library call never returns.
extern "C" void JPEGErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<TJPEGErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->Message);
    std::longjmp(manager->Jump, 1);
}

// Negative levels are the library's warnings about corrupt data. Only the first is formatted, but
// each is counted, so callers can report damage even when decoding finishes. Trace messages (level
// 0 and up) are dropped.
extern "C" void JPEGEmitMessage(j_common_ptr info, int level)
{
    auto* manager = reinterpret_cast<TJPEGErrorManager*>(info->err);
    if (level < 0) {
        if (manager->Warnings == 0)
            (*info->err->format_message)(info, manager->FirstWarning);
        ++manager->Warnings;
    }
}

// Replaces the library's printing of messages with nothing.
extern "C" void JPEGOutputMessage(j_common_ptr)
{
}

// Called by the library while it works. It ends a decode whose input scan number passes MaxScans.
// With 500, reaching scan 501 stores "more than 500 scans" and jumps back like any fatal error.
extern "C" void JPEGProgress(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    auto* decompressor = reinterpret_cast<j_decompress_ptr>(info);
    auto* progress = reinterpret_cast<TJPEGProgress*>(info->progress);
    if (decompressor->input_scan_number > progress->MaxScans) {
        auto* manager = reinterpret_cast<TJPEGErrorManager*>(info->err);
        std::snprintf(manager->Message, sizeof manager->Message, "more than %d scans", progress->MaxScans);
        std::longjmp(manager->Jump, 1);
    }
}

// Zeroing first leaves Warnings at 0 and Message empty, so an empty Message later means no fatal
// error was recorded. jpeg_std_error then sets the defaults before three hooks are replaced.
void SetUpErrors(TJPEGErrorManager& manager)
{
    std::memset(&manager, 0, sizeof manager);
    jpeg_std_error(&manager.Base);
    manager.Base.error_exit = JPEGErrorExit;
    manager.Base.emit_message = JPEGEmitMessage;
    manager.Base.output_message = JPEGOutputMessage;
}

enum class TOutput { Color, Gray, CMYK };

// Inputs are Data, Size, MaxPixels, WantGray and Smoothing; the fields after them are results.
// Created tells EndDecode whether the decompressor exists and must be destroyed.
struct TDecodeJob {
    jpeg_decompress_struct Info;
    TJPEGErrorManager Error;
    TJPEGProgress Progress;
    bool Created;
    const unsigned char* Data;
    unsigned long Size;
    uint64_t MaxPixels;
    bool WantGray;
    bool Smoothing;
    int Width;
    int Height;
    bool Gray;
    bool Progressive;
    TOutput Output;
    bool TooLarge;
};

// Creates the decompressor and reads the header. Called after the caller's
// setjmp, which a failure here jumps back to.
void ReadHeader(TDecodeJob* job)
{
    // The error manager has to be in place before jpeg_create_decompress, which can already fail.
    job->Info.err = &job->Error.Base;
    jpeg_create_decompress(&job->Info);
    job->Created = true;
    job->Progress.Base.progress_monitor = JPEGProgress;
    job->Progress.MaxScans = MaxJPEGScans;
    job->Info.progress = &job->Progress.Base;
    // Whole-image buffers of progressive files stay within what the size limit allows.
    const uint64_t memoryLimit = job->MaxPixels * 8 + (uint64_t(16) << 20);
    // The cap is 8 bytes a pixel plus 16 MiB, clamped to long. For example, a MaxPixels of
    // 1,000,000 allows 8,000,000 + 16,777,216 bytes.
    job->Info.mem->max_memory_to_use =
        long(memoryLimit > uint64_t(std::numeric_limits<long>::max()) ? std::numeric_limits<long>::max() : memoryLimit);
    jpeg_mem_src(&job->Info, job->Data, job->Size);
    // TRUE makes a file with no image a fatal error, which jumps back to the caller's setjmp.
    jpeg_read_header(&job->Info, TRUE);
    job->Width = int(job->Info.image_width);
    job->Height = int(job->Info.image_height);
}

// Reads the header and, unless headerOnly, starts decompressing.
bool StartDecode(TDecodeJob* job, bool headerOnly)
{
    // setjmp returns nonzero only when a failure inside ReadHeader or jpeg_start_decompress jumps
    // back here.
    if (setjmp(job->Error.Jump))
        return false;
    ReadHeader(job);
    job->Gray = job->Info.jpeg_color_space == JCS_GRAYSCALE;
    job->Progressive = jpeg_has_multiple_scans(&job->Info);
    // The size test comes before jpeg_start_decompress, so no buffers are made for a picture over
    // the limit. For example, 5000 x 4000 = 20,000,000 fails a limit of 16,000,000. Even in
    // header-only mode this returns false, and callers tell it apart by TooLarge.
    if (uint64_t(job->Info.image_width) * job->Info.image_height > job->MaxPixels) {
        job->TooLarge = true;
        return false;
    }
    if (headerOnly)
        return true;
    job->Info.do_block_smoothing = job->Smoothing ? TRUE : FALSE;
    // Grey output is used when asked for or when the file has one component. CMYK and YCCK files
    // come out as 4 CMYK bytes. Everything else comes out as BGRA, whose byte order matches
    // QImage's RGB32 on little-endian hosts.
    if (job->WantGray || job->Info.num_components == 1) {
        job->Info.out_color_space = JCS_GRAYSCALE;
        job->Output = TOutput::Gray;
    } else if (job->Info.jpeg_color_space == JCS_CMYK || job->Info.jpeg_color_space == JCS_YCCK) {
        job->Info.out_color_space = JCS_CMYK;
        job->Output = TOutput::CMYK;
    } else {
        job->Info.out_color_space = JCS_EXT_BGRA;
        job->Output = TOutput::Color;
    }
    jpeg_start_decompress(&job->Info);
    return true;
}

// Rows go straight into the bitmap; rowsRead counts those that arrived.
bool ReadRows(TDecodeJob* job, unsigned char* first, std::ptrdiff_t stride, int* rowsRead)
{
    if (setjmp(job->Error.Jump))
        return false;
    // Each scanline is decoded straight into its bitmap row. rowsRead is updated after each row,
    // so after a jump it still holds the count of complete rows.
    while (job->Info.output_scanline < job->Info.output_height) {
        JSAMPROW row = first + std::ptrdiff_t(job->Info.output_scanline) * stride;
        if (jpeg_read_scanlines(&job->Info, &row, 1) != 1)
            break;
        *rowsRead = int(job->Info.output_scanline);
    }
    // This can fail too; a jump from here makes ReadRows return false after every row has arrived.
    jpeg_finish_decompress(&job->Info);
    return true;
}

// Resetting Created makes a second call do nothing.
void EndDecode(TDecodeJob* job)
{
    if (job->Created)
        jpeg_destroy_decompress(&job->Info);
    job->Created = false;
}

// Rows as the image decoder wants them: every Step-th row and column of the
// decoder's output, handed to the sink. Plain data only, for the jump back.
struct TRowJob {
    TPDFJPEGRowSink* Sink;
    // Scratch holds one full decoder row when Step is above 1 and is null otherwise. RowsKept
    // counts the sink rows finished, and Stopped marks that the sink refused a row.
    unsigned char* Scratch;
    int Step;
    int OutWidth;
    int OutHeight;
    int Components;
    int RowsKept;
    bool Stopped;
};

// Sets up a decode that matches the renderer's request rather than the picture's. A ColorTransform
// of 0 or 1 overrides the colour space the library guessed from the file's markers, and -1 keeps
// the guess. Component counts other than 1, 3 or 4 return false without a message, and the caller
// reports that case.
bool StartSampleDecode(TDecodeJob* job, const TPDFJPEGDecodeOptions* options)
{
    if (setjmp(job->Error.Jump))
        return false;
    ReadHeader(job);
    const int components = job->Info.num_components;
    const int colorTransform = options->ColorTransform;
    if (components == 3 && colorTransform >= 0)
        job->Info.jpeg_color_space = colorTransform ? JCS_YCbCr : JCS_RGB;
    else if (components == 4 && colorTransform >= 0)
        job->Info.jpeg_color_space = colorTransform ? JCS_YCCK : JCS_CMYK;
    // Pixels come out of the decoder's own colour conversion, alpha 255.
    if (components == 1)
        job->Info.out_color_space = options->Pixels ? JCS_EXT_BGRA : JCS_GRAYSCALE;
    else if (components == 3)
        job->Info.out_color_space = options->Pixels ? JCS_EXT_BGRA : JCS_RGB;
    else if (components == 4)
        job->Info.out_color_space = JCS_CMYK;
    else
        return false;
    // The decoder's own scaling: down to the size the picture is drawn at,
    // and further when the picture is larger than the limit.
    unsigned denominator = unsigned(
        JPEGScaleForDrawing(job->Info.image_width, job->Info.image_height, options->DrawnWidth, options->DrawnHeight));
    // Keeps doubling the denominator, up to 8, while the reduced size still exceeds MaxPixels. For
    // example, 8000 x 6000 with a limit of 4,000,000 and a drawing scale of 1: 48M at 1, 12M at 2,
    // then 3M at 4, so the result is 4.
    while (denominator < 8 &&
           (uint64_t(job->Info.image_width) / denominator) * (uint64_t(job->Info.image_height) / denominator) >
               job->MaxPixels)
        denominator *= 2;
    // Asks the library for 1/denominator of the full size; the denominator here is 1, 2, 4 or 8.
    job->Info.scale_num = 1;
    job->Info.scale_denom = denominator;
    job->Info.do_block_smoothing = job->Smoothing ? TRUE : FALSE;
    jpeg_start_decompress(&job->Info);
    return true;
}

bool ReadSampleRows(TDecodeJob* job, TRowJob* rows)
{
    if (setjmp(job->Error.Jump))
        return false;
    // Every scanline has to be read to move the decoder on, including rows that will be thrown
    // away. Those go into Scratch.
    while (job->Info.output_scanline < job->Info.output_height) {
        const int y = int(job->Info.output_scanline);
        // A row is kept when it falls on the step grid and its output index lies within OutHeight.
        const bool kept = y % rows->Step == 0 && y / rows->Step < rows->OutHeight;
        // Kept rows of an image not thinned out are decoded where the sink wants them.
        JSAMPROW row = kept && rows->Step == 1 ? rows->Sink->Row(y) : rows->Scratch;
        // A null buffer from the sink ends the decode as a refusal.
        if (!row) {
            rows->Stopped = true;
            break;
        }
        if (jpeg_read_scanlines(&job->Info, &row, 1) != 1)
            break;
        if (!kept)
            continue;
        // The row is thinned by copying each Step-th pixel of Components bytes. With Step 3 and 4
        // components, output pixel 2 takes scratch bytes 24 to 27.
        const int out = y / rows->Step;
        if (rows->Step > 1) {
            unsigned char* target = rows->Sink->Row(out);
            if (!target) {
                rows->Stopped = true;
                break;
            }
            for (int x = 0; x < rows->OutWidth; ++x)
                std::memcpy(target + std::ptrdiff_t(x) * rows->Components,
                            rows->Scratch + std::ptrdiff_t(x) * rows->Step * rows->Components,
                            std::size_t(rows->Components));
        }
        // The sink's false ends the decode. Otherwise RowsKept grows to out + 1.
        if (!rows->Sink->Done(out)) {
            rows->Stopped = true;
            break;
        }
        rows->RowsKept = out + 1;
    }
    // This is skipped after a refusal, leaving the remaining scanlines unread. EndDecode still
    // destroys the decompressor.
    if (!rows->Stopped)
        jpeg_finish_decompress(&job->Info);
    return true;
}

// jpeg_mem_dest lets the library allocate Out and set OutSize; Compress frees Out with std::free
// whatever the outcome.
struct TEncodeJob {
    jpeg_compress_struct Info;
    TJPEGErrorManager Error;
    bool Created;
    unsigned char* Out;
    unsigned long OutSize;
};

// Input rows are 4-byte BGRX, the memory layout of RGB32, and the fourth byte is ignored. When
// gray is set, the library converts the input into a one-component file. Passing TRUE to
// jpeg_set_quality limits the tables to baseline values.
bool Encode(TEncodeJob* job, const unsigned char* first, std::ptrdiff_t stride, int width, int height, int quality,
            bool gray)
{
    if (setjmp(job->Error.Jump))
        return false;
    job->Info.err = &job->Error.Base;
    jpeg_create_compress(&job->Info);
    job->Created = true;
    jpeg_mem_dest(&job->Info, &job->Out, &job->OutSize);
    job->Info.image_width = JDIMENSION(width);
    job->Info.image_height = JDIMENSION(height);
    job->Info.input_components = 4;
    job->Info.in_color_space = JCS_EXT_BGRX;
    // Baseline JFIF, 2 x 2 luminance sampling, the standard Huffman tables.
    jpeg_set_defaults(&job->Info);
    if (gray)
        jpeg_set_colorspace(&job->Info, JCS_GRAYSCALE);
    jpeg_set_quality(&job->Info, quality, TRUE);
    jpeg_start_compress(&job->Info, TRUE);
    while (job->Info.next_scanline < job->Info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(first) + std::ptrdiff_t(job->Info.next_scanline) * stride;
        jpeg_write_scanlines(&job->Info, &row, 1);
    }
    jpeg_finish_compress(&job->Info);
    return true;
}

// Clamps to [0, 1] and scales. NaN and anything at or below 0 give 0. For example, 0.5 gives
// 127.5, which nearbyint rounds to 128 under the default rounding mode.
int ToByte(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 1 ? 255 : int(std::nearbyint(v * 255));
}

} // namespace

// ---------------------------------------------------------------- picture

TPDFJPEGImage::TPDFJPEGImage(TPDFContext& context)
    : FContext(&context), FData(std::make_shared<TJPEGData>()), FOwnManager(std::make_unique<TPDFSimpleColorManager>()),
      FManager(FOwnManager.get())
{
}

TPDFJPEGImage::~TPDFJPEGImage() = default;

// Only the bytes, the progressive flag and the bitmap are taken over. Quality, grayscale,
// smoothing and the colour manager stay this picture's own.
void TPDFJPEGImage::Assign(const TPDFJPEGImage& source)
{
    if (&source == this)
        return;
    FData = source.FData;
    FProgressive = source.FProgressive;
    FHasBitmap = source.FHasBitmap;
    // QImage copies on the first write, so sharing here is a copy.
    FBitmap = source.FHasBitmap ? source.FBitmap : QImage();
}

// Fresh empty data makes SaveToStream compress the bitmap, and GetWidth and GetHeight take their
// sizes from it.
void TPDFJPEGImage::Assign(const QImage& bitmap)
{
    FData = std::make_shared<TJPEGData>();
    FBitmap = bitmap;
    FHasBitmap = true;
}

void TPDFJPEGImage::AssignTo(QImage& destination)
{
    destination = GetBitmap();
}

// Reads only the header to learn the size, grey and progressive flags. The sizes are kept even for
// a picture over the limit, so the dimensions are still reported. An unreadable header leaves 0 x
// 0 and a warning. Clearing the bitmap makes the next GetBitmap decode these bytes.
void TPDFJPEGImage::LoadFromStream(std::string_view bytes)
{
    auto data = std::make_shared<TJPEGData>();
    data->Bytes.assign(bytes);
    FBitmap = QImage();
    FHasBitmap = false;
    FProgressive = false;
    if (!bytes.empty()) {
        TDecodeJob job;
        std::memset(&job, 0, sizeof job);
        SetUpErrors(job.Error);
        job.Data = reinterpret_cast<const unsigned char*>(data->Bytes.data());
        job.Size = static_cast<unsigned long>(data->Bytes.size());
        job.MaxPixels = FContext->Limits().MaxImagePixels;
        const bool ok = StartDecode(&job, true);
        if (ok || job.TooLarge) {
            data->Width = job.Width;
            data->Height = job.Height;
            data->Grayscale = job.Gray;
            FProgressive = job.Progressive;
        } else {
            FContext->Warn(std::string("JPEG header unreadable: ") + job.Error.Message);
        }
        EndDecode(&job);
    }
    FData = std::move(data);
}

// A picture loaded from bytes writes them back unchanged. Only a bitmap-only picture is compressed
// here.
void TPDFJPEGImage::SaveToStream(std::string& out)
{
    if (FData->Bytes.empty())
        Compress();
    out += FData->Bytes;
}

// Reads a 4-byte count, low byte first: 10 00 00 00 gives 16. Input shorter than 4 bytes loads an
// empty picture, and a count beyond the data is cut down to what remains.
void TPDFJPEGImage::ReadData(std::string_view persisted)
{
    if (persisted.size() < 4) {
        LoadFromStream({});
        return;
    }
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i)
        count = count << 8 | uint8_t(persisted[std::size_t(i)]);
    persisted.remove_prefix(4);
    if (count > persisted.size()) {
        FContext->Warn("JPEG data shorter than its byte count");
        count = uint32_t(persisted.size());
    }
    LoadFromStream(persisted.substr(0, count));
}

// Writes the count low byte first, matching ReadData.
void TPDFJPEGImage::WriteData(std::string& out) const
{
    const auto count = uint32_t(FData->Bytes.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(char(count >> (8 * i) & 0xff));
    out += FData->Bytes;
}

// Pictures with bytes compare their contents. Otherwise only the identity of the shared data
// counts, so two bitmap-only pictures are equal only when one was assigned from the other.
bool TPDFJPEGImage::Equals(const TPDFJPEGImage& other) const
{
    if (!FData->Bytes.empty() && !other.FData->Bytes.empty())
        return FData->Bytes == other.FData->Bytes;
    return FData == other.FData;
}

bool TPDFJPEGImage::GetEmpty() const
{
    if (!FData->Bytes.empty())
        return false;
    return !FHasBitmap || FBitmap.isNull();
}

// Once a decode has been tried the bitmap's size wins, so a picture whose decode failed reports 0.
int TPDFJPEGImage::GetWidth() const
{
    return FHasBitmap ? FBitmap.width() : FData->Width;
}

int TPDFJPEGImage::GetHeight() const
{
    return FHasBitmap ? FBitmap.height() : FData->Height;
}

// Drops the picture's own manager. The caller's manager must outlive this picture.
void TPDFJPEGImage::SetColorManager(TPDFColorManager* manager)
{
    if (!manager)
        return;
    FOwnManager.reset();
    FManager = manager;
}

// The flag cannot be turned off. Clearing the bitmap forces a new decode that reads CMYK samples
// as ink.
void TPDFJPEGImage::DecodeDirectCMYK()
{
    if (FDirectCMYK)
        return;
    FBitmap = QImage();
    FHasBitmap = false;
    FDirectCMYK = true;
    GetBitmap();
}

const QImage& TPDFJPEGImage::GetBitmap()
{
    if (!FHasBitmap)
        Decode();
    return FBitmap;
}

// Marks the bitmap as present before trying, so a failed decode leaves a null bitmap and is not
// repeated on each GetBitmap.
void TPDFJPEGImage::Decode()
{
    FHasBitmap = true;
    FBitmap = QImage();
    const std::string& bytes = FData->Bytes;
    if (bytes.empty())
        return;
    TDecodeJob job;
    std::memset(&job, 0, sizeof job);
    SetUpErrors(job.Error);
    job.Data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.Size = static_cast<unsigned long>(bytes.size());
    job.MaxPixels = FContext->Limits().MaxImagePixels;
    job.WantGray = FGrayscale;
    job.Smoothing = FSmoothing;
    if (!StartDecode(&job, false)) {
        if (job.TooLarge)
            FContext->Warn("JPEG image of " + std::to_string(job.Width) + " x " + std::to_string(job.Height) +
                           " pixels is larger than the limit; not decoded");
        else
            FContext->Warn(std::string("JPEG image not decoded: ") + job.Error.Message);
        EndDecode(&job);
        return;
    }
    const int width = int(job.Info.output_width), height = int(job.Info.output_height);
    QImage bitmap(width, height, job.Output == TOutput::Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (bitmap.isNull()) {
        FContext->Warn("No memory for a JPEG image of " + std::to_string(width) + " x " + std::to_string(height));
        EndDecode(&job);
        return;
    }
    // Rows that a damaged file never delivers stay white.
    bitmap.fill(job.Output == TOutput::Gray && FDirectCMYK ? 0 : 0xffffffff);
    int rows = 0;
    const bool complete = ReadRows(&job, bitmap.bits(), bitmap.bytesPerLine(), &rows);
    const TOutput output = job.Output;
    if (!complete)
        FContext->Warn(std::string("JPEG image damaged after ") + std::to_string(rows) + " rows: " + job.Error.Message);
    else if (job.Error.Warnings > 0)
        FContext->Warn(std::string("JPEG image damaged: ") + job.Error.FirstWarning);
    EndDecode(&job);

    // Only the delivered rows are converted, in place. Unless DirectCMYK is set, each sample s is
    // read as 1 - s/255 ink, so a stored 255 means no ink. Results are written B, G, R, 255, which
    // is RGB32 in memory.
    if (output == TOutput::CMYK) {
        for (int y = 0; y < rows; ++y) {
            uint8_t* pixel = bitmap.scanLine(y);
            for (int x = 0; x < width; ++x, pixel += 4) {
                double component[4];
                for (int i = 0; i < 4; ++i)
                    component[i] = FDirectCMYK ? pixel[i] / 255.0 : 1 - pixel[i] / 255.0;
                double r, g, b;
                FManager->CMYKToRGB(component[0], component[1], component[2], component[3], r, g, b);
                pixel[0] = uint8_t(ToByte(b));
                pixel[1] = uint8_t(ToByte(g));
                pixel[2] = uint8_t(ToByte(r));
                pixel[3] = 255;
            }
        }
    } else if (output == TOutput::Gray && FDirectCMYK) {
        // Grey samples read as ink amounts are turned into brightness by inversion.
        bitmap.invertPixels();
    }
    FBitmap = std::move(bitmap);
}

// Always replaces the data with fresh data, so pictures that shared the old bytes keep them. An
// empty or missing bitmap leaves the bytes empty. Formats other than RGB32 and ARGB32, which are
// both 4 bytes a pixel in memory, are converted first.
void TPDFJPEGImage::Compress()
{
    FData = std::make_shared<TJPEGData>();
    if (!FHasBitmap || FBitmap.width() == 0 || FBitmap.height() == 0)
        return;
    FData->Width = FBitmap.width();
    FData->Height = FBitmap.height();
    const QImage* source = &FBitmap;
    QImage converted;
    if (FBitmap.format() != QImage::Format_RGB32 && FBitmap.format() != QImage::Format_ARGB32) {
        converted = FBitmap.convertToFormat(QImage::Format_RGB32);
        source = &converted;
    }
    if (FGrayscale)
        FData->Grayscale = true;
    TEncodeJob job;
    std::memset(&job, 0, sizeof job);
    SetUpErrors(job.Error);
    const bool ok = Encode(&job, source->constBits(), source->bytesPerLine(), source->width(), source->height(),
                           FQuality, FGrayscale);
    if (ok && job.Out)
        FData->Bytes.assign(reinterpret_cast<const char*>(job.Out), job.OutSize);
    else
        FContext->Warn(std::string("JPEG page not written: ") + job.Error.Message);
    // The compressor is destroyed and the output buffer freed whether or not encoding succeeded.
    if (job.Created)
        jpeg_destroy_compress(&job.Info);
    std::free(job.Out);
}

// Doubles d while the picture at 1/(2d), rounded up, still covers the drawn size. For example,
// 3000 x 2000 drawn at 700 x 500 gives 1500 x 1000 at 2, 750 x 500 at 4 and 375 at 8, which is too
// small, so the result is 4.
int32_t JPEGScaleForDrawing(int64_t width, int64_t height, int64_t drawnWidth, int64_t drawnHeight)
{
    if (drawnWidth <= 0 || drawnHeight <= 0 || width <= 0 || height <= 0)
        return 1;
    // The decoder's output at 1/d is the size divided by d, rounded up.
    int32_t denominator = 1;
    while (denominator < 8 && (width + 2 * denominator - 1) / (2 * denominator) >= drawnWidth &&
           (height + 2 * denominator - 1) / (2 * denominator) >= drawnHeight)
        denominator *= 2;
    return denominator;
}

bool DecodeJPEGRows(TPDFContext& context, std::string_view bytes, const TPDFJPEGDecodeOptions& options,
                    TPDFJPEGRowSink& sink, int32_t& rows, int64_t objectNumber)
{
    rows = 0;
    // Some writers put a line end or other bytes in front of the start marker.
    const std::size_t start = bytes.substr(0, 1024).find("\xff\xd8");
    if (start == std::string_view::npos) {
        context.Warn("JPEG image without its start marker", objectNumber);
        return false;
    }
    bytes.remove_prefix(start);
    TDecodeJob job;
    std::memset(&job, 0, sizeof job);
    SetUpErrors(job.Error);
    job.Data = reinterpret_cast<const unsigned char*>(bytes.data());
    job.Size = static_cast<unsigned long>(bytes.size());
    // A zero limit becomes 1, so that the step loop below ends.
    job.MaxPixels = std::max<uint64_t>(options.MaxPixels, 1);
    job.Smoothing = true;
    if (!StartSampleDecode(&job, &options)) {
        context.Warn(std::string("JPEG image not decoded: ") +
                         (job.Error.Message[0] ? job.Error.Message : "unsupported number of components"),
                     objectNumber);
        EndDecode(&job);
        return false;
    }
    const uint64_t width = job.Info.output_width, height = job.Info.output_height;
    const int components = job.Info.output_components;
    int step = 1;
    // The step grows until the thinned size fits. For example, 1000 x 1000 with a limit of 200,000
    // gives 250,000 at step 2 and 334 x 334 = 111,556 at step 3, so the step is 3.
    while ((width + step - 1) / step * ((height + step - 1) / step) > job.MaxPixels)
        ++step;
    TPDFJPEGSamples layout;
    layout.FileWidth = job.Width;
    layout.FileHeight = job.Height;
    layout.Width = int32_t((width + step - 1) / step);
    layout.Height = int32_t((height + step - 1) / step);
    layout.Components = components;
    layout.FileComponents = job.Info.num_components;
    layout.Pixels = job.Info.out_color_space == JCS_EXT_BGRA;
    layout.Scale = int32_t(job.Info.scale_denom);
    // Warns only when the result is smaller than drawing needs: thinning happened, or the decoder
    // reduced past what JPEGScaleForDrawing chose.
    if (step > 1 || layout.Scale > JPEGScaleForDrawing(job.Width, job.Height, options.DrawnWidth, options.DrawnHeight))
        context.Warn("JPEG image of " + std::to_string(job.Width) + " x " + std::to_string(job.Height) +
                         " pixels decoded at a reduced size, " + std::to_string(layout.Width) + " x " +
                         std::to_string(layout.Height) + ", to stay within the picture size limit",
                     objectNumber);
    // A sink that refuses the layout ends the decode without a warning.
    if (!sink.Begin(layout)) {
        EndDecode(&job);
        return false;
    }
    std::unique_ptr<unsigned char[]> scratch(step > 1 ? new unsigned char[std::size_t(width) * std::size_t(components)]
                                                      : nullptr);
    TRowJob rowJob{&sink, scratch.get(), step, layout.Width, layout.Height, components, 0, false};
    const bool complete = ReadSampleRows(&job, &rowJob);
    rows = rowJob.RowsKept;
    if (!complete)
        context.Warn(std::string("JPEG image damaged after ") + std::to_string(rowJob.RowsKept) +
                         " rows: " + job.Error.Message,
                     objectNumber);
    else if (job.Error.Warnings > 0 && !rowJob.Stopped)
        context.Warn(std::string("JPEG image damaged: ") + job.Error.FirstWarning, objectNumber);
    EndDecode(&job);
    if (rowJob.Stopped)
        return false;
    // Returns false when the sink stopped. A damaged file still counts as decoded if any row
    // reached the sink.
    return complete || rowJob.RowsKept > 0;
}

// The temporary picture has no bytes, so SaveToStream compresses the page. The quality is clamped
// to 1 to 100, and a failed encode gives an empty string and a warning.
std::string EncodePageJPEG(TPDFContext& context, const QImage& page, int quality)
{
    TPDFJPEGImage picture(context);
    picture.Assign(page);
    picture.SetQuality(quality);
    std::string out;
    picture.SaveToStream(out);
    return out;
}

} // namespace pw::pdf
