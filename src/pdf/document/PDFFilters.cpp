/*
 * Decodes the filters of PDF streams: a chain of filter steps is read from a stream dictionary,
 * and each step is undone in turn by its own decoder (zlib inflate, PNG and TIFF predictors,
 * ASCII85, ASCIIHex, RunLength, LZW). DecodeFilterChain runs ApplyFilter over the steps in front
 * of the first image codec. Every decoder is cut at the smaller of the caller's limit and the
 * context's DecodedStreamLimit, and all stages of one chain share a budget of four times that
 * limit. Damaged data is kept as far as it decodes, with a warning through the context.
 * TPDFZlibInflater and TPDFLZWDecompressor can also be pulled a piece at a time (Read, Pump and
 * Consume), and TPDFStream decodes its own data and can store new data compressed with zlib.
 */
#include "pdf/document/PDFFilters.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFInlineImage.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFStructure.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace pw::pdf {

namespace {

// All stages of one filter chain together may produce this many times the
// limit, so that a long chain of expanding filters cannot run for ever.
constexpr std::size_t ChainBudgetFactor = 4;

// Without a DecodeParms dictionary every key takes its default.
int32_t ParmInteger(const TPDFDictionary* parms, std::string_view key, int32_t defaultValue)
{
    return parms ? parms->GetInteger(key, defaultValue) : defaultValue;
}

// The defaults are those used for a missing key: Predictor 1, which UndoPredictor treats as no
// predictor, Colors 1, BitsPerComponent 8 and Columns 1. Flate and LZW share this reader.
template <class TParms> TParms ReadPredictorParms(const TPDFDictionary* parms)
{
    TParms result;
    result.Predictor = ParmInteger(parms, "Predictor", 1);
    result.Colors = ParmInteger(parms, "Colors", 1);
    result.BitsPerComponent = ParmInteger(parms, "BitsPerComponent", 8);
    result.Columns = ParmInteger(parms, "Columns", 1);
    return result;
}

// A caller's limit can lower the context's DecodedStreamLimit but never raise it.
std::size_t EffectiveLimit(const TPDFContext& context, std::size_t limit)
{
    return std::min(limit, context.Limits().DecodedStreamLimit);
}

// Undoes one stage, with its output held to limit by the decoder it calls. Unknown filters and the
// Crypt filter pass the data on unchanged.
std::string ApplyFilter(TPDFContext& context, const TPDFFilterStep& step, const std::string& data, std::size_t limit,
                        int64_t objectNumber)
{
    const TPDFDictionary* parms = step.Parms;
    switch (step.Filter) {
    case TPDFFilter::Flate: {
        const auto flate = ReadPredictorParms<TPDFFlateParms>(parms);
        // With no parms, or with a predictor below 2, the data is plainly inflated; otherwise
        // FlateDecodeWithPredictor inflates it and then undoes the predictor.
        if (!parms || flate.Predictor < 2)
            return DecompressText(context, data, limit, objectNumber);
        return FlateDecodeWithPredictor(context, data, flate, limit, objectNumber);
    }
    case TPDFFilter::ASCII85:
        return DecodeASCII85(context, data, limit, objectNumber);
    case TPDFFilter::ASCIIHex:
        return DecodeASCIIHex(context, data, limit);
    case TPDFFilter::RunLength:
        return DecodeRunLength(context, data, limit);
    case TPDFFilter::LZW: {
        TPDFLZWDecompressor decoder(context);
        // The decompressor's own Limit is only ever lowered here, to the stage's limit.
        decoder.Limit = std::min(decoder.Limit, limit);
        const auto lzw = ReadPredictorParms<TPDFLZWParms>(parms);
        // Any EarlyChange other than 1 turns early change off, so the code width grows one code
        // later.
        decoder.EarlyChange = ParmInteger(parms, "EarlyChange", 1) == 1;
        return decoder.DecompressWithParms(data, lzw);
    }
    case TPDFFilter::Crypt: {
        // Streams of a protected file are decrypted by the document before
        // they get here; only the identity filter can remain.
        auto* name = parms ? PDFCast<TPDFName>(parms->GetValue("Name", true)) : nullptr;
        // Only a named filter other than Identity warns; a Crypt step without a Name passes
        // silently.
        if (name && name->GetValue() != "Identity")
            context.Warn("Crypt filter \"" + name->GetValue() + "\" is not applied", objectNumber);
        return data;
    }
    default:
        context.Warn("Unknown stream filter \"" + step.Name + "\" skipped", objectNumber);
        return data;
    }
}

} // namespace

