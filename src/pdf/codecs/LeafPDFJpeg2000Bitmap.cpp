/*
 * Decodes a JPEG 2000 image, either a JP2 file or a bare codestream, from memory through OpenJPEG
 * into an interleaved 8-bit bitmap, and encodes a bitmap back into a JP2 file. LoadFromStream
 * recognises the format, checks the size header against the caps before OpenJPEG allocates
 * anything, cuts overlong tile-part lengths, and then calls Decode. Decode first tries the
 * coarsest resolution level that still covers the drawn size, and falls back to the level the cap
 * alone needs. It then copies each component into its byte of every pixel. The memory reader and
 * writer callbacks let OpenJPEG streams work on a span and a growing vector. FReduction and
 * FDrawnReduction record the levels chosen by the last decode.
 */
#include "pdf/codecs/LeafPDFJpeg2000Bitmap.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace pw::pdf {

namespace {

// Read cursor over the caller's bytes. Data must outlive the stream, and Pos stays within Size
// because reads and skips clamp and seeks refuse anything beyond it.
struct TMemoryReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};

// A short read returns what is left, so 10 bytes remaining with 4096 asked gives 10. At the end it
// returns (OPJ_SIZE_T)-1, which OpenJPEG takes as the end of the stream.
OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* r = static_cast<TMemoryReader*>(user);
    if (r->Pos >= r->Size)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(bytes, r->Size - r->Pos);
    std::memcpy(buffer, r->Data + r->Pos, n);
    r->Pos += n;
    return n;
}

// Returns the distance actually moved, clamped to the data, negative when going back. From Pos 5,
// a skip of -8 moves back 5 and returns -5.
OPJ_OFF_T SkipMemory(OPJ_OFF_T bytes, void* user)
{
    auto* r = static_cast<TMemoryReader*>(user);
    if (bytes < 0) {
        const size_t back = std::min<size_t>(static_cast<size_t>(-bytes), r->Pos);
        r->Pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(bytes), r->Size - r->Pos);
    r->Pos += n;
    return static_cast<OPJ_OFF_T>(n);
}

// An absolute seek to exactly Size is allowed and leaves the reader at the end. A negative
// position or one past the data is refused.
OPJ_BOOL SeekMemory(OPJ_OFF_T pos, void* user)
{
    auto* r = static_cast<TMemoryReader*>(user);
    if (pos < 0 || static_cast<uint64_t>(pos) > r->Size)
        return OPJ_FALSE;
    r->Pos = static_cast<size_t>(pos);
    return OPJ_TRUE;
}

// Growing output buffer. After a seek back, Pos can be below Data.size(), and later writes then
// overwrite in place.
struct TMemoryWriter {
    std::vector<uint8_t> Data;
    size_t Pos = 0;
};

// Grows Data to cover Pos + bytes before copying, so every write succeeds and reports all its
// bytes.
OPJ_SIZE_T WriteMemory(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* w = static_cast<TMemoryWriter*>(user);
    if (w->Data.size() < w->Pos + bytes)
        w->Data.resize(w->Pos + bytes);
    std::memcpy(w->Data.data() + w->Pos, buffer, bytes);
    w->Pos += bytes;
    return bytes;
}

// A skip back past the start is refused with -1. A skip forward past the end zero-fills the gap by
// resizing.
OPJ_OFF_T SkipWriter(OPJ_OFF_T bytes, void* user)
{
    auto* w = static_cast<TMemoryWriter*>(user);
    if (bytes < 0 && static_cast<size_t>(-bytes) > w->Pos)
        return -1;
    w->Pos = static_cast<size_t>(static_cast<OPJ_OFF_T>(w->Pos) + bytes);
    if (w->Data.size() < w->Pos)
        w->Data.resize(w->Pos);
    return bytes;
}

// A seek past the end zero-fills up to the new position, as a forward skip does.
OPJ_BOOL SeekWriter(OPJ_OFF_T pos, void* user)
{
    auto* w = static_cast<TMemoryWriter*>(user);
    if (pos < 0)
        return OPJ_FALSE;
    w->Pos = static_cast<size_t>(pos);
    if (w->Data.size() < w->Pos)
        w->Data.resize(w->Pos);
    return OPJ_TRUE;
}

