/*
 * Decodes a JBIG2 stream, either a complete file with its own header or an embedded stream with
 * optional globals, and keeps only the first page as a bitmap. TStreamDecoder reads each segment
 * header, hands the segment's data to a reader chosen by type, and appends the segment to
 * FSegments, so later segments can look up its exported symbols, patterns, intermediate bitmap or
 * retained contexts by number. A page information segment must come before any region: it creates
 * FPage, immediate regions are combined into it, and intermediate regions wait on their segment as
 * refinement references. An error inside a segment drops that segment and decoding goes on, while
 * an error outside one stops reading. TLPLJBIG2Decoder runs the decoder and packs the page into
 * 1-bit rows with the first pixel in the most significant bit.
 */
#include "pdf/codecs/LeafPDFJBIG2.h"

#include "pdf/codecs/JBIG2Bitmap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace pw::pdf {

namespace {

// Segment types as taken from the low six bits of the header flags; a type not listed here reaches
// the default case of ReadSegment and is skipped.
enum TSegmentType : uint8_t {
    SymbolDictionary = 0,
    IntermediateTextRegion = 4,
    ImmediateTextRegion = 6,
    ImmediateLosslessTextRegion = 7,
    PatternDictionary = 16,
    IntermediateHalftoneRegion = 20,
    ImmediateHalftoneRegion = 22,
    ImmediateLosslessHalftoneRegion = 23,
    IntermediateGenericRegion = 36,
    ImmediateGenericRegion = 38,
    ImmediateLosslessGenericRegion = 39,
    IntermediateRefinementRegion = 40,
    ImmediateRefinementRegion = 42,
    ImmediateLosslessRefinementRegion = 43,
    PageInformation = 48,
    EndOfPage = 49,
    EndOfStripe = 50,
    EndOfFile = 51,
    Profiles = 52,
    Tables = 53,
    Extension = 62,
};

// Compared with the first 8 bytes of the data: on a match the data is read as a file with its own
// header and the globals are ignored, otherwise it is read as an embedded stream.
constexpr uint8_t FileHeaderId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
// DataLength value that leaves a segment's length open; only sequential reading of an immediate
// generic region accepts it.
constexpr uint32_t UnknownLength = 0xFFFFFFFF;
// Largest symbol ID code length: 2^20 symbols, contexts of 2 MiB.
constexpr int MaxSymbolCodeLength = 20;
// Symbols and instances a byte of segment data may stand for.
constexpr uint64_t ItemsPerByte = 2048;

struct TSegmentHeader {
    uint32_t Number = 0;
    uint8_t Type = 0;
    std::vector<uint32_t> Referred;
    uint32_t Page = 0;
    uint32_t DataLength = 0;
};

// What a later segment can use from this one: exported symbols of a symbol dictionary, patterns of
// a pattern dictionary, the bitmap of an intermediate region, and the contexts a dictionary kept
// when Retained is set. A segment whose decoding failed is still stored, with these left empty.
struct TSegment {
    TSegmentHeader Header;
    std::vector<TJBIG2Bitmap*> Symbols;
    std::vector<TJBIG2Bitmap*> Patterns;
    TJBIG2Bitmap* Bitmap = nullptr;
    bool Retained = false;
    TJBIG2Contexts RetainedGeneric;
    TJBIG2Contexts RetainedRefinement;
};

// X and Y are read as unsigned 32-bit values, so they are never negative; Operator keeps the low 3
// bits of its byte.
struct TRegionInfo {
    uint32_t Width = 0;
    uint32_t Height = 0;
    int64_t X = 0;
    int64_t Y = 0;
    int Operator = 0;
};

// Immediate regions are combined into the page at once; the other region types keep their bitmap
// on the segment.
bool IsImmediate(uint8_t type)
{
    return type == ImmediateTextRegion || type == ImmediateLosslessTextRegion || type == ImmediateHalftoneRegion ||
           type == ImmediateLosslessHalftoneRegion || type == ImmediateGenericRegion ||
           type == ImmediateLosslessGenericRegion || type == ImmediateRefinementRegion ||
           type == ImmediateLosslessRefinementRegion;
}

// Every region type, immediate or intermediate; used to skip regions of other pages and to accept
// any region as a refinement reference.
bool IsRegion(uint8_t type)
{
    return IsImmediate(type) || type == IntermediateTextRegion || type == IntermediateHalftoneRegion ||
           type == IntermediateGenericRegion || type == IntermediateRefinementRegion;
}

// Smallest n with 2^n at least count: 5 gives 3 (8 is the first power not below 5), while 1 and 0
// both give 0.
int CodeLength(uint64_t count)
{
    int n = 0;
    while ((uint64_t(1) << n) < count)
        ++n;
    return n;
}

// Every decoding error goes through here; ReadSegment catches it for one segment, Decode for the
// whole stream.
[[noreturn]] void Fail(const char* message)
{
    throw ECodecError(message);
}

// An integer decode yields no value for out-of-band; here that is an error because a number is
// needed.
int64_t Required(std::optional<int32_t> value)
{
    if (!value)
        Fail("JBIG2: unexpected out-of-band value");
    return *value;
}

// standard maps a header selection to a standard table number, with 0 marking a selection that is
// no standard table. For example, with {4, 5, 0} a selection of 1 gives table 5, 2 fails as
// invalid, and 3 fails as user-defined.
const THuffmanTable* SelectTable(uint32_t selection, std::initializer_list<int> standard)
{
    if (selection >= standard.size())
        Fail("JBIG2: user-defined Huffman tables are not supported");
    const int n = standard.begin()[selection];
    if (n == 0)
        Fail("JBIG2: invalid Huffman table selection");
    return &THuffmanTable::Standard(n);
}

// Keeps state across the segments of one stream: the decoded segments, the page and its growth
// rules, and the coding contexts shared by all segments.
class TStreamDecoder {
public:
    explicit TStreamDecoder(const TCodecLimits& limits) : FFactory(limits) {}

    // Never throws; a codec error ends reading and its message is kept in Error().
    void Decode(std::span<const uint8_t> data, std::span<const uint8_t> globals);
    TJBIG2Bitmap* Page() const { return FPage; }
    const std::string& Error() const { return FError; }

private:
    // False when reading must stop.
    bool ReadSegments(std::span<const uint8_t> data, size_t start, bool sequential);
    // False when the header is shorter than its fields or malformed; the reader then stands at an
    // undefined position.
    bool ReadHeader(TStreamReader& reader, TSegmentHeader& header);
    // Length of an immediate generic region's data when its header leaves it open; fails for any
    // other type.
    size_t UnknownDataLength(const TSegmentHeader& header, std::span<const uint8_t> data);
    void ReadSegment(TSegment& segment, std::span<const uint8_t> data);