// Matches either the full name or the abbreviation. Entries with an empty abbreviation are
// skipped, so an empty name cannot match them. A name found nowhere is Unknown.
TPDFFilter PDFFilterFromName(std::string_view name)
{
    for (const TPDFFilterName& entry : PDFFilterNames) {
        if (name == entry.Name || (!entry.Abbreviation.empty() && name == entry.Abbreviation))
            return entry.Filter;
    }
    return TPDFFilter::Unknown;
}

// A filter missing from PDFFilterNames counts as no image codec.
bool IsPDFImageCodec(TPDFFilter filter)
{
    for (const TPDFFilterName& entry : PDFFilterNames) {
        if (entry.Filter == filter)
            return entry.ImageCodec;
    }
    return false;
}

// --- zlib ---

std::string CompressText(std::string_view bytes)
{
    // Empty input, input too long for zlib's uLong and a failing compress2 all give an empty
    // string. compressBound sizes the buffer for the worst case, and the buffer is then cut to the
    // size actually written.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uLong>::max())
        return {};
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// The z_stream is value-initialised, so its allocators and input fields are null, as inflateInit
// requires. Empty input or a failed inflateInit ends the inflater at once and frees the z_stream,
// so the destructor never calls inflateEnd on a stream that was not set up.
TPDFZlibInflater::TPDFZlibInflater(TPDFContext& context, std::string_view bytes, std::size_t limit,
                                   int64_t objectNumber)
    : FContext(&context), FInput(bytes), FLimit(EffectiveLimit(context, limit)), FObjectNumber(objectNumber),
      FStream(std::make_unique<z_stream>())
{
    FEnded = bytes.empty() || inflateInit(FStream.get()) != Z_OK;
    if (FEnded)
        FStream.reset();
}

TPDFZlibInflater::~TPDFZlibInflater()
{
    if (FStream)
        inflateEnd(FStream.get());
}

std::string TPDFZlibInflater::CutAtLimit(std::size_t limit)
{
    return "Flate data cut at the limit of " + std::to_string(limit) + " bytes";
}

// Calls Step until count bytes are written or the data ends, so a short count means the end.
std::size_t TPDFZlibInflater::Read(uint8_t* out, std::size_t count)
{
    std::size_t done = 0;
    while (done < count && !FEnded)
        done += Step(out + done, count - done);
    return done;
}

// One call of zlib. zlib goes on after the last byte that it has room for as
// far as it can without room for more (the end of the block, the end of the
// data and its Adler-32 check), so what it says there does not depend on the
// size of the pieces.
std::size_t TPDFZlibInflater::Step(uint8_t* out, std::size_t want)
{
    z_stream& zs = *FStream;
    // New input is handed to zlib only when zlib has used all it was given. avail_in is a uInt, so
    // at most 2^30 bytes go in at a time; FOffset marks how far the input has been handed over.
    if (zs.avail_in == 0 && FOffset < FInput.size()) {
        const std::size_t take = std::min<std::size_t>(FInput.size() - FOffset, std::size_t(1) << 30);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FInput.data() + FOffset));
        zs.avail_in = static_cast<uInt>(take);
        FOffset += take;
    }
    // With no room at all, one byte shows whether the data holds any.
    uint8_t spare = 0;
    // With a limit of 0, zlib writes into one spare byte. If it fills that byte, the data held
    // more than the limit allows, and the cut warning follows; produced stays 0.
    const bool noRoom = FLimit == 0;
    zs.next_out = noRoom ? &spare : out;
    // Room is the least of what was asked, what is left under the limit and 2^30. For example,
    // with a limit of 100, 90 bytes already produced and 64 wanted, the room is 10. It is never 0
    // here, because reaching the limit ends the inflater.
    zs.avail_out = noRoom ? 1 : static_cast<uInt>(std::min({want, FLimit - FProduced, std::size_t(1) << 30}));
    const uInt room = zs.avail_out;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = noRoom ? 0 : room - zs.avail_out;
    FProduced += produced;
    // Output that reaches the limit is cut there, with a warning unless the data ends with it.
    if ((produced > 0 && FProduced == FLimit) || (noRoom && zs.avail_out == 0)) {
        FEnded = true;
        if (rc != Z_STREAM_END || noRoom)
            FContext->Warn(CutAtLimit(FLimit), FObjectNumber);
        return produced;
    }
    // Z_OK: more output may follow on the next call.
    if (rc == Z_OK)
        return produced;
    FEnded = true;
    if (rc == Z_STREAM_END)
        return produced;
    // Other readers show what inflated before a fault, and data that fails
    // only its checksum is whole: keep the bytes, say what was wrong.
    const std::string kept = "; kept the " + std::to_string(FProduced) + " bytes inflated";
    // A buffer error with every input byte handed over means the data is cut short. A failing
    // Adler-32 is reported as just that. Any other fault warns with zlib's message or its code.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && FOffset >= FInput.size())
        FContext->Warn("Flate data ends early" + kept, FObjectNumber);
    else if (rc == Z_DATA_ERROR && zs.msg && std::string_view(zs.msg) == "incorrect data check")
        FContext->Warn("Flate data fails its Adler-32 check" + kept, FObjectNumber);
    else if (rc == Z_MEM_ERROR)
        throw std::bad_alloc();
    else
        FContext->Warn(std::string("Flate data damaged (") + (zs.msg ? zs.msg : "error " + std::to_string(rc)) + ")" +
                           kept,
                       FObjectNumber);
    return produced;
}