// Discards OpenJPEG's messages. Failures still surface through return values, which are turned
// into EJpeg2000Error.
void Quiet(const char*, void*)
{
}

// Deleters let each OpenJPEG object be released on every throw and early return.
struct TCodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TStreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using TCodecPtr = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TStreamPtr = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TImagePtr = std::unique_ptr<opj_image_t, TImageDeleter>;

void SilenceCodec(opj_codec_t* codec)
{
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
}

// A JP2 file is recognised by these first eight bytes, and a bare codestream by these first four,
// which CheckImageSize also expects where the codestream starts.
constexpr uint8_t JP2Signature[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
constexpr uint8_t CodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

// Signed samples are shifted into the unsigned range, 8-bit ones keep their low byte, and other
// precisions scale to 0..255. A 12-bit 4095 gives 255 and 2048 gives 127. A signed 8-bit -128
// gives 0. Clamping prec to 1..31 keeps the shifts defined.
uint8_t SampleToByte(int64_t value, const opj_image_comp_t& c)
{
    const uint32_t prec = std::clamp<uint32_t>(c.prec, 1, 31);
    if (c.sgnd)
        value += int64_t(1) << (prec - 1);
    if (prec == 8)
        return static_cast<uint8_t>(value & 0xFF);
    const int64_t scaled = value * 255 / ((int64_t(1) << prec) - 1);
    return static_cast<uint8_t>(std::clamp<int64_t>(scaled, 0, 255));
}

// Reads bytes bytes big-endian with no bounds check, so callers check that at + bytes fits within
// d.
uint32_t BigEndian(std::span<const uint8_t> d, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | d[at + static_cast<size_t>(i)];
    return v;
}

// Where the codestream starts: at once, or in the JP2 file's contiguous codestream box.
std::optional<size_t> FindCodestream(std::span<const uint8_t> d, bool jp2)
{
    if (!jp2)
        return 0;
    size_t at = 0;
    while (at + 8 <= d.size()) {
        uint64_t length = BigEndian(d, at, 4);
        size_t header = 8;
        if (length == 1) {
            if (at + 16 > d.size())
                return std::nullopt;
            length = uint64_t(BigEndian(d, at + 8, 4)) << 32 | BigEndian(d, at + 12, 4);
            header = 16;
        } else if (length == 0) {
            // For example, a last box at offset 100 of 1000 bytes with length 0 is taken as 900
            // long.
            length = d.size() - at;
        }
        // The type is tested before the length, so a codestream box whose length overruns the data
        // is still found. CheckImageSize then checks its own reads against d.size().
        if (BigEndian(d, at + 4, 4) == 0x6A703263) // "jp2c"
            return at + header;
        // A length of at least the header size also guarantees that the walk moves forward.
        if (length < header || length > d.size() - at)
            return std::nullopt;
        at += static_cast<size_t>(length);
    }
    return std::nullopt;
}

// Whether the JP2 header box holds a palette: its indices must not be averaged.
bool HasPalette(std::span<const uint8_t> d, bool jp2)
{
    if (!jp2)
        return false;
    // The boxes of d[from, to), each as (type, contents' start, contents' end).
    const auto boxes = [&](size_t from, size_t to, const auto& visit) {
        size_t at = from;
        while (at + 8 <= to) {
            uint64_t length = BigEndian(d, at, 4);
            size_t header = 8;
            if (length == 1) {
                if (at + 16 > to)
                    return;
                length = uint64_t(BigEndian(d, at + 8, 4)) << 32 | BigEndian(d, at + 12, 4);
                header = 16;
            } else if (length == 0) {
                length = to - at;
            }
            if (length < header || length > to - at)
                return;
            // A box whose length runs past `to` ends the walk, so an inner box cannot reach
            // outside its parent.
            if (visit(BigEndian(d, at + 4, 4), at + header, at + static_cast<size_t>(length)))
                return;
            at += static_cast<size_t>(length);
        }
    };
    bool palette = false;
    boxes(0, d.size(), [&](uint32_t type, size_t from, size_t to) {
        if (type == 0x6A703268) // "jp2h"
            boxes(from, to, [&](uint32_t inner, size_t, size_t) {
                palette = palette || inner == 0x70636C72; // "pclr"
                return palette;
            });
        return type == 0x6A703263; // "jp2c": the header is before it
    });
    return palette;
}

// Halvings of the resolution that JPEG 2000 allows at most.
constexpr uint32_t MaxReduction = 32;

// Rounds up. With value 5 and 1 halving the result is 3. Callers keep halvings at most 33, so the
// shift stays defined.
uint64_t CeilDivPow2(uint64_t value, uint32_t halvings)
{
    return (value + (uint64_t(1) << halvings) - 1) >> halvings;
}

// The fewest halvings that bring the image area x0..x1 by y0..y1 within the
// cap, as OpenJPEG reduces it; more than MaxReduction when none does.
uint32_t ReductionToFit(uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1, const TCodecLimits& limits)
{
    // Sizes are taken on the reference grid, so x0 = 3 and x1 = 10 halved once give ceil(10/2) -
    // ceil(3/2) = 3 columns, not ceil(7/2) = 4.
    for (uint32_t halvings = 0; halvings <= MaxReduction; ++halvings) {
        const uint64_t width = CeilDivPow2(x1, halvings) - CeilDivPow2(x0, halvings);
        const uint64_t height = CeilDivPow2(y1, halvings) - CeilDivPow2(y0, halvings);
        if (FitsImageCap(static_cast<int64_t>(width), static_cast<int64_t>(height), limits))
            return halvings;
    }
    // MaxReduction + 1 tells callers that no level fits.
    return MaxReduction + 1;
}

// The most halvings, below levels, that keep the image area x0..x1 by y0..y1
// at least width x height, as OpenJPEG reduces it.
uint32_t ReductionToCover(uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1, uint64_t width, uint64_t height,
                          uint32_t levels)
{
    // A reduction must stay below the number of levels. For an image 4000 wide drawn 900 wide with
    // 6 levels, 2000 and 1000 still cover 900 but 500 does not, so this returns 2.
    uint32_t halvings = 0;
    while (halvings + 1 < levels && halvings < MaxReduction &&
           CeilDivPow2(x1, halvings + 1) - CeilDivPow2(x0, halvings + 1) >= width &&
           CeilDivPow2(y1, halvings + 1) - CeilDivPow2(y0, halvings + 1) >= height)
        ++halvings;
    return halvings;
}

// The resolution levels that every component's default coding gives; 1 when unknown.
uint32_t ResolutionLevels(opj_codec_t* codec)
{
    // Only the default tile coding is read. A tile that codes fewer levels makes opj_decode fail
    // at the drawn level, and Decode handles that.
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return 1;
    // Starting above any valid count lets the minimum over components win. With no coding info the
    // result is 1, so no drawn reduction is tried.
    uint32_t levels = info->m_default_tile_info.tccp_info ? MaxReduction + 1 : 1;
    for (uint32_t i = 0; info->m_default_tile_info.tccp_info && i < info->nbcomps; ++i)
        levels = std::min(levels, info->m_default_tile_info.tccp_info[i].numresolutions);
    opj_destroy_cstr_info(&info);
    return std::max<uint32_t>(levels, 1);
}

// OpenJPEG keeps structures for every code block of the full image even when
// it decodes a lower resolution, so the full size is bounded too.
bool WithinFullSize(uint64_t width, uint64_t height, uint64_t components, const TCodecLimits& limits)
{
    // The full-size sample count may be at most 32 times MaxImagePixels. An overflow in any
    // product counts as too large.
    constexpr uint64_t FullSizeImages = 32;
    uint64_t samples = 0, bound = 0;
    return !__builtin_mul_overflow(width, height, &samples) && !__builtin_mul_overflow(samples, components, &samples) &&
           !__builtin_mul_overflow(limits.MaxImagePixels, FullSizeImages, &bound) && samples <= bound;
}

// Checks the image size (SIZ) against the cap before OpenJPEG sees it: the
// library allocates its tile structures while reading the header.
void CheckImageSize(std::span<const uint8_t> d, bool jp2, const TCodecLimits& limits)
{
    // The 42 bytes are the two markers, Lsiz and Rsiz (8), eight 4-byte fields (32) and Csiz (2).
    const std::optional<size_t> start = FindCodestream(d, jp2);
    if (!start || *start + 42 > d.size() || BigEndian(d, *start, 4) != 0xFF4FFF51)
        throw EJpeg2000Error("JPEG 2000 image decoding failed");
    const size_t siz = *start + 4 + 4; // after the markers, Lsiz and Rsiz
    const uint64_t xsiz = BigEndian(d, siz, 4), ysiz = BigEndian(d, siz + 4, 4);
    const uint64_t xosiz = BigEndian(d, siz + 8, 4), yosiz = BigEndian(d, siz + 12, 4);
    const uint64_t xtsiz = BigEndian(d, siz + 16, 4), ytsiz = BigEndian(d, siz + 20, 4);
    const uint64_t xtosiz = BigEndian(d, siz + 24, 4), ytosiz = BigEndian(d, siz + 28, 4);
    const uint64_t components = BigEndian(d, siz + 32, 2);
    // These checks keep the tile arithmetic below defined. A nonzero tile size avoids division by
    // zero, and a tile origin at or before an image origin that lies below the image end keeps the
    // subtractions positive.
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz ||
        components == 0)
        throw EJpeg2000Error("JPEG 2000 image decoding failed");
    // The image is refused when even the deepest reduction exceeds the cap, or when the full-size
    // structures would be too large.
    if (ReductionToFit(xosiz, xsiz, yosiz, ysiz, limits) > MaxReduction ||
        !WithinFullSize(xsiz - xosiz, ysiz - yosiz, components, limits))
        throw EJpeg2000Error("JPEG 2000 image too large");
    // Tiles across are ceil((xsiz - xtosiz) / xtsiz). For example, 1000 wide with no offset and
    // 256-wide tiles gives 4.
    const uint64_t tiles = ((xsiz - xtosiz + xtsiz - 1) / xtsiz) * ((ysiz - ytosiz + ytsiz - 1) / ytsiz);
    // At most MaxImagePixels / 1024 tile-components are allowed, but never fewer than 4096, so
    // small caps still admit ordinary tilings.
    if (tiles * components > std::max<uint64_t>(limits.MaxImagePixels / 1024, 4096))
        throw EJpeg2000Error("JPEG 2000 image decoding failed");
}