    TRegionInfo ReadRegionInfo(TStreamReader& reader);
    void CheckRegion(const TRegionInfo& info);
    void PlaceRegion(TSegment& segment, TJBIG2Bitmap* bitmap, const TRegionInfo& info, bool grow);
    void GrowPage(int64_t bottom);
    TSegment* Referred(const TSegment& segment, size_t index, uint8_t type);
    std::vector<TJBIG2Bitmap*> InputSymbols(const TSegment& segment, TSegment** lastDictionary);

    void ReadPageInformation(TSegment& segment, TStreamReader& reader);
    void ReadGenericRegion(TSegment& segment, TStreamReader& reader);
    void ReadRefinementRegion(TSegment& segment, TStreamReader& reader);
    void ReadSymbolDictionary(TSegment& segment, TStreamReader& reader);
    void ReadTextRegion(TSegment& segment, TStreamReader& reader);
    void ReadPatternDictionary(TSegment& segment, TStreamReader& reader);
    void ReadHalftoneRegion(TSegment& segment, TStreamReader& reader);

    // Makes every bitmap and counts the work spent against the limits; Spend is called before
    // large decodes so that oversized work fails early.
    TJBIG2BitmapFactory FFactory;
    // Arithmetic contexts and integer decoders shared by all segments; each reader resets or
    // restores them before use.
    TJBIG2Coders FCoders;
    std::vector<std::unique_ptr<TSegment>> FSegments;
    // Null until the first page information segment succeeds.
    TJBIG2Bitmap* FPage = nullptr;
    uint32_t FPageNumber = 0;
    // Set when the page height is given as unknown: the page starts at the maximum stripe height
    // and GrowPage extends it as regions arrive.
    bool FPageUnknownHeight = false;
    uint8_t FPageDefaultPixel = 0;
    // Set by an end-of-file segment or by a second page information segment; stops the header loop
    // of ReadSegments.
    bool FEndOfFile = false;
    std::string FError;
};

void TStreamDecoder::Decode(std::span<const uint8_t> data, std::span<const uint8_t> globals)
{
    try {
        if (data.size() >= 8 && std::equal(FileHeaderId, FileHeaderId + 8, data.begin())) {
            TStreamReader reader(data);
            reader.Skip(8);
            // Bit 0 chooses sequential (set) or random-access layout; a clear bit 1 means a 4-byte
            // page count follows.
            const uint8_t flags = reader.ReadByte();
            // The page count, when given, is not needed: page 1 is delivered either way.
            if (!(flags & 2))
                reader.Skip(4);
            ReadSegments(data, reader.Position(), flags & 1);
            return;
        }
        if (!globals.empty()) {
            ReadSegments(globals, 0, true);
            // An end-of-file segment inside the globals must not stop the page data that follows.
            FEndOfFile = false;
        }
        ReadSegments(data, 0, true);
    } catch (const ECodecError& e) {
        FError = e.what();
    }
}

// At least 11 bytes are needed: segment number 4, flags 1, referral byte 1, page 1 and data length
// 4.
bool TStreamDecoder::ReadHeader(TStreamReader& reader, TSegmentHeader& h)
{
    if (reader.Remaining() < 11)
        return false;
    h.Number = reader.ReadUInt32();
    const uint8_t flags = reader.ReadByte();
    h.Type = flags & 0x3F;
    const bool largePage = flags & 0x40;
    const uint8_t first = reader.ReadByte();
    // The referred count is in the top 3 bits of this byte; 7 selects the long form, and 5 or 6
    // are rejected.
    uint32_t count = first >> 5;
    if (count == 7) {
        // The long form's 29-bit count begins in the byte just read, so the reader steps back one
        // byte to read it as 4 bytes.
        reader.Seek(reader.Position() - 1);
        count = reader.ReadUInt32() & 0x1FFFFFFF;
        // Retention bits follow the long count, one more than the referral count, rounded up to
        // bytes: a count of 10 gives 18 / 8 = 2 bytes, which are skipped.
        const size_t retention = (size_t(count) + 8) / 8;
        if (retention > reader.Remaining())
            return false;
        reader.Skip(retention);
    } else if (count > 4) {
        return false;
    }
    // Referred-to numbers are stored in the size this segment's own number needs: segment 300 uses
    // 2-byte references.
    const size_t refSize = h.Number <= 256 ? 1 : h.Number <= 65536 ? 2 : 4;
    if (size_t(count) * refSize > reader.Remaining())
        return false;
    h.Referred.clear();
    for (uint32_t i = 0; i < count; ++i)
        h.Referred.push_back(refSize == 1   ? reader.ReadByte()
                             : refSize == 2 ? reader.ReadUInt16()
                                            : reader.ReadUInt32());
    // Flag bit 0x40 makes the page association 4 bytes wide instead of 1.
    h.Page = largePage ? reader.ReadUInt32() : reader.ReadByte();
    // The end-of-file segment has a data length too (of 0): a random-access
    // file's data would start 4 bytes early without it.
    h.DataLength = reader.ReadUInt32();
    // Fails when the reads above went beyond the data.
    return !(reader.Position() > reader.Data().size());
}

size_t TStreamDecoder::UnknownDataLength(const TSegmentHeader& header, std::span<const uint8_t> data)
{
    // Only an immediate generic region may leave its length open: its data
    // ends with a marker and a 4-byte row count.
    if (header.Type != ImmediateGenericRegion && header.Type != ImmediateLosslessGenericRegion)
        Fail("JBIG2: segment of unknown length");
    // Data too short to hold the flags byte: the whole rest is taken.
    if (data.size() < 18)
        return data.size();
    const uint8_t flags = data[17];
    const bool mmr = flags & 1;
    const size_t fixed = 18 + (mmr ? 0 : ((flags >> 1) & 3) == 0 ? 8 : 2);
    for (size_t i = fixed; i + 1 < data.size(); ++i) {
        if (mmr ? (data[i] == 0 && data[i + 1] == 0) : (data[i] == 0xFF && data[i + 1] == 0xAC))
            return std::min(i + 6, data.size());
    }
    // No marker found: the segment runs to the end of the data.
    return data.size();
}

// Sequential layout puts each header directly before its data; random-access layout gives every
// header up to end-of-file first, then the data of each segment in the same order.
bool TStreamDecoder::ReadSegments(std::span<const uint8_t> data, size_t start, bool sequential)
{
    TStreamReader reader(data);
    reader.Seek(start);
    std::vector<std::unique_ptr<TSegment>> pending;
    while (!reader.AtEnd() && !FEndOfFile) {
        auto segment = std::make_unique<TSegment>();
        // A damaged header ends reading; segments read before it keep their results.
        if (!ReadHeader(reader, segment->Header)) {
            FError = "JBIG2: damaged segment header";
            return false;
        }
        // In random-access layout, the data of the pending segments is still read after this
        // break.
        if (segment->Header.Type == EndOfFile) {
            FEndOfFile = true;
            break;
        }
        if (!sequential) {
            pending.push_back(std::move(segment));
            continue;
        }
        const size_t begin = reader.Position();
        size_t length = segment->Header.DataLength;
        if (length == UnknownLength)
            length = UnknownDataLength(segment->Header, reader.Rest());
        // The segment is stored after decoding even when that failed, so later references find it
        // with empty results.
        ReadSegment(*segment, reader.Rest(length));
        FSegments.push_back(std::move(segment));
        // Clamped so that a declared length beyond the data ends the stream instead of seeking
        // past it.
        reader.Seek(begin + std::min(length, data.size() - begin));
        // Page information was read but no page was made: nothing after it can be placed.
        if (FPage == nullptr && FPageNumber != 0)
            return false;
    }
    // Random access: every header came first, the data follows in their order.
    for (auto& segment : pending) {
        const size_t length = segment->Header.DataLength;
        if (length == UnknownLength)
            Fail("JBIG2: segment of unknown length in a random-access file");
        const size_t begin = reader.Position();
        ReadSegment(*segment, reader.Rest(length));
        FSegments.push_back(std::move(segment));
        reader.Seek(begin + std::min(length, reader.Remaining()));
    }
    return true;
}

// Dispatches by type and turns any codec error into FError, so one bad segment does not stop the
// ones after it.
void TStreamDecoder::ReadSegment(TSegment& segment, std::span<const uint8_t> data)
{
    const TSegmentHeader& h = segment.Header;
    // Regions of another page than the first are not wanted.
    if (IsRegion(h.Type) && FPage && h.Page != FPageNumber)
        return;
    TStreamReader reader(data);
    try {
        switch (h.Type) {
        case SymbolDictionary:
            ReadSymbolDictionary(segment, reader);
            break;
        case IntermediateTextRegion:
        case ImmediateTextRegion:
        case ImmediateLosslessTextRegion:
            ReadTextRegion(segment, reader);
            break;
        case PatternDictionary:
            ReadPatternDictionary(segment, reader);
            break;
        case IntermediateHalftoneRegion:
        case ImmediateHalftoneRegion:
        case ImmediateLosslessHalftoneRegion:
            ReadHalftoneRegion(segment, reader);
            break;
        case IntermediateGenericRegion:
        case ImmediateGenericRegion:
        case ImmediateLosslessGenericRegion:
            ReadGenericRegion(segment, reader);
            break;
        case IntermediateRefinementRegion:
        case ImmediateRefinementRegion:
        case ImmediateLosslessRefinementRegion:
            ReadRefinementRegion(segment, reader);
            break;
        case PageInformation:
            ReadPageInformation(segment, reader);
            break;
        default:
            // End of page and of stripe, profiles, tables, extensions and
            // unknown types carry nothing that the page needs.
            break;
        }
    } catch (const ECodecError& e) {
        // The segment is dropped; the ones after it may still decode.
        FError = e.what();
    }
}

// 17 bytes: width, height, X and Y as 4 bytes each, then a flags byte whose low 3 bits give the
// combination operator.
TRegionInfo TStreamDecoder::ReadRegionInfo(TStreamReader& reader)
{
    TRegionInfo info;
    info.Width = reader.ReadUInt32();
    info.Height = reader.ReadUInt32();
    info.X = reader.ReadUInt32();
    info.Y = reader.ReadUInt32();
    info.Operator = reader.ReadByte() & 7;
    return info;
}

// On a page of unknown height a region's height is not compared with the page, because the page
// can still grow. A zero width or height skips the size cap.
void TStreamDecoder::CheckRegion(const TRegionInfo& info)
{
    if (!FPage)
        Fail("JBIG2: region before the page information");
    // No region needs to be larger than its page.
    if (info.Width > uint32_t(FPage->Width()) || (!FPageUnknownHeight && info.Height > uint32_t(FPage->Height())))
        Fail("JBIG2: region larger than its page");
    if (info.Width && info.Height && !FitsBilevelCap(info.Width, info.Height, FFactory.Limits()))
        Fail("JBIG2: region too large");
}

// Extends a page of unknown height down to bottom, filling new rows with the default pixel. For a
// page now 100 rows high, a region at Y 90 with 30 rows gives bottom 120, and the page grows to
// 120 rows.
void TStreamDecoder::GrowPage(int64_t bottom)
{
    if (!FPageUnknownHeight || bottom <= FPage->Height())
        return;
    if (!FitsBilevelCap(FPage->Width(), bottom, FFactory.Limits()))
        Fail("JBIG2: page grows beyond the size limit");
    FPage->Expand(static_cast<int32_t>(bottom), FPageDefaultPixel);
}

// An intermediate region is kept on its segment as a later refinement reference; an immediate one
// is combined into the page at X, Y with its operator, and the work Combine reports is counted.
void TStreamDecoder::PlaceRegion(TSegment& segment, TJBIG2Bitmap* bitmap, const TRegionInfo& info, bool grow)
{
    if (!IsImmediate(segment.Header.Type)) {
        segment.Bitmap = bitmap;
        return;
    }
    if (grow)
        GrowPage(info.Y + bitmap->Height());
    FFactory.Spend(FPage->Combine(*bitmap, info.X, info.Y, info.Operator));
}

// Finds the first stored segment with the referred number. The type must match, except that asking
// for IntermediateGenericRegion accepts any region type, as a refinement reference needs.
TSegment* TStreamDecoder::Referred(const TSegment& segment, size_t index, uint8_t type)
{
    const uint32_t number = segment.Header.Referred[index];
    for (auto& s : FSegments)
        if (s->Header.Number == number) {
            if (s->Header.Type != type && !(type == IntermediateGenericRegion && IsRegion(s->Header.Type)))
                Fail("JBIG2: referred-to segment of the wrong type");
            return s.get();
        }
    Fail("JBIG2: referred-to segment missing");
}

// Joins the exported symbols of each referred dictionary in referral order, so symbol IDs count
// through them in that order. A Tables reference is skipped, and any other type fails in Referred.
// lastDictionary receives the last dictionary referred to.
std::vector<TJBIG2Bitmap*> TStreamDecoder::InputSymbols(const TSegment& segment, TSegment** lastDictionary)
{
    std::vector<TJBIG2Bitmap*> symbols;
    for (size_t i = 0; i < segment.Header.Referred.size(); ++i) {
        const uint32_t number = segment.Header.Referred[i];
        const auto found =
            std::find_if(FSegments.begin(), FSegments.end(), [&](const auto& s) { return s->Header.Number == number; });
        if (found == FSegments.end())
            Fail("JBIG2: referred-to segment missing");
        if ((*found)->Header.Type == Tables)
            continue; // only matters for a user-defined table, which fails where selected
        TSegment* dictionary = Referred(segment, i, SymbolDictionary);
        symbols.insert(symbols.end(), dictionary->Symbols.begin(), dictionary->Symbols.end());
        if (lastDictionary)
            *lastDictionary = dictionary;
    }
    return symbols;
}

void TStreamDecoder::ReadPageInformation(TSegment& segment, TStreamReader& reader)
{
    // Only the first page information builds a page; a second one ends reading.
    if (FPage) {
        // A second page: page 1 is complete.
        FEndOfFile = true;
        return;
    }
    const uint32_t width = reader.ReadUInt32();
    uint32_t height = reader.ReadUInt32();
    reader.Skip(8); // resolutions
    const uint8_t flags = reader.ReadByte();
    const uint16_t striping = reader.ReadUInt16();
    FPageNumber = segment.Header.Page;
    // Flag bit 2 is the page's default pixel, used for the initial fill and for rows added by
    // GrowPage.
    FPageDefaultPixel = (flags >> 2) & 1;
    FPageUnknownHeight = height == 0xFFFFFFFF;
    if (FPageUnknownHeight)
        height = striping & 0x7FFF;
    if (width > uint32_t(INT32_MAX) || (width && height && !FitsBilevelCap(width, height, FFactory.Limits()))) {
        // A nonzero page number with no page makes ReadSegments stop; the header's page field may
        // itself be 0.
        FPageNumber = 1;
        Fail("JBIG2: page too large");
    }
    FPage = FFactory.Make(width, height);
    FPage->Fill(FPageDefaultPixel);
}

void TStreamDecoder::ReadGenericRegion(TSegment& segment, TStreamReader& reader)
{
    TRegionInfo info = ReadRegionInfo(reader);
    // Bit 0 selects MMR, bits 1 and 2 the template, and bit 3 typical prediction; AT bytes follow
    // only for arithmetic coding, 8 for template 0 and 2 otherwise.
    const uint8_t flags = reader.ReadByte();
    const bool mmr = flags & 1;
    TGenericRegionParams params;
    params.Template = (flags >> 1) & 3;
    params.TPGDON = flags & 8;
    if (!mmr)
        for (int i = 0; i < (params.Template == 0 ? 8 : 2); ++i)
            params.AT[i] = reader.ReadInt8();
    // With an open length, the last 4 bytes of the data are the big-endian row count after the end
    // marker. A header height of 1000 with a trailer of 250 decodes 250 rows.
    if (segment.Header.DataLength == UnknownLength && reader.Data().size() >= 4) {
        // The row count after the end marker gives the height when it is smaller.
        const uint8_t* tail = reader.Data().data() + reader.Data().size() - 4;
        const uint32_t rows = uint32_t(tail[0]) << 24 | uint32_t(tail[1]) << 16 | uint32_t(tail[2]) << 8 | tail[3];
        info.Height = std::min(info.Height, rows);
    }
    CheckRegion(info);
    TJBIG2Bitmap* bitmap = FFactory.Make(info.Width, info.Height);
    // Counted before decoding, so an oversized region fails before any work is done.
    FFactory.Spend(uint64_t(info.Width) * info.Height);
    if (mmr) {
        bitmap->ReadBitmapMMR(reader.Rest(), FFactory.Limits());
    } else {
        // Generic regions always start with fresh contexts; only symbol dictionaries reuse
        // retained ones.
        FCoders.ResetGeneric(params.Template);
        TArithmeticDecoder decoder(reader.Rest());
        bitmap->ReadBitmap(params, decoder, FCoders.Generic);
    }
    PlaceRegion(segment, bitmap, info, true);
}

void TStreamDecoder::ReadRefinementRegion(TSegment& segment, TStreamReader& reader)
{
    const TRegionInfo info = ReadRegionInfo(reader);
    // Bit 0 is the template and bit 1 typical prediction; the 4 AT bytes follow only for template
    // 0.
    const uint8_t flags = reader.ReadByte();
    TRefinementParams params;
    params.Template = flags & 1;
    params.TPGRON = flags & 2;
    if (params.Template == 0)
        for (int8_t& at : params.AT)
            at = reader.ReadInt8();
    CheckRegion(info);
    const size_t referred = segment.Header.Referred.size();
    if (referred > 1)
        Fail("JBIG2: refinement region with more than one reference");
    const TJBIG2Bitmap* reference;
    // With one reference, the reference is the bitmap of an intermediate region; otherwise the
    // page area under the region is copied and refined.
    if (referred == 1) {
        reference = Referred(segment, 0, IntermediateGenericRegion)->Bitmap;
        // Bitmap is null when the referred segment failed or is not kept as an intermediate
        // region.
        if (!reference || IsImmediate(Referred(segment, 0, IntermediateGenericRegion)->Header.Type))
            Fail("JBIG2: refinement reference is not an intermediate region");
    } else {
        // The page is grown before the copy, so the copied area lies within the page's rows.
        if (IsImmediate(segment.Header.Type))
            GrowPage(info.Y + info.Height);
        TJBIG2Bitmap* part = FFactory.Make(info.Width, info.Height);
        part->CopyFrom(*FPage, info.X, info.Y);
        reference = part;
    }
    params.Reference = reference;
    TJBIG2Bitmap* bitmap = FFactory.Make(info.Width, info.Height);
    FFactory.Spend(uint64_t(info.Width) * info.Height);
    FCoders.ResetRefinement(params.Template);
    TArithmeticDecoder decoder(reader.Rest());
    bitmap->ReadRefinement(params, decoder, FCoders.Refinement);
    // The page grows only when the reference was the page itself; with a referred region the new
    // bitmap is placed without growing.
    PlaceRegion(segment, bitmap, info, referred == 0);
}

void TStreamDecoder::ReadSymbolDictionary(TSegment& segment, TStreamReader& reader)
{
    // Bit 0 selects Huffman coding, bit 1 refinement or aggregation, bits 2-3 and 4-5 the height
    // and width tables, bits 6 and 7 the bitmap size and instance count tables, bits 8 and 9
    // context use and retention, bits 10-11 the generic template and bit 12 the refinement
    // template.
    const uint16_t flags = reader.ReadUInt16();
    const bool huffman = flags & 1;
    const bool refAgg = flags & 2;
    const uint32_t dhSelection = (flags >> 2) & 3, dwSelection = (flags >> 4) & 3;
    const uint32_t bmSizeSelection = (flags >> 6) & 1, aggInstSelection = (flags >> 7) & 1;
    const bool contextUsed = flags & 0x100, contextRetained = flags & 0x200;
    const int templ = (flags >> 10) & 3;
    const int refinementTemplate = (flags >> 12) & 1;
    TGenericRegionParams generic;
    generic.Template = templ;
    if (!huffman)
        for (int i = 0; i < (templ == 0 ? 8 : 2); ++i)
            generic.AT[i] = reader.ReadInt8();
    int8_t refinementAT[4] = {};
    if (refAgg && refinementTemplate == 0)
        for (int8_t& at : refinementAT)
            at = reader.ReadInt8();
    const uint32_t numExported = reader.ReadUInt32();
    const uint32_t numNew = reader.ReadUInt32();

    TSegment* lastDictionary = nullptr;
    // New symbols are appended after the input symbols, so an ID below numInput names an input
    // symbol and higher IDs name symbols decoded earlier in this dictionary.
    std::vector<TJBIG2Bitmap*> symbols = InputSymbols(segment, &lastDictionary);
    const size_t numInput = symbols.size();
    // With 100 data bytes left, at most 2048 * 101 = 206848 new symbols are accepted.
    if (numNew > ItemsPerByte * (reader.Remaining() + 1))
        Fail("JBIG2: more new symbols than the data can hold");
    if (uint64_t(numExported) > numInput + uint64_t(numNew))
        Fail("JBIG2: more exported symbols than symbols");
    // IDs cover input and new symbols together: 3 input and 5 new symbols give 8, so 3-bit codes.
    const int codeLength = CodeLength(numInput + uint64_t(numNew));
    if (codeLength > MaxSymbolCodeLength)
        Fail("JBIG2: too many symbols");

    const THuffmanTable *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr, *aggInstTable = nullptr;
    if (huffman) {
        dhTable = SelectTable(dhSelection, {4, 5, 0});
        dwTable = SelectTable(dwSelection, {2, 3, 0});
        bmSizeTable = SelectTable(bmSizeSelection, {1});
        aggInstTable = SelectTable(aggInstSelection, {1});
    }
    // Contexts are restored only when this dictionary asks for them, the last referred dictionary
    // kept them, and their size fits this template (2^16 for template 0, 2^13 for 1, 2^10
    // otherwise); if not, fresh contexts are used.
    const bool reuse = contextUsed && lastDictionary && lastDictionary->Retained;
    std::optional<TArithmeticDecoder> arithmetic;
    if (!huffman) {
        if (reuse && lastDictionary->RetainedGeneric.size() == (size_t(1) << (templ == 0 ? 16 : templ == 1 ? 13 : 10)))
            FCoders.Generic = lastDictionary->RetainedGeneric;
        else
            FCoders.ResetGeneric(templ);
        FCoders.ResetIntegers(codeLength);
        arithmetic.emplace(reader.Rest());
    }
    if (refAgg) {
        if (reuse && lastDictionary->RetainedRefinement.size() == (size_t(1) << (refinementTemplate == 0 ? 13 : 10)))
            FCoders.Refinement = lastDictionary->RetainedRefinement;
        else
            FCoders.ResetRefinement(refinementTemplate);
    }
    // Reads one integer with the Huffman table or the matching arithmetic integer decoder; an
    // empty result is out-of-band.
    auto decode = [&](TIntegerDecoder& id, const THuffmanTable* table) {
        return huffman ? table->Decode(reader) : id.Decode(*arithmetic);
    };

    uint32_t decoded = 0;
    int64_t classHeight = 0;
    // Symbols come in height classes: each class adds a height delta, then width deltas follow
    // until out-of-band ends the class.
    while (decoded < numNew) {
        classHeight += Required(decode(FCoders.IADH, dhTable));
        if (classHeight < 0 || classHeight > INT32_MAX)
            Fail("JBIG2: symbol height out of range");
        int64_t symbolWidth = 0, totalWidth = 0;
        const uint32_t classFirst = decoded;
        std::vector<int64_t> widths;
        for (;;) {
            const std::optional<int32_t> dw = decode(FCoders.IADW, dwTable);
            if (!dw)
                break;
            if (decoded >= numNew)
                Fail("JBIG2: more symbols than the dictionary declares");
            symbolWidth += *dw;
            // totalWidth is the width of the class's collective bitmap, used when Huffman coding
            // has no refinement.
            totalWidth += symbolWidth;
            if (symbolWidth < 0 || symbolWidth > INT32_MAX || totalWidth > INT32_MAX)
                Fail("JBIG2: symbol width out of range");
            // Stops a class that keeps decoding from data that has run out.
            if (reader.Exhausted() || (arithmetic && arithmetic->Exhausted()))
                Fail("JBIG2: symbol dictionary data ran out");
            // Each symbol costs at least one unit, so empty symbols still count against the limit.
            FFactory.Spend(1);
            // Here only widths are collected; the bitmaps are cut from the collective bitmap after
            // the class ends.
            if (huffman && !refAgg) {
                widths.push_back(symbolWidth);
                ++decoded;
                continue;
            }
            TJBIG2Bitmap* symbol = FFactory.Make(symbolWidth, classHeight);
            FFactory.Spend(uint64_t(symbolWidth) * uint64_t(classHeight));
            if (!refAgg) {
                symbol->ReadBitmap(generic, *arithmetic, FCoders.Generic);
            } else {
                // An instance count of 1 refines one existing symbol; more than 1 builds the
                // symbol as a text region of those instances; 0 or less fails.
                const int64_t instances = Required(decode(FCoders.IAAI, aggInstTable));
                if (instances == 1) {
                    // With Huffman coding the ID is read as codeLength raw bits.
                    const uint32_t id = huffman ? reader.ReadBits(codeLength) : FCoders.IAID.Decode(*arithmetic);
                    const THuffmanTable* b15 = &THuffmanTable::Standard(15);
                    TRefinementParams rp;
                    rp.Template = refinementTemplate;
                    std::copy(refinementAT, refinementAT + 4, rp.AT);
                    rp.DX = static_cast<int32_t>(Required(decode(FCoders.IARDX, b15)));
                    rp.DY = static_cast<int32_t>(Required(decode(FCoders.IARDY, b15)));
                    if (id >= symbols.size())
                        Fail("JBIG2: refinement of a symbol that does not exist");
                    rp.Reference = symbols[id];
                    // With Huffman coding the refinement data is a byte-aligned block whose size
                    // comes from standard table 1; it is decoded by its own arithmetic decoder and
                    // then skipped.
                    if (huffman) {
                        const int64_t size = Required(THuffmanTable::Standard(1).Decode(reader));
                        reader.AlignToByte();
                        TArithmeticDecoder local(reader.Rest(static_cast<size_t>(size)));
                        symbol->ReadRefinement(rp, local, FCoders.Refinement);
                        reader.Skip(static_cast<size_t>(size));
                    } else {
                        symbol->ReadRefinement(rp, *arithmetic, FCoders.Refinement);
                    }
                } else if (instances > 1) {
                    TTextRegionParams tp;
                    tp.Huffman = huffman;
                    tp.Refine = true;
                    tp.NumInstances = static_cast<uint32_t>(instances);
                    tp.Symbols = symbols;
                    tp.SymbolCodeLength = codeLength;
                    tp.RefinementTemplate = refinementTemplate;
                    std::copy(refinementAT, refinementAT + 4, tp.RefinementAT);
                    // An aggregate text region inside a Huffman dictionary always uses these
                    // standard tables.
                    tp.FS = &THuffmanTable::Standard(6);
                    tp.DS = &THuffmanTable::Standard(8);
                    tp.DT = &THuffmanTable::Standard(11);
                    tp.RDW = tp.RDH = tp.RDX = tp.RDY = &THuffmanTable::Standard(15);
                    tp.RSize = &THuffmanTable::Standard(1);
                    symbol->ReadTextRegion(tp, FCoders, arithmetic ? &*arithmetic : nullptr, reader, FFactory);
                } else {
                    Fail("JBIG2: aggregate symbol without instances");
                }
            }
            symbols.push_back(symbol);
            ++decoded;
        }
        if (huffman && !refAgg) {
            // The class's symbols side by side in one bitmap.
            const int64_t size = Required(bmSizeTable->Decode(reader));
            reader.AlignToByte();
            TJBIG2Bitmap* collective = FFactory.Make(totalWidth, classHeight);
            FFactory.Spend(uint64_t(totalWidth) * uint64_t(classHeight));
            if (size == 0) {
                for (int32_t y = 0; y < collective->Height(); ++y) {
                    for (int32_t x = 0; x < collective->Width(); ++x)
                        collective->Set(x, y, static_cast<uint8_t>(reader.ReadBit()));
                    reader.AlignToByte();
                }
            } else {
                if (size < 0)
                    Fail("JBIG2: collective bitmap size out of range");
                collective->ReadBitmapMMR(reader.Rest(static_cast<size_t>(size)), FFactory.Limits());
                reader.Skip(static_cast<size_t>(size));
            }
            // Each symbol is cut at the running x: widths 3, 5 and 2 start at x 0, 3 and 8.
            int64_t x = 0;
            for (uint32_t i = classFirst; i < decoded; ++i) {
                const int64_t w = widths[i - classFirst];
                TJBIG2Bitmap* symbol = FFactory.Make(w, classHeight);
                symbol->CopyFrom(*collective, x, 0);
                symbols.push_back(symbol);
                x += w;
            }
        }
    }

    // Export flags: runs alternating between not exported and exported.
    const size_t total = symbols.size();
    size_t index = 0;
    bool exported = false;
    size_t runs = 0;
    while (index < total) {
        // With 10 symbols, runs 2, 3 and 5 skip symbols 0-1, export 2-4 and skip 5-9. The run
        // count limit ends a series of zero-length runs.
        const int64_t run =
            Required(huffman ? THuffmanTable::Standard(1).Decode(reader) : FCoders.IAEX.Decode(*arithmetic));
        if (run < 0 || uint64_t(run) > total - index || ++runs > 2 * total + 2)
            Fail("JBIG2: export runs beyond the symbols");
        if (exported)
            for (size_t i = index; i < index + size_t(run); ++i)
                segment.Symbols.push_back(symbols[i]);
        index += size_t(run);
        exported = !exported;
    }
    if (segment.Symbols.size() > numExported)
        Fail("JBIG2: more symbols exported than declared");
    // Only arithmetic coding has contexts to keep; they are copied for a later dictionary that
    // asks to reuse them.
    if (!huffman && contextRetained) {
        segment.Retained = true;
        segment.RetainedGeneric = FCoders.Generic;
        if (refAgg)
            segment.RetainedRefinement = FCoders.Refinement;
    }
}

void TStreamDecoder::ReadTextRegion(TSegment& segment, TStreamReader& reader)
{
    const TRegionInfo info = ReadRegionInfo(reader);
    // Bit 0 selects Huffman, bit 1 refinement, bits 2-3 the strip size, 4-5 the reference corner,
    // bit 6 transposition, bits 7-8 the combination operator, bit 9 the default pixel, bits 10-14
    // the signed S offset and bit 15 the refinement template.
    const uint16_t flags = reader.ReadUInt16();
    TTextRegionParams p;
    p.Huffman = flags & 1;
    p.Refine = flags & 2;
    p.LogStrips = (flags >> 2) & 3;
    p.RefCorner = (flags >> 4) & 3;
    p.Transposed = flags & 0x40;
    p.CombinationOperator = (flags >> 7) & 3;
    p.DefaultPixel = (flags >> 9) & 1;
    p.DSOffset = (flags >> 10) & 0x1F;
    // The offset is 5-bit two's complement: 17 becomes -15 and 31 becomes -1.
    if (p.DSOffset >= 16)
        p.DSOffset -= 32;
    p.RefinementTemplate = (flags >> 15) & 1;
    uint16_t huffmanFlags = 0;
    if (p.Huffman)
        huffmanFlags = reader.ReadUInt16();
    if (p.Refine && p.RefinementTemplate == 0)
        for (int8_t& at : p.RefinementAT)
            at = reader.ReadInt8();
    p.NumInstances = reader.ReadUInt32();
    CheckRegion(info);
    // The instance count is bounded by the data left, in the same way as a dictionary's new
    // symbols.
    if (p.NumInstances > ItemsPerByte * (reader.Remaining() + 1))
        Fail("JBIG2: more symbol instances than the data can hold");

    const std::vector<TJBIG2Bitmap*> symbols = InputSymbols(segment, nullptr);
    p.Symbols = symbols;
    p.SymbolCodeLength = CodeLength(symbols.size());
    if (p.SymbolCodeLength > MaxSymbolCodeLength)
        Fail("JBIG2: too many symbols");

    THuffmanTable symbolIDs;
    std::optional<TArithmeticDecoder> arithmetic;
    if (p.Huffman) {
        // Each 2-bit selection picks a standard table from its list; a 0 in a list or a value past
        // its end fails.
        p.FS = SelectTable(huffmanFlags & 3, {6, 7, 0});
        p.DS = SelectTable((huffmanFlags >> 2) & 3, {8, 9, 10});
        p.DT = SelectTable((huffmanFlags >> 4) & 3, {11, 12, 13});
        if (p.Refine) {
            p.RDW = SelectTable((huffmanFlags >> 6) & 3, {14, 15, 0});
            p.RDH = SelectTable((huffmanFlags >> 8) & 3, {14, 15, 0});
            p.RDX = SelectTable((huffmanFlags >> 10) & 3, {14, 15, 0});
            p.RDY = SelectTable((huffmanFlags >> 12) & 3, {14, 15, 0});
            p.RSize = SelectTable((huffmanFlags >> 14) & 1, {1});
        }
        // The symbol ID codes: their lengths, themselves run-length coded.
        std::vector<THuffmanLine> runLines;
        // 35 prefix lengths of 4 bits each, for the run codes 0 to 34.
        for (int32_t i = 0; i < 35; ++i)
            runLines.push_back({static_cast<int32_t>(reader.ReadBits(4)), 0, i});
        const THuffmanTable runCodes(std::move(runLines));
        std::vector<THuffmanLine> idLines;
        while (idLines.size() < symbols.size()) {
            const int64_t code = Required(runCodes.Decode(reader));
            int32_t length = 0;
            size_t repeat = 1;
            // Codes 0-31 give a length, 32 repeats the previous length 3-6 times, 33 gives 3-10
            // zero lengths, and 34 gives 11-138 zero lengths: code 34 followed by the 7-bit value
            // 5 gives 16 zeros.
            if (code < 32) {
                length = static_cast<int32_t>(code);
            } else if (code == 32) {
                if (idLines.empty())
                    Fail("JBIG2: symbol ID code lengths start with a repeat");
                length = idLines.back().PrefixLength;
                repeat = 3 + reader.ReadBits(2);
            } else if (code == 33) {
                repeat = 3 + reader.ReadBits(3);
            } else {
                repeat = 11 + reader.ReadBits(7);
            }
            // The repeated lengths may not run past the number of symbols.
            if (repeat > symbols.size() - idLines.size())
                Fail("JBIG2: symbol ID code lengths beyond the symbols");
            for (size_t i = 0; i < repeat; ++i)
                idLines.push_back({length, 0, static_cast<int32_t>(idLines.size())});
        }
        // The coded region data starts at the next byte after the ID table.
        reader.AlignToByte();
        symbolIDs = THuffmanTable(std::move(idLines));
        p.SymbolIDs = &symbolIDs;
    } else {
        FCoders.ResetIntegers(p.SymbolCodeLength);
        arithmetic.emplace(reader.Rest());
    }
    if (p.Refine)
        FCoders.ResetRefinement(p.RefinementTemplate);

    TJBIG2Bitmap* bitmap = FFactory.Make(info.Width, info.Height);
    bitmap->ReadTextRegion(p, FCoders, arithmetic ? &*arithmetic : nullptr, reader, FFactory);
    // A text region never grows the page.
    PlaceRegion(segment, bitmap, info, false);
}

void TStreamDecoder::ReadPatternDictionary(TSegment& segment, TStreamReader& reader)
{
    // Bit 0 selects MMR and bits 1-2 the template; pattern width and height are one byte each, and
    // the last gray value gives grayMax + 1 patterns.
    const uint8_t flags = reader.ReadByte();
    const bool mmr = flags & 1;
    const int templ = (flags >> 1) & 3;
    const uint32_t width = reader.ReadByte();
    const uint32_t height = reader.ReadByte();
    const uint32_t grayMax = reader.ReadUInt32();
    if (width == 0 || height == 0)
        Fail("JBIG2: empty patterns");
    const uint64_t count = uint64_t(grayMax) + 1;
    if (count > ItemsPerByte * (reader.Remaining() + 1))
        Fail("JBIG2: more patterns than the data can hold");
    // All patterns are decoded side by side as one bitmap: width 4 and grayMax 3 give 4 patterns
    // in a 16-pixel-wide bitmap, and pattern i starts at x = 4i.
    TJBIG2Bitmap* collective = FFactory.Make(int64_t(count * width), height);
    FFactory.Spend(count * width * height);
    if (mmr) {
        collective->ReadBitmapMMR(reader.Rest(), FFactory.Limits());
    } else {
        TGenericRegionParams params;
        params.Template = templ;
        // The first AT pixel sits one pattern width to the left, so each pattern is predicted from
        // the one before it.
        const int32_t at[8] = {-static_cast<int32_t>(width), 0, -3, -1, 2, -2, -2, -2};
        std::copy(at, at + 8, params.AT);
        FCoders.ResetGeneric(templ);
        TArithmeticDecoder decoder(reader.Rest());
        collective->ReadBitmap(params, decoder, FCoders.Generic);
    }
    for (uint64_t i = 0; i < count; ++i) {
        TJBIG2Bitmap* pattern = FFactory.Make(width, height);
        pattern->CopyFrom(*collective, int64_t(i * width), 0);
        segment.Patterns.push_back(pattern);
    }
}

void TStreamDecoder::ReadHalftoneRegion(TSegment& segment, TStreamReader& reader)
{
    const TRegionInfo info = ReadRegionInfo(reader);
    // Bit 0 selects MMR, bits 1-2 the template, bit 3 cell skipping, bits 4-6 the combination
    // operator and bit 7 the default pixel.
    const uint8_t flags = reader.ReadByte();
    const bool mmr = flags & 1;
    const int templ = (flags >> 1) & 3;
    const bool enableSkip = flags & 8;
    const int combination = (flags >> 4) & 7;
    const uint8_t defaultPixel = (flags >> 7) & 1;
    const uint32_t gridWidth = reader.ReadUInt32();
    const uint32_t gridHeight = reader.ReadUInt32();
    // The grid origin is signed and, like the unsigned 16-bit steps, is in 1/256 pixel.
    const int64_t gridX = static_cast<int32_t>(reader.ReadUInt32());
    const int64_t gridY = static_cast<int32_t>(reader.ReadUInt32());
    const int64_t stepX = reader.ReadUInt16();
    const int64_t stepY = reader.ReadUInt16();
    CheckRegion(info);
    if (segment.Header.Referred.empty())
        Fail("JBIG2: halftone region without patterns");
    // Patterns come from the first referred segment, which must be a pattern dictionary.
    const std::vector<TJBIG2Bitmap*>& patterns = Referred(segment, 0, PatternDictionary)->Patterns;
    if (patterns.empty())
        Fail("JBIG2: halftone region without patterns");
    // Bits per gray value: 5 patterns need 3 bit planes.
    const int planes = CodeLength(patterns.size());
    const int64_t patternWidth = patterns[0]->Width(), patternHeight = patterns[0]->Height();

    TJBIG2Bitmap* bitmap = FFactory.Make(info.Width, info.Height);
    bitmap->Fill(defaultPixel);
    if (gridWidth && gridHeight) {
        if (!FitsImageCap(gridWidth, gridHeight, FFactory.Limits()))
            Fail("JBIG2: halftone grid too large");
        const uint64_t cells = uint64_t(gridWidth) * gridHeight;
        FFactory.Spend(cells * (uint64_t(planes) + 1));
        // Cell positions shift right by 8 to whole pixels: with origin 0, stepX 512 and stepY 0,
        // cell n of row 0 lies at x = 2n.
        auto cellX = [&](int64_t m, int64_t n) { return (gridX + m * stepY + n * stepX) >> 8; };
        auto cellY = [&](int64_t m, int64_t n) { return (gridY + m * stepX - n * stepY) >> 8; };
        TJBIG2Bitmap* skip = nullptr;
        // Cells whose pattern would lie wholly outside the region are marked; plane decoding and
        // placement skip them.
        if (enableSkip) {
            skip = FFactory.Make(gridWidth, gridHeight);
            for (uint32_t m = 0; m < gridHeight; ++m)
                for (uint32_t n = 0; n < gridWidth; ++n) {
                    const int64_t x = cellX(m, n), y = cellY(m, n);
                    if (x + patternWidth <= 0 || x >= info.Width || y + patternHeight <= 0 || y >= info.Height)
                        skip->Set(static_cast<int32_t>(n), static_cast<int32_t>(m), 1);
                }
        }
        std::optional<TArithmeticDecoder> arithmetic;
        TGenericRegionParams params;
        params.Template = templ;
        const int32_t at[8] = {templ <= 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
        std::copy(at, at + 8, params.AT);
        params.Skip = skip;
        if (!mmr) {
            FCoders.ResetGeneric(templ);
            arithmetic.emplace(reader.Rest());
        }
        // Grey values from Gray-coded bit planes, the most significant first.
        std::vector<uint32_t> values(cells, 0);
        TJBIG2Bitmap* plane = FFactory.Make(gridWidth, gridHeight);
        for (int j = planes - 1; j >= 0; --j) {
            plane->Fill(0);
            // An MMR plane advances the reader by the bytes it used, so the next plane starts
            // after it.
            if (mmr)
                reader.Skip(plane->ReadBitmapMMR(reader.Rest(), FFactory.Limits()));
            else
                plane->ReadBitmap(params, *arithmetic, FCoders.Generic);
            for (uint32_t m = 0; m < gridHeight; ++m) {
                const uint8_t* row = plane->Row(static_cast<int32_t>(m));
                uint32_t* v = values.data() + size_t(m) * gridWidth;
                for (uint32_t n = 0; n < gridWidth; ++n)
                    v[n] = (v[n] << 1) | ((row[n] ^ v[n]) & 1);
            }
        }
        for (uint32_t m = 0; m < gridHeight; ++m)
            for (uint32_t n = 0; n < gridWidth; ++n) {
                if (skip && skip->Get(n, m))
                    continue;
                // Gray values past the last pattern are clamped to it.
                const uint32_t value =
                    std::min<uint32_t>(values[size_t(m) * gridWidth + n], uint32_t(patterns.size() - 1));
                FFactory.Spend(bitmap->Combine(*patterns[value], cellX(m, n), cellY(m, n), combination));
            }
    }
    PlaceRegion(segment, bitmap, info, false);
}

} // namespace

// Returns 1 with a page and 0 without; FLastError may hold a segment's error even when a partial
// page is returned. Empty data returns 0 without an error.
int TLPLJBIG2Decoder::DecodeWithGlobals(std::span<const uint8_t> data, std::span<const uint8_t> globals)
{
    FWidth = FHeight = 0;
    FPixels.clear();
    FLastError.clear();
    if (data.empty())
        return 0;
    TStreamDecoder decoder(FLimits);
    decoder.Decode(data, globals);
    FLastError = decoder.Error();
    const TJBIG2Bitmap* page = decoder.Page();
    if (!page || page->Width() == 0 || page->Height() == 0) {
        if (FLastError.empty())
            FLastError = "JBIG2: no page";
        return 0;
    }
    FWidth = page->Width();
    FHeight = page->Height();
    const size_t stride = PackedStride();
    FPixels.assign(stride * size_t(FHeight), 0);
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* in = page->Row(y);
        uint8_t* out = FPixels.data() + size_t(y) * stride;
        // Any nonzero page pixel sets its bit: x = 10 sets mask 0x80 >> 2 in byte 1 of the row.
        for (int32_t x = 0; x < FWidth; ++x)
            if (in[x])
                out[x >> 3] = uint8_t(out[x >> 3] | 0x80 >> (x & 7));
    }
    return 1;
}

// Unpacks one row to a byte per pixel; a row out of range gives all zeros and false.
bool TLPLJBIG2Decoder::GetScanline(int32_t row, TJBIG2ByteArray& out) const
{
    out.assign(size_t(FWidth), 0);
    if (row < 0 || row >= FHeight)
        return false;
    const uint8_t* packed = PackedRow(row);
    for (int32_t x = 0; x < FWidth; ++x)
        out[size_t(x)] = (packed[x >> 3] >> (7 - (x & 7))) & 1;
    return true;
}

// Null for a row out of range; otherwise a row of PackedStride() bytes.
const uint8_t* TLPLJBIG2Decoder::PackedRow(int32_t row) const
{
    return row < 0 || row >= FHeight ? nullptr : FPixels.data() + size_t(row) * PackedStride();
}

} // namespace pw::pdf