// Inflates the whole stream into one string. Empty input, or an inflater that could not start,
// gives an empty result.
std::string DecompressText(TPDFContext& context, std::string_view bytes, std::size_t limit, int64_t objectNumber)
{
    TPDFZlibInflater inflater(context, bytes, limit, objectNumber);
    std::string out;
    if (inflater.Ended())
        return out;
    // Appending to one string grows it geometrically: linear time for any size.
    out.reserve(std::min<std::size_t>(EffectiveLimit(context, limit), std::max<std::size_t>(bytes.size() * 4, 4096)));
    unsigned char chunk[65536];
    while (!inflater.Ended())
        out.append(reinterpret_cast<const char*>(chunk), inflater.Read(chunk, sizeof chunk));
    return out;
}

namespace {

// The Paeth predictor, without branches: ties go to left, then up.
inline int Paeth(int a, int b, int c)
{
    // Here a is the left byte, b the one above and c the one above-left. For example, with a=10,
    // b=20 and c=15: pa=5, pb=5 and pc=|30-30|=0, so c (15) is chosen.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    const int best = pb < pa ? pb : pa;
    return pc < best ? c : ab;
}

} // namespace

// Undoes one PNG predictor type in place; prior is the row above, already undone, or null for the
// first row. Bytes before bpp have no left neighbour, which counts as 0. Sums wrap modulo 256.
// Type 0 (None) and unknown types leave the row as it is.
void UndoPredictorRow(uint8_t* row, const uint8_t* prior, std::size_t length, std::size_t bpp, int type)
{
    const std::size_t lead = std::min(bpp, length);
    switch (type) {
    case 1: // Sub, and the TIFF predictor
        for (std::size_t i = bpp; i < length; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        break;
    case 2: // Up
        // With no row above, Up adds zero.
        if (prior) {
            for (std::size_t i = 0; i < length; ++i)
                row[i] = static_cast<uint8_t>(row[i] + prior[i]);
        }
        break;
    case 3: // Average
        if (!prior) {
            for (std::size_t i = bpp; i < length; ++i)
                row[i] = static_cast<uint8_t>(row[i] + row[i - bpp] / 2);
            break;
        }
        for (std::size_t i = 0; i < lead; ++i)
            row[i] = static_cast<uint8_t>(row[i] + prior[i] / 2);
        for (std::size_t i = lead; i < length; ++i)
            row[i] = static_cast<uint8_t>(row[i] + (row[i - bpp] + prior[i]) / 2);
        break;
    case 4: // Paeth: with no row above it is the left byte, as Sub
        if (!prior) {
            for (std::size_t i = bpp; i < length; ++i)
                row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
            break;
        }
        for (std::size_t i = 0; i < lead; ++i)
            row[i] = static_cast<uint8_t>(row[i] + prior[i]);
        for (std::size_t i = lead; i < length; ++i)
            row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - bpp], prior[i], prior[i - bpp]));
        break;
    default:
        break;
    }
}

// Bytes in one whole pixel, rounded down and at least 1. For example, 3 colors at 8 bits give 3,
// and 1 color at 4 bits gives 1. PNG predictors with 3 colors at 4 bits (12 bits) give 2, where
// the division alone would give 1.
std::size_t PredictorBytesPerPixel(int32_t predictor, int32_t colors, int32_t bitsPerComponent)
{
    const uint64_t pixelBits = uint64_t(std::max(colors, 1)) * uint64_t(std::max(bitsPerComponent, 1));
    if (predictor >= 10 && colors == 3 && bitsPerComponent == 4)
        return 2;
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::min<uint64_t>(pixelBits / 8, SIZE_MAX)));
}