// OpenJPEG allocates a tile-part's declared length before it reads it, so a
// length beyond the data is cut to the data: a cut file then decodes what it
// holds. Returns the patched copy, or nothing when no length needed it.
std::optional<std::vector<uint8_t>> ClampTilePartLengths(std::span<const uint8_t> d, size_t start)
{
    // Coded data never holds 0xFF followed by a byte above 0x8F, so every
    // FF 90 00 0A is a tile-part header, wherever damage has left it.
    std::optional<std::vector<uint8_t>> patched;
    // Ten bytes are needed for the marker, Lsot, Isot and the 4-byte Psot at at + 6. A Psot of 0,
    // meaning to the end of the data, is within left and stays as it is.
    for (size_t at = start; at + 10 <= d.size(); ++at) {
        if (d[at] != 0xFF || d[at + 1] != 0x90 || d[at + 2] != 0x00 || d[at + 3] != 0x0A)
            continue;
        // Psot counts from the marker itself. With 500 bytes left from the marker, a Psot of 2000
        // is rewritten as 500.
        const size_t left = d.size() - at;
        if (BigEndian(d, at + 6, 4) <= left)
            continue;
        // The copy is made once, at the first length that needs cutting. The scan keeps reading d,
        // whose offsets match the copy.
        if (!patched)
            patched.emplace(d.begin(), d.end());
        // The cut length is written back big-endian.
        for (int i = 0; i < 4; ++i)
            (*patched)[at + 6 + static_cast<size_t>(i)] = static_cast<uint8_t>(left >> (24 - 8 * i));
    }
    return patched;
}