// Undoes a predictor in place over rows of Columns pixels. Nothing happens for a predictor below 2
// or for parameters that are not positive. PNG predictors (10 and up) have a type byte leading
// each row, which is stripped. Predictor 2 is Sub on every row. Other values only lose a partial
// last row. For example, with 4 columns, 1 color and 8 bits under PNG, the stride is 5: 12 bytes
// give 2 rows and a 2-byte tail, which becomes one data byte with Keep and is dropped otherwise.
void UndoPredictor(std::string& data, int32_t predictor, int32_t colors, int32_t bitsPerComponent, int32_t columns,
                   TPDFPartialRow partialRow)
{
    if (predictor < 2 || columns <= 0 || colors <= 0 || bitsPerComponent <= 0)
        return;
    const bool png = predictor >= 10;
    const bool keepPartial = partialRow == TPDFPartialRow::Keep;
    const uint64_t pixelBits = uint64_t(colors) * uint64_t(bitsPerComponent);
    // Rows wider than the data hold at most the one incomplete row; the
    // test keeps the row size's arithmetic within 64 bits.
    const bool rowFits = pixelBits <= (uint64_t(data.size()) * 8 + 8) / uint64_t(columns);
    // A row too wide for the data gets a size near UINT64_MAX, so rows is 0 and all the data is
    // the tail; minus one keeps stride from overflowing.
    const uint64_t rowBytes = rowFits ? (pixelBits * uint64_t(columns) + 7) / 8 : UINT64_MAX - 1;
    const uint64_t stride = rowBytes + (png ? 1 : 0);
    std::size_t rows = static_cast<std::size_t>(data.size() / stride);
    std::size_t tail = static_cast<std::size_t>(data.size() % stride);
    // A PNG row of its type byte alone holds no data.
    if (!keepPartial || (png && tail < 2))
        tail = 0;
    // With no whole row and no tail kept, the result is empty, not the predicted bytes.
    if (rows == 0 && tail == 0) {
        data.clear();
        return;
    }
    const std::size_t bpp = PredictorBytesPerPixel(predictor, colors, bitsPerComponent);
    const std::size_t length = rows > 0 ? static_cast<std::size_t>(rowBytes) : 0;
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    // Row r is read from r*(length+1) and moved down to r*length. Rows are taken in order, so no
    // source not yet read is overwritten, and the row above is already undone when it serves as
    // prior. With no whole rows, length is 0 and the tail row starts at 0 with no prior.
    auto undo = [&](std::size_t r, std::size_t rowLength) {
        uint8_t* row = bytes + r * length;
        int type = 0;
        if (png) {
            const uint8_t* source = bytes + r * (length + 1);
            type = source[0];
            std::memmove(row, source + 1, rowLength);
        } else if (predictor == 2) {
            type = 1;
        }
        UndoPredictorRow(row, r > 0 ? row - length : nullptr, rowLength, bpp, type);
    };
    for (std::size_t r = 0; r < rows; ++r)
        undo(r, length);
    // A PNG tail loses its type byte.
    const std::size_t tailLength = tail > 0 ? tail - (png ? 1 : 0) : 0;
    if (tailLength > 0)
        undo(rows, tailLength);
    data.resize(rows * length + tailLength);
}

std::string FlateDecodeWithPredictor(TPDFContext& context, std::string_view bytes, const TPDFFlateParms& parms,
                                     std::size_t limit, int64_t objectNumber)
{
    // Inflate warnings come first, and the predictor is then undone over whatever was kept.
    std::string data = DecompressText(context, bytes, limit, objectNumber);
    UndoPredictor(data, parms.Predictor, parms.Colors, parms.BitsPerComponent, parms.Columns);
    return data;
}

// --- ASCII85 and ASCIIHex ---

std::string DecodeASCII85(TPDFContext& context, std::string_view bytes, std::size_t limit, int64_t objectNumber)
{
    // The limit is in force before any character is kept, so the tests below see the effective
    // limit.
    limit = EffectiveLimit(context, limit);
    // Every "z" keeps five characters: beyond what can reach the limit only
    // the last two kept characters are still needed, for the "~>" test.
    const std::size_t keepAtMost =
        limit / 4 < std::numeric_limits<std::size_t>::max() / 8 ? (limit / 4 + 1) * 5 : bytes.size() * 5;
    std::string kept;
    kept.reserve(std::min(bytes.size(), keepAtMost));
    std::size_t keptCount = 0;
    char last[2] = {0, 0};
    // Past keepAtMost characters are only counted. last tracks the final two kept characters, and
    // a "z" leaves them as "!!".
    auto keep = [&](char c, std::size_t count) {
        if (kept.size() < keepAtMost)
            kept.append(count, c);
        keptCount += count;
        last[0] = count > 1 ? c : last[1];
        last[1] = c;
    };
    // Whitespace and any character outside '!'..'u' other than '~' are dropped. '>' lies within
    // that range, so it is kept for the marker test.
    for (unsigned char c : bytes) {
        if (c == 'z')
            keep('!', 5);
        else if ((c >= '!' && c <= 'u') || c == '~')
            keep(static_cast<char>(c), 1);
    }
    // The last two kept characters must be "~>". Anything else decodes to nothing, with a warning
    // unless the input was empty.
    if (keptCount < 2 || last[0] != '~' || last[1] != '>') {
        if (!bytes.empty())
            context.Warn("ASCII85 data without its end marker \"~>\" decodes to nothing", objectNumber);
        return {};
    }
    // The marker is removed only if it was stored; when keeping stopped early, it was never
    // appended.
    if (kept.size() == keptCount)
        kept.resize(kept.size() - 2);

    std::string out;
    out.reserve(std::min(limit, kept.size() / 5 * 4 + 4));
    // Reads five base-85 digits into a value and writes its top outputBytes bytes. A group above
    // 2^32-1 is taken as zero rather than stopping the decode.
    auto emitGroup = [&](const char* group, std::size_t outputBytes) {
        uint64_t value = 0;
        for (int i = 0; i < 5; ++i)
            value = value * 85 + static_cast<uint64_t>(static_cast<unsigned char>(group[i]) - 33);
        if (value > 0xFFFFFFFFu)
            value = 0;
        for (std::size_t i = 0; i < outputBytes; ++i)
            out += static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    };
    std::size_t i = 0;
    // Whole groups run while the output is under the limit. Each group adds 4 bytes, so the output
    // can pass the limit by up to 3, which is trimmed below.
    for (; i + 5 <= kept.size() && out.size() < limit; i += 5)
        emitGroup(kept.data() + i, 4);
    const std::size_t rest = kept.size() - i;
    // A final group of n characters (2 to 4) is padded with 'u', the highest digit, and gives n-1
    // bytes; for example, 3 characters give 2 bytes. A single leftover character gives nothing.
    if (rest >= 2 && rest < 5 && out.size() < limit) {
        char group[5] = {'u', 'u', 'u', 'u', 'u'};
        std::memcpy(group, kept.data() + i, rest);
        emitGroup(group, rest - 1);
    }
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

// Decodes pairs of hex digits up to the first '>' or the end, skipping characters that are not hex
// digits; no end marker is required. An odd last digit is padded with 0, so "A" gives 0xA0.
std::string DecodeASCIIHex(TPDFContext& context, std::string_view bytes, std::size_t limit)
{
    limit = EffectiveLimit(context, limit);
    std::string out;
    out.reserve(std::min(limit, bytes.size() / 2 + 1));
    int high = -1;
    for (unsigned char c : bytes) {
        if (c == '>')
            break;
        const int v = HexDigitValue(static_cast<char>(c));
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() >= limit)
            return out;
        out += static_cast<char>(high * 16 + v);
        high = -1;
    }
    if (high >= 0 && out.size() < limit)
        out += static_cast<char>(high * 16);
    return out;
}

// A length byte of 0-127 copies the next length+1 bytes, 129-255 repeats the next byte 257-length
// times (254 gives 3 copies), and 128 ends the data. A literal run cut short copies what is there,
// and i then passes the end, which ends the loop. A repeat with no byte after it also ends.
std::string DecodeRunLength(TPDFContext& context, std::string_view bytes, std::size_t limit)
{
    limit = EffectiveLimit(context, limit);
    std::string out;
    out.reserve(std::min(limit, bytes.size() * 2));
    std::size_t i = 0;
    while (i < bytes.size() && out.size() < limit) {
        const unsigned length = static_cast<unsigned char>(bytes[i++]);
        const std::size_t room = limit - out.size();
        if (length < 128) {
            const std::size_t count = std::min<std::size_t>({length + 1u, bytes.size() - i, room});
            out.append(bytes.substr(i, count));
            i += length + 1u;
        } else if (length > 128) {
            if (i >= bytes.size())
                break;
            out.append(std::min<std::size_t>(257u - length, room), bytes[i++]);
        } else {
            break;
        }
    }
    return out;
}

// --- LZW ---

void TPDFLZWDecompressor::ResetTable()
{
    // Codes 0-255 stand for their own single byte. Every other entry, the clear and end codes
    // included, is left empty (Length 0), so sending one adds no bytes.
    for (int i = 0; i < TableSize; ++i) {
        FTable[i] = TEntry{};
        if (i < 256) {
            FTable[i].Length = 1;
            FTable[i].Last = static_cast<uint8_t>(i);
            FTable[i].First = static_cast<uint8_t>(i);
        }
    }
    FTail.clear();
}