// Rounds in the current rounding mode, ties to even by default, and then clamps to a byte.
uint8_t ClampRound(double v)
{
    return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

} // namespace

// A bad format or size throws before any field changes, so the previous bitmap stays intact.
void TJpeg2000Bitmap::SetSize(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4)
        throw EJpeg2000Error("Unsupported JPEG 2000 pixel format");
    // A 0 x 0 size is exempt from the cap and empties the bitmap.
    if ((width != 0 || height != 0) && !FitsImageCap(width, height, FLimits))
        throw EJpeg2000Error("JPEG 2000 image too large");
    FWidth = width;
    FHeight = height;
    FBytesPerPixel = bytesPerPixel;
    FPixels.assign(Stride() * static_cast<size_t>(height), 0);
}

void TJpeg2000Bitmap::LoadFromStream(std::span<const uint8_t> data)
{
    // Properties are reset first, so a throw leaves no values from a previous image.
    FSpace = TJpeg2000Space::Unspecified;
    FAlpha = false;
    FReduction = 0;
    FDrawnReduction = 0;
    OPJ_CODEC_FORMAT format;
    // Both forms need at least eight bytes, although only four are compared for a codestream.
    if (data.size() >= 8 && std::equal(JP2Signature, JP2Signature + 8, data.begin()))
        format = OPJ_CODEC_JP2;
    else if (data.size() >= 8 && std::equal(CodestreamStart, CodestreamStart + 4, data.begin()))
        format = OPJ_CODEC_J2K;
    else
        throw EJpeg2000Error("Unknown JPEG 2000 file type");
    // CheckImageSize throws when the codestream start is not found, so the dereference that
    // follows has a value.
    CheckImageSize(data, format == OPJ_CODEC_JP2, FLimits);
    const std::optional<std::vector<uint8_t>> patched =
        ClampTilePartLengths(data, *FindCodestream(data, format == OPJ_CODEC_JP2));
    // The patched copy lives until LoadFromStream returns, which covers both Decode calls.
    if (patched)
        data = *patched;

    const bool jp2 = format == OPJ_CODEC_JP2;
    // A palette's indices would be averaged at a reduced level, so such images go straight to the
    // cap level. When the drawn level returns false, the image is decoded again without it.
    if (FDrawnWidth > 0 && FDrawnHeight > 0 && !HasPalette(data, jp2) && Decode(data, jp2, true))
        return;
    Decode(data, jp2, false);
}