// Reads the next FCodeSize-bit code (9 to 12 bits). Three bytes always suffice, since a shift of
// up to 7 plus 12 bits fits in 24. For example, at bit 13 with 9-bit codes, bytes 1-3 are read
// and, first bit most significant, the code is (window >> 10) & 511.
int TPDFLZWDecompressor::ReadCode()
{
    const uint64_t totalBits = uint64_t(FInput.size()) * 8;
    // A code not wholly present in the data is no code: the data ends here.
    if (FBitPosition + uint64_t(FCodeSize) > totalBits)
        return FEndCode;
    const std::size_t index = static_cast<std::size_t>(FBitPosition / 8);
    const int shift = static_cast<int>(FBitPosition % 8);
    uint32_t b[3] = {0, 0, 0};
    for (int i = 0; i < 3 && index + i < FInput.size(); ++i)
        b[i] = static_cast<unsigned char>(FInput[index + i]);
    const uint32_t mask = (1u << FCodeSize) - 1;
    uint32_t code;
    if (MostSignificantBitFirst) {
        const uint32_t window = (b[0] << 16) | (b[1] << 8) | b[2];
        code = (window >> (24 - shift - FCodeSize)) & mask;
    } else {
        const uint32_t window = b[0] | (b[1] << 8) | (b[2] << 16);
        code = (window >> shift) & mask;
    }
    FBitPosition += uint64_t(FCodeSize);
    return static_cast<int>(code);
}

// Appends the string of code to FOutput; empty entries add nothing. The limit counts bytes already
// consumed too. A string that would pass it is cut to fit, and false ends the decode. Linked
// strings are written back to front along their Prefix chain into space reserved first.
bool TPDFLZWDecompressor::Output(int code)
{
    const TEntry& entry = FTable[code];
    const std::size_t length = EntryLength(code);
    if (length == 0)
        return true;
    const std::size_t produced = FConsumed + FOutput.size();
    if (produced + length > Limit) {
        const std::size_t room = Limit - std::min(Limit, produced);
        std::string text = StringOf(code);
        FOutput.append(text, 0, room);
        return false;
    }
    if (entry.Prefix == TailPrefix) {
        FOutput += FTail;
        return true;
    }
    const std::size_t start = FOutput.size();
    FOutput.resize(start + length);
    char* p = FOutput.data() + start + length;
    for (int c = code; c >= 0 && p > FOutput.data() + start; c = FTable[c].Prefix)
        *--p = static_cast<char>(FTable[c].Last);
    return true;
}

// Builds the same string as Output does, as a new string.
std::string TPDFLZWDecompressor::StringOf(int code) const
{
    const TEntry& entry = FTable[code];
    if (entry.Prefix == TailPrefix)
        return FTail;
    std::string text(entry.Length, '\0');
    std::size_t i = entry.Length;
    for (int c = code; c >= 0 && i > 0; c = FTable[c].Prefix)
        text[--i] = static_cast<char>(FTable[c].Last);
    return text;
}

// Defines entry FNextCode as the string of previous plus byte. Normally it is just a link (the
// prefix code, the length plus one, the first byte of the prior entry), so no bytes are copied. An
// empty previous, such as the clear code, gives a one-byte entry.
void TPDFLZWDecompressor::Store(int previous, uint8_t byte)
{
    TEntry& target = FTable[FNextCode];
    const TEntry& prior = FTable[previous];
    const std::size_t priorLength = EntryLength(previous);
    if (previous == FNextCode || prior.Prefix == TailPrefix) {
        // Only the last code is redefined once the table is full; its string
        // can then build on itself, so it is kept as bytes.
        std::string text = StringOf(previous);
        text += static_cast<char>(byte);
        FTail = std::move(text);
        target.Prefix = TailPrefix;
        target.First = FTail.empty() ? 0 : static_cast<uint8_t>(FTail[0]);
        target.Length = 0;
        return;
    }
    if (priorLength == 0) {
        target.Prefix = -1;
        target.Length = 1;
        target.First = byte;
    } else {
        target.Prefix = previous;
        target.Length = static_cast<uint32_t>(priorLength + 1);
        target.First = prior.First;
    }
    target.Last = byte;
}

// Sets up a decode of bytes and must come before Pump or Step. Restart relies only on FInitialSize
// and FEarly, which are set just before it; the initial code size is clamped to 9..12.
void TPDFLZWDecompressor::Start(std::string_view bytes)
{
    FInput = bytes;
    FBitPosition = 0;
    FOutput.clear();
    FConsumed = 0;
    ResetTable();
    FInitialSize = std::clamp(InitialCodeSize, 9, 12);
    FEarly = EarlyChange ? 1 : 0;
    Restart();
    FClearCode = 256;
    FEndCode = 257;
    FNextCode = 258;
    FFirst = true;
    FEnded = false;
}

void TPDFLZWDecompressor::Restart()
{
    FCodeSize = FInitialSize;
    // The width grows once the entry just stored is this code. With 9-bit codes that is 510 with
    // early change and 511 without, so later codes are 10 bits.
    FGrowthPoint = (1 << FCodeSize) - 1 - FEarly;
}