bool TJpeg2000Bitmap::Decode(std::span<const uint8_t> data, bool jp2, bool drawnLevel)
{
    // The reductions are reset so that a throw reports none.
    FReduction = 0;
    FDrawnReduction = 0;
    const OPJ_CODEC_FORMAT format = jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
    // The reader is declared before the stream, so it is destroyed after the stream that points to
    // it.
    TMemoryReader reader{data.data(), data.size()};
    // OPJ_TRUE makes this an input stream.
    TStreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    TCodecPtr codec(opj_create_decompress(format));
    if (!stream || !codec)
        throw EJpeg2000Error("JPEG 2000 image decoding failed");
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), ReadMemory);
    opj_stream_set_skip_function(stream.get(), SkipMemory);
    opj_stream_set_seek_function(stream.get(), SeekMemory);
    SilenceCodec(codec.get());

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        throw EJpeg2000Error("JPEG 2000 image decoding failed");
    // A damaged or cut tile keeps what decoded.
    opj_decoder_set_strict_mode(codec.get(), OPJ_FALSE);

    opj_image_t* raw = nullptr;
    // Ownership passes at once, so the header image is destroyed on every path.
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    TImagePtr image(raw);
    if (!header || !image || image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0)
        throw EJpeg2000Error("JPEG 2000 image decoding failed");

    // An image beyond the cap, or drawn smaller than its pixels, is decoded
    // at a lower resolution level, which OpenJPEG gives halved as often as
    // levels are left out.
    const uint32_t capReduction = ReductionToFit(image->x0, image->x1, image->y0, image->y1, FLimits);
    if (capReduction > MaxReduction)
        throw EJpeg2000Error("JPEG 2000 image too large");
    uint32_t drawnReduction = 0;
    if (drawnLevel)
        drawnReduction =
            ReductionToCover(image->x0, image->x1, image->y0, image->y1, static_cast<uint64_t>(FDrawnWidth),
                             static_cast<uint64_t>(FDrawnHeight), ResolutionLevels(codec.get()));
    // The drawn size's level failing is no fault of the data: the caller decodes again without it.
    drawnLevel = drawnReduction > capReduction;
    const uint32_t reduction = std::max(capReduction, drawnReduction);
    // OpenJPEG refuses a factor that is not below some component's number of levels.
    if (reduction > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduction)) {
        if (drawnLevel)
            return false;
        throw EJpeg2000Error("JPEG 2000 image too large for its resolution levels");
    }
    FReduction = reduction;
    FDrawnReduction = drawnReduction;
    // The sizes the library will allocate, checked before it decodes.
    const uint64_t width = CeilDivPow2(image->x1, reduction) - CeilDivPow2(image->x0, reduction);
    const uint64_t height = CeilDivPow2(image->y1, reduction) - CeilDivPow2(image->y0, reduction);
    if (!FitsImageCap(static_cast<int64_t>(width), static_cast<int64_t>(height), FLimits))
        throw EJpeg2000Error("JPEG 2000 image decoding failed");
    uint64_t samples = 0;
    // Each component gets a row and a column of slack for its subsampling. Three full 1000 x 1000
    // components give about 3,006,003 samples, and a quarter of that must be within the pixel cap.
    for (uint32_t i = 0; i < image->numcomps; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        if (c.dx == 0 || c.dy == 0)
            throw EJpeg2000Error("JPEG 2000 image decoding failed");
        samples += (width / c.dx + 1) * (height / c.dy + 1);
    }
    if (samples / 4 > FLimits.MaxImagePixels)
        throw EJpeg2000Error("JPEG 2000 image decoding failed");

    // In non-strict mode a damaged tile can still leave partly decoded data.
    const bool decoded = opj_decode(codec.get(), stream.get(), image.get());
    // A tile that codes fewer levels than the others refuses the drawn level.
    if (!decoded && drawnLevel)
        return false;
    if (decoded)
        opj_end_decompress(codec.get(), stream.get());

    // Only 3 or 4 components are taken as colours. Any other count, such as grey with alpha, keeps
    // only the first component as grey.
    const uint32_t count = image->numcomps;
    const uint32_t used = (count == 3 || count == 4) ? count : 1;
    // A failed decode may leave a component without samples.
    for (uint32_t i = 0; i < used; ++i)
        if (!image->comps[i].data)
            throw EJpeg2000Error("JPEG 2000 image decoding failed");

    SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(used == 1 ? 1 : used));
    const bool sYCC = image->color_space == OPJ_CLRSPC_SYCC;
    bool hasAlpha = false;
    for (uint32_t i = 0; i < used; ++i)
        hasAlpha = hasAlpha || image->comps[i].alpha;
    // Opacity is kept only with four components, where it has its own byte.
    FAlpha = hasAlpha && used == 4;
    switch (image->color_space) {
    case OPJ_CLRSPC_UNSPECIFIED:
        FSpace = TJpeg2000Space::Unspecified;
        break;
    case OPJ_CLRSPC_SRGB:
        FSpace = TJpeg2000Space::RGB;
        break;
    case OPJ_CLRSPC_GRAY:
        FSpace = TJpeg2000Space::Grey;
        break;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
        FSpace = TJpeg2000Space::YCC;
        break;
    case OPJ_CLRSPC_CMYK:
        FSpace = TJpeg2000Space::CMYK;
        break;
    default:
        FSpace = TJpeg2000Space::Other;
        break;
    }

    const size_t bpp = static_cast<size_t>(FBytesPerPixel);
    for (uint32_t i = 0; i < used; ++i) {
        const opj_image_comp_t& c = image->comps[i];
        // The library reports an opacity channel but no colour channel
        // types; with opacity present the colours are taken as red, green, blue.
        size_t byte;
        // Without opacity, component i goes to byte count - 1 - i, so the first component lands in
        // byte 2 and the third in byte 0, in blue, green, red order. With opacity last, R, G, B, A
        // go to bytes 2, 1, 0, 3.
        if (used == 1)
            byte = 0;
        else if (c.alpha)
            byte = 3;
        else if (hasAlpha)
            byte = i < 3 ? 2 - i : 3;
        else
            byte = count - 1 - i;
        // For example, a three-component image that has an opacity component loses it here,
        // because byte 3 lies beyond a 3-byte pixel.
        if (byte >= bpp)
            continue;
        const uint32_t dx = c.dx, dy = c.dy;
        if (dx == 1 && dy == 1) {
            // Every pixel its own sample: the common case, a plain loop.
            const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(c.h, height));
            const uint32_t columns = static_cast<uint32_t>(std::min<uint64_t>(c.w, width));
            // Unsigned 8-bit samples are copied straight, without scaling.
            const bool plain = c.prec == 8 && !c.sgnd;
            for (uint32_t row = 0; row < rows; ++row) {
                uint8_t* out = ScanLine(static_cast<int32_t>(row)) + byte;
                const OPJ_INT32* src = c.data + static_cast<size_t>(row) * c.w;
                if (plain)
                    for (uint32_t col = 0; col < columns; ++col)
                        out[col * bpp] = static_cast<uint8_t>(src[col]);
                else
                    for (uint32_t col = 0; col < columns; ++col)
                        out[col * bpp] = SampleToByte(src[col], c);
            }
            continue;
        }
        // Each sample fills dx pixels of its row, and that row's byte is then copied down dy - 1
        // rows. With dx = dy = 2, the sample at column 3 of row 1 fills pixels 6 and 7 of row 2,
        // and row 3 copies them.
        for (uint32_t row = 0; row < c.h; ++row) {
            const uint64_t y = uint64_t(row) * dy;
            if (y >= height)
                break;
            uint8_t* line = ScanLine(static_cast<int32_t>(y));
            const OPJ_INT32* src = c.data + static_cast<size_t>(row) * c.w;
            for (uint32_t col = 0; col < c.w; ++col) {
                const uint64_t x = uint64_t(col) * dx;
                if (x >= width)
                    break;
                const uint8_t v = SampleToByte(src[col], c);
                const uint64_t end = std::min<uint64_t>(x + dx, width);
                for (uint64_t px = x; px < end; ++px)
                    line[px * bpp + byte] = v;
            }
            for (uint32_t k = 1; k < dy && y + k < height; ++k) {
                uint8_t* copy = ScanLine(static_cast<int32_t>(y + k));
                for (uint64_t px = 0; px < width; ++px)
                    copy[px * bpp + byte] = line[px * bpp + byte];
            }
        }
    }

    // Only sYCC is converted; eYCC is reported as YCC and left as it is. Y is read from byte 2 and
    // the results go to R, G, B in bytes 2, 1, 0. Y 128, Cb 128, Cr 255 gives R 255 after
    // clamping, G 37 and B 128. A fourth byte is left untouched.
    if (sYCC && used >= 3) {
        for (size_t p = 0; p < FPixels.size(); p += bpp) {
            const double y = FPixels[p + 2], cb = FPixels[p + 1] - 128.0, cr = FPixels[p] - 128.0;
            FPixels[p + 2] = ClampRound(y + 1.402 * cr);
            FPixels[p + 1] = ClampRound(y - 0.34414 * cb - 0.71414 * cr);
            FPixels[p] = ClampRound(y + 1.772 * cb);
        }
    }
    return true;
}