// Decodes until want bytes are buffered or the data ends. True means more may follow.
bool TPDFLZWDecompressor::Pump(std::size_t want)
{
    while (!FEnded && FOutput.size() < want)
        FEnded = !Step();
    return !FEnded;
}

// Drops bytes the reader has taken from the front of the buffer. FConsumed keeps them counted, so
// Limit holds for the whole output, whatever the sizes of the pieces.
void TPDFLZWDecompressor::Consume(std::size_t count)
{
    count = std::min(count, FOutput.size());
    FOutput.erase(0, count);
    FConsumed += count;
}

bool TPDFLZWDecompressor::Step()
{
    int code = ReadCode();
    // A leading clear code is skipped. A first code above anything defined is taken as the clear
    // code, whose string is empty.
    if (FFirst) {
        FFirst = false;
        if (code == FClearCode)
            code = ReadCode();
        if (code == FEndCode)
            return false;
        if (code >= FNextCode)
            code = FClearCode; // nothing defined yet: an empty string
        if (!Output(code))
            return false;
        FPrevious = code;
        return true;
    }
    if (code == FEndCode)
        return false;
    // A clear code resets the width and the next free code but leaves old entries in place, to be
    // overwritten as new ones are stored. The empty previous string means the next code stores a
    // single byte.
    if (code == FClearCode) {
        Restart();
        FNextCode = FClearCode + 1;
        FPrevious = FClearCode;
        return true;
    }
    bool stored = false;
    // A known code is sent, then the previous string plus this code's first byte is stored. An
    // empty entry stores nothing.
    if (code < FNextCode) {
        if (!Output(code))
            return false;
        if (EntryLength(code) > 0) {
            Store(FPrevious, FTable[code].First);
            stored = true;
        }
    } else {
        // Not yet defined: the previous string plus its own first byte.
        code = FNextCode;
        if (EntryLength(FPrevious) > 0) {
            Store(FPrevious, FTable[FPrevious].First);
        } else {
            FTable[code] = TEntry{};
        }
        stored = true;
        if (!Output(code))
            return false;
    }
    if (stored) {
        // Once the next free code reaches TableSize-1 it stays there, and that last entry is
        // redefined by each later store.
        if (FNextCode == FGrowthPoint && FCodeSize < 12) {
            ++FCodeSize;
            FGrowthPoint = (1 << FCodeSize) - 1 - FEarly;
        }
        if (FNextCode < TableSize - 1)
            ++FNextCode;
    }
    FPrevious = code;
    return true;
}

std::string TPDFLZWDecompressor::Decompress(std::string_view bytes)
{
    Start(bytes);
    // Reserves three times the input, at least 4,096 bytes, but never above Limit.
    FOutput.reserve(std::min<std::size_t>(Limit, std::max<std::size_t>(bytes.size() * 3, 4096)));
    Pump(std::numeric_limits<std::size_t>::max());
    // The buffer is moved out, so it is not kept once returned.
    return std::move(FOutput);
}

std::string TPDFLZWDecompressor::DecompressWithParms(std::string_view bytes, const TPDFLZWParms& parms)
{
    std::string data = Decompress(bytes);
    // LZW keeps a partial last row.
    UndoPredictor(data, parms.Predictor, parms.Colors, parms.BitsPerComponent, parms.Columns, TPDFPartialRow::Keep);
    return data;
}

// --- streams ---

std::vector<TPDFFilterStep> ReadFilterChain(const TPDFDictionary& dictionary, bool inlineImage)
{
    // Filter may be one name or an array. Indirect references in the array are resolved, and
    // entries that are not names are dropped. Each step keeps its name as written, abbreviation or
    // not.
    std::vector<TPDFFilterStep> steps;
    auto add = [&](const TPDFObject* item) {
        if (auto* name = PDFCast<TPDFName>(item))
            steps.push_back({PDFFilterFromName(name->GetValue()), name->GetValue(), nullptr});
    };
    TPDFObject* filter = GetImageValue(dictionary, "Filter", inlineImage);
    if (auto* array = PDFCast<TPDFArray>(filter)) {
        for (int i = 0; i < array->Count(); ++i) {
            TPDFObject* item = array->GetItem(i);
            if (auto* ref = PDFCast<TPDFIndRef>(item))
                item = ref->Resolve();
            add(item);
        }
    } else {
        add(filter);
    }
    if (steps.empty())
        return steps;

    // Some writers put /DP in stream dictionaries too.
    TPDFObject* parms = GetImageValue(dictionary, "DecodeParms", true);
    if (auto* single = PDFCast<TPDFDictionary>(parms)) {
        steps[0].Parms = single;
    } else if (auto* list = PDFCast<TPDFArray>(parms)) {
        const int n = std::min(static_cast<int>(steps.size()), list->Count());
        for (int i = 0; i < n; ++i) {
            TPDFObject* item = list->GetItem(i);
            if (auto* ref = PDFCast<TPDFIndRef>(item))
                item = ref->Resolve();
            steps[i].Parms = PDFCast<TPDFDictionary>(item);
        }
    }
    return steps;
}