void TJpeg2000Bitmap::SaveToStream(std::vector<uint8_t>& out) const
{
    // The output always has three or four components, with grey written as three equal colours.
    const uint32_t count = FBytesPerPixel == 4 ? 4 : 3;
    if (FWidth <= 0 || FHeight <= 0)
        throw EJpeg2000Error("Failed to create JPEG 2000 image struct for saving");
    opj_image_cmptparm_t parms[4];
    std::memset(parms, 0, sizeof(parms));
    for (uint32_t i = 0; i < count; ++i) {
        parms[i].dx = parms[i].dy = 1;
        parms[i].w = static_cast<OPJ_UINT32>(FWidth);
        parms[i].h = static_cast<OPJ_UINT32>(FHeight);
        parms[i].prec = 8;
        parms[i].sgnd = 0;
    }
    TImagePtr image(opj_image_create(count, parms, OPJ_CLRSPC_SRGB));
    if (!image)
        throw EJpeg2000Error("Failed to create JPEG 2000 image struct for saving");
    // The image area is set to match the bitmap exactly.
    image->x0 = image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(FWidth);
    image->y1 = static_cast<OPJ_UINT32>(FHeight);
    const size_t bpp = static_cast<size_t>(FBytesPerPixel);
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* line = ScanLine(y);
        for (int32_t x = 0; x < FWidth; ++x) {
            const uint8_t* px = line + static_cast<size_t>(x) * bpp;
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x);
            // A grey bitmap goes out as three equal colours.
            image->comps[0].data[at] = bpp == 1 ? px[0] : px[2];
            image->comps[1].data[at] = bpp == 1 ? px[0] : px[1];
            image->comps[2].data[at] = px[0];
            if (count == 4)
                image->comps[3].data[at] = px[3];
        }
    }
    // The fourth component is marked as opacity, matching FAlpha on load.
    if (count == 4)
        image->comps[3].alpha = 1;

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One quality layer, sized by rate.
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // Six resolution levels, fewer for pictures too small to halve that often.
    int resolutions = 6;
    while (resolutions > 1 && (std::min(FWidth, FHeight) >> (resolutions - 1)) == 0)
        --resolutions;
    parameters.numresolution = resolutions;
    if (Lossless) {
        // A rate of 0 asks for no rate limit, so with the default reversible wavelet the samples
        // are kept exactly.
        parameters.tcp_rates[0] = 0;
    } else {
        // The rate is a compression ratio over the raw bytes x. At Quality 15, q² is 10000, and
        // 100 x 100 RGB gives 30000 / (300 + 550 + 284) ≈ 26.5. At Quality 90 it gives about 5.3,
        // so higher Quality keeps more bytes.
        const float x = static_cast<float>(FWidth) * static_cast<float>(FHeight) * static_cast<float>(count);
        const float q = 115.0f - static_cast<float>(Quality);
        parameters.tcp_rates[0] = x / (x * 100.0f / (q * q) + 550.0f + 142.0f * static_cast<float>(count - 1));
    }

    TCodecPtr codec(opj_create_compress(OPJ_CODEC_JP2));
    TMemoryWriter writer;
    // OPJ_FALSE makes this an output stream.
    TStreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!codec || !stream)
        throw EJpeg2000Error("JPEG 2000 image encoding failed");
    SilenceCodec(codec.get());
    opj_stream_set_user_data(stream.get(), &writer, nullptr);
    opj_stream_set_write_function(stream.get(), WriteMemory);
    opj_stream_set_skip_function(stream.get(), SkipWriter);
    opj_stream_set_seek_function(stream.get(), SeekWriter);
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        throw EJpeg2000Error("JPEG 2000 image encoding failed");
    // The encoded file is appended to out, after anything already there.
    out.insert(out.end(), writer.Data.begin(), writer.Data.end());
}

} // namespace pw::pdf