namespace {

// What the stages of one chain may produce together.
std::size_t ChainBudget(std::size_t limit)
{
    // The product saturates at the largest size_t; for example, a limit of 1,000 gives 4,000.
    return limit > std::numeric_limits<std::size_t>::max() / ChainBudgetFactor ? std::numeric_limits<std::size_t>::max()
                                                                               : limit * ChainBudgetFactor;
}

// False, with a warning, when the stages so far have used the chain's budget up.
bool BudgetLeft(TPDFContext& context, std::size_t budget, int64_t objectNumber)
{
    if (budget == 0)
        context.Warn("Filter chain stopped: its stages together reached their output limit", objectNumber);
    return budget > 0;
}

// Undoes the first count steps; false when the budget ran out in front of one.
bool ApplyStages(TPDFContext& context, std::string& data, const std::vector<TPDFFilterStep>& steps, std::size_t count,
                 std::size_t limit, int64_t objectNumber, std::size_t& budget)
{
    // Each stage may produce at most the smaller of limit and the budget left, and its output is
    // taken off the budget. For example, with a limit of 1,000, four stages of 1,000 bytes use up
    // 4,000, so a fifth stops with a warning, and data stays the fourth stage's output.
    for (std::size_t i = 0; i < count; ++i) {
        if (!BudgetLeft(context, budget, objectNumber))
            return false;
        data = ApplyFilter(context, steps[i], data, std::min(limit, budget), objectNumber);
        budget -= std::min(budget, data.size());
    }
    return true;
}

} // namespace

// Decodes the steps in front of the first image codec; codecStep gets that step's index, or
// steps.size() when there is none.
std::string DecodeFilterChain(TPDFContext& context, std::string data, const std::vector<TPDFFilterStep>& steps,
                              std::size_t limit, int64_t objectNumber, std::size_t* codecStep)
{
    std::size_t step = 0;
    while (step < steps.size() && !IsPDFImageCodec(steps[step].Filter))
        ++step;
    if (codecStep)
        *codecStep = step;
    // When the first step is a codec, or there are no steps, the data comes back unchanged, with
    // no limit applied.
    if (step == 0)
        return data;
    limit = EffectiveLimit(context, limit);
    // No room at all: nothing decoded, rather than the still-encoded data.
    if (limit == 0)
        return {};
    std::size_t budget = ChainBudget(limit);
    ApplyStages(context, data, steps, step, limit, objectNumber, budget);
    return data;
}

// Decodes every step but the last. lastLimit gets what the last stage may still produce: the
// smaller of limit and the budget left, or 0 when there are no steps, the limit is 0 or the budget
// ran out.
std::string DecodeFilterChainFront(TPDFContext& context, std::string data, const std::vector<TPDFFilterStep>& steps,
                                   std::size_t limit, int64_t objectNumber, std::size_t& lastLimit)
{
    lastLimit = 0;
    limit = EffectiveLimit(context, limit);
    if (steps.empty() || limit == 0)
        return {};
    std::size_t budget = ChainBudget(limit);
    if (ApplyStages(context, data, steps, steps.size() - 1, limit, objectNumber, budget) &&
        BudgetLeft(context, budget, objectNumber))
        lastLimit = std::min(limit, budget);
    return data;
}

// --- streams ---

std::string TPDFStream::GetDecodedData(std::size_t limit) const
{
    // An unfiltered stream returns a copy of its raw bytes, with no limit applied. Warnings carry
    // an object number only for indirect streams.
    const std::vector<TPDFFilterStep> steps = ReadFilterChain(*GetDictionary());
    if (steps.empty())
        return std::string(GetRawData());
    return DecodeFilterChain(Owner().Context(), std::string(GetRawData()), steps, limit,
                             IsIndirect() ? ObjectNumber() : -1);
}

std::u16string TPDFStream::GetDecodedText() const
{
    return PDFTextToWide(GetDecodedData());
}

// Compressed data is stored with FlateDecode as its Filter; uncompressed data has its Filter
// removed.
void TPDFStream::SetData(std::string_view bytes, bool compress)
{
    if (compress) {
        SetRawData(CompressText(bytes));
        FDictionary->SetValue("Filter", Owner().KeyName("FlateDecode"));
    } else {
        SetRawData(std::string(bytes));
        FDictionary->DeleteValue("Filter");
    }
}

} // namespace pw::pdf
