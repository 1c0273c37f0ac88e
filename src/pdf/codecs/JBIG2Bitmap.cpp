/*
 * Builds JBIG2 bitmaps that hold one byte per pixel, with values 0 or 1, and decodes regions into
 * them. Generic regions come from arithmetic contexts or MMR, refinement regions are read against
 * a reference bitmap, and text regions place symbols decoded by integer decoders or Huffman
 * tables. TJBIG2BitmapFactory owns every bitmap it makes and keeps two running totals per decode,
 * pixels allocated and work spent, throwing ECodecError past multiples of the image cap;
 * allocations and pixel loops report to it. TJBIG2Coders holds the context arrays the readers
 * share, and its Reset calls size them for a template before a region is read.
 */
#include "pdf/codecs/JBIG2Bitmap.h"

#include "pdf/codecs/LeafPDFCCITT.h"

#include <algorithm>
#include <cstring>

namespace pw::pdf {

namespace {

// Bitmaps (a byte a pixel) and pixel work of one decode may reach this many images of the cap.
constexpr uint64_t BudgetImages = 4;
// Work limit of Spend. The 2^24 added there keeps small caps workable: a cap of 1,000,000 allows
// 16,000,000 + 16,777,216 units.
constexpr uint64_t WorkImages = 16;

// Context of typical prediction for each generic template.
constexpr uint32_t GenericSLTP[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

} // namespace

// Width and height must each fit in int32_t. A bitmap with a zero side skips the bilevel cap and
// adds 0 to the budget. The budget is the sum over every bitmap this factory has made and is never
// lowered here, so with a cap of 1,000,000 all bitmaps together may hold 4,000,000 pixels, even
// though one bitmap alone would pass FitsBilevelCap up to 8,000,000.
TJBIG2Bitmap* TJBIG2BitmapFactory::Make(int64_t width, int64_t height)
{
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
        throw ECodecError("JBIG2 bitmap size out of range");
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if ((width && height && !FitsBilevelCap(width, height, FLimits)) ||
        FAllocated + pixels > BudgetImages * FLimits.MaxImagePixels)
        throw ECodecError("JBIG2 bitmap too large");
    FAllocated += pixels;
    // The factory keeps ownership, so the returned pointer is valid only as long as the factory
    // lives.
    FBitmaps.push_back(std::make_unique<TJBIG2Bitmap>(static_cast<int32_t>(width), static_cast<int32_t>(height)));
    return FBitmaps.back().get();
}

// Cumulative over the decode; callers pass pixels touched, decisions or bits, and all count alike.
void TJBIG2BitmapFactory::Spend(uint64_t pixels)
{
    FWork += pixels;
    if (FWork > WorkImages * FLimits.MaxImagePixels + (uint64_t(1) << 24))
        throw ECodecError("JBIG2 data asks for too much work");
}

void TJBIG2Coders::ResetIntegers(int symbolCodeLength)
{
    // Zeroes every integer decoder's contexts and resizes IAID for the symbol code length, so the
    // next region starts with fresh probabilities.
    for (TIntegerDecoder* d :
         {&IADH, &IADW, &IAEX, &IAAI, &IADT, &IAFS, &IADS, &IAIT, &IARI, &IARDW, &IARDH, &IARDX, &IARDY})
        d->Reset();
    IAID.Reset(symbolCodeLength);
}

void TJBIG2Coders::ResetGeneric(int templ)
{
    // Context bits per generic template: 16 for template 0, 13 for template 1, and 10 otherwise.
    // These match the widest context ReadBitmap builds for each template.
    Generic.assign(size_t(1) << (templ == 0 ? 16 : templ == 1 ? 13 : 10), 0);
}

void TJBIG2Coders::ResetRefinement(int templ)
{
    // Refinement template 0 builds a 13-bit context and template 1 a 10-bit one.
    Refinement.assign(size_t(1) << (templ == 0 ? 13 : 10), 0);
}

// Clips the source, placed at (x, y), to this bitmap; x and y may be negative. For example, a
// 4-wide source at x = 8 on a 10-wide target covers columns 8 and 9, so n is 2. An op outside the
// range changes nothing and returns 0. The return value is the pixel count touched, which callers
// charge as work.
uint64_t TJBIG2Bitmap::Combine(const TJBIG2Bitmap& source, int64_t x, int64_t y, int op)
{
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + source.FWidth, FWidth);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + source.FHeight, FHeight);
    if (x0 >= x1 || y0 >= y1 || op < CombineOr || op > CombineReplace)
        return 0;
    for (int64_t row = y0; row < y1; ++row) {
        uint8_t* d = Row(static_cast<int32_t>(row)) + x0;
        const uint8_t* s = source.Row(static_cast<int32_t>(row - y)) + (x0 - x);
        const int64_t n = x1 - x0;
        switch (op) {
        case CombineOr:
            for (int64_t i = 0; i < n; ++i)
                d[i] |= s[i];
            break;
        case CombineAnd:
            for (int64_t i = 0; i < n; ++i)
                d[i] &= s[i];
            break;
        case CombineXor:
            for (int64_t i = 0; i < n; ++i)
                d[i] ^= s[i];
            break;
        case CombineXnor:
            for (int64_t i = 0; i < n; ++i)
                d[i] = d[i] == s[i] ? 1 : 0;
            break;
        default:
            std::memcpy(d, s, static_cast<size_t>(n));
            break;
        }
    }
    return uint64_t(x1 - x0) * uint64_t(y1 - y0);
}

// Only grows. New rows are appended at the end of the row-major buffer, filled with value; the
// width is unchanged.
void TJBIG2Bitmap::Expand(int32_t height, uint8_t value)
{
    if (height <= FHeight)
        return;
    FPixels.resize(size_t(height) * size_t(FWidth), value);
    FHeight = height;
}

// Makes this bitmap the window of source that starts at (x, y). With x = 2, source column 2 lands
// at column 0, and parts outside source stay 0.
void TJBIG2Bitmap::CopyFrom(const TJBIG2Bitmap& source, int64_t x, int64_t y)
{
    Fill(0);
    Combine(source, -x, -y, CombineReplace);
}

// contexts must have been sized by ResetGeneric for p.Template. With TPGDON, each row decodes one
// bit under a fixed context, and that bit toggles ltp. While ltp is set, the row copies the row
// above without decoding; row 0 keeps whatever it held. Pixels marked in p.Skip become 0 without a
// decision.
void TJBIG2Bitmap::ReadBitmap(const TGenericRegionParams& p, TArithmeticDecoder& decoder, TJBIG2Contexts& contexts)
{
    // An empty bitmap codes nothing, however many rows it claims.
    if (FWidth == 0 || FHeight == 0)
        return;
    const int32_t* at = p.AT;
    bool ltp = false;
    for (int32_t y = 0; y < FHeight; ++y) {
        if (p.TPGDON) {
            // The & 3 keeps any template value within the four-entry table.
            uint8_t& cx = contexts[GenericSLTP[p.Template & 3]];
            ltp = ltp != (decoder.DecodeBit(cx) != 0);
            if (ltp) {
                if (y > 0)
                    std::memcpy(Row(y), Row(y - 1), size_t(FWidth));
                continue;
            }
        }
        for (int32_t x = 0; x < FWidth; ++x) {
            if (p.Skip && p.Skip->Get(x, y)) {
                Set(x, y, 0);
                continue;
            }
            uint32_t c;
            switch (p.Template) {
            case 0:
                c = Get(x - 1, y) | Get(x - 2, y) << 1 | Get(x - 3, y) << 2 | Get(x - 4, y) << 3 |
                    Get(x + at[0], y + at[1]) << 4 | Get(x + 2, y - 1) << 5 | Get(x + 1, y - 1) << 6 |
                    Get(x, y - 1) << 7 | Get(x - 1, y - 1) << 8 | Get(x - 2, y - 1) << 9 |
                    Get(x + at[2], y + at[3]) << 10 | Get(x + at[4], y + at[5]) << 11 | Get(x + 1, y - 2) << 12 |
                    Get(x, y - 2) << 13 | Get(x - 1, y - 2) << 14 | Get(x + at[6], y + at[7]) << 15;
                break;
            case 1:
                c = Get(x - 1, y) | Get(x - 2, y) << 1 | Get(x - 3, y) << 2 | Get(x + at[0], y + at[1]) << 3 |
                    Get(x + 2, y - 1) << 4 | Get(x + 1, y - 1) << 5 | Get(x, y - 1) << 6 | Get(x - 1, y - 1) << 7 |
                    Get(x - 2, y - 1) << 8 | Get(x + 2, y - 2) << 9 | Get(x + 1, y - 2) << 10 | Get(x, y - 2) << 11 |
                    Get(x - 1, y - 2) << 12;
                break;
            case 2:
                c = Get(x - 1, y) | Get(x - 2, y) << 1 | Get(x + at[0], y + at[1]) << 2 | Get(x + 1, y - 1) << 3 |
                    Get(x, y - 1) << 4 | Get(x - 1, y - 1) << 5 | Get(x - 2, y - 1) << 6 | Get(x + 1, y - 2) << 7 |
                    Get(x, y - 2) << 8 | Get(x - 1, y - 2) << 9;
                break;
            default:
                c = Get(x - 1, y) | Get(x - 2, y) << 1 | Get(x - 3, y) << 2 | Get(x - 4, y) << 3 |
                    Get(x + at[0], y + at[1]) << 4 | Get(x + 1, y - 1) << 5 | Get(x, y - 1) << 6 |
                    Get(x - 1, y - 1) << 7 | Get(x - 2, y - 1) << 8 | Get(x - 3, y - 1) << 9;
                break;
            }
            Set(x, y, static_cast<uint8_t>(decoder.DecodeBit(contexts[c])));
        }
    }
}

// Decodes Group 4 rows packed one bit per pixel, most significant bit first, then unpacks them to
// one byte per pixel. A width of 10 gives a stride of 2 bytes. Returns the bytes consumed, rounded
// up and capped at the data's size, so the caller can step past the region.
size_t TJBIG2Bitmap::ReadBitmapMMR(std::span<const uint8_t> data, const TCodecLimits& limits)
{
    if (FWidth == 0 || FHeight == 0)
        return 0;
    TLPLCCITTDecoder decoder(FWidth, false, false, 1, FHeight, limits);
    std::vector<uint8_t> rows(size_t((FWidth + 7) / 8) * size_t(FHeight), 0);
    decoder.DecodeGroup4(rows, data);
    const size_t stride = size_t((FWidth + 7) / 8);
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* r = rows.data() + size_t(y) * stride;
        uint8_t* out = Row(y);
        for (int32_t x = 0; x < FWidth; ++x)
            out[x] = (r[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // An end-of-block (two EOLs) may follow the rows.
    size_t bits = decoder.BitsUsed();
    uint32_t next = 0;
    // Reads the next 24 bits after the rows, with bits past the data read as 0. They are counted
    // as used only when they form the two EOLs.
    for (size_t i = 0; i < 24; ++i) {
        const size_t b = bits + i;
        next = (next << 1) | (b / 8 < data.size() ? (data[b / 8] >> (7 - b % 8)) & 1u : 0u);
    }
    if (next == 0x001001)
        bits += 24;
    return std::min((bits + 7) / 8, data.size());
}

// p.Reference must be set, and contexts must be sized by ResetRefinement for p.Template. Reference
// coordinates are shifted by DX and DY, so pixel (x, y) is compared with reference (x - DX, y -
// DY). With TPGRON, one bit per row toggles ltp, as in ReadBitmap.
void TJBIG2Bitmap::ReadRefinement(const TRefinementParams& p, TArithmeticDecoder& decoder, TJBIG2Contexts& contexts)
{
    if (FWidth == 0 || FHeight == 0)
        return;
    const TJBIG2Bitmap& ref = *p.Reference;
    const int8_t* at = p.AT;
    const int64_t dx = p.DX, dy = p.DY;
    bool ltp = false;
    for (int32_t y = 0; y < FHeight; ++y) {
        if (p.TPGRON) {
            // The typical-prediction bit shares its context with the neighbourhood
            // where only the centre (template 0) or right (template 1) reference
            // pixel is black, as jbig2dec has it.
            uint8_t& cx = contexts[p.Template == 0 ? 0x0100 : 0x0008];
            ltp = ltp != (decoder.DecodeBit(cx) != 0);
        }
        for (int32_t x = 0; x < FWidth; ++x) {
            const int64_t rx = x - dx, ry = y - dy;
            if (ltp) {
                // Where the reference is uniform around the pixel, the pixel copies it.
                const uint8_t v = ref.Get(rx, ry);
                bool uniform = true;
                for (int j = -1; j <= 1 && uniform; ++j)
                    for (int i = -1; i <= 1 && uniform; ++i)
                        uniform = ref.Get(rx + i, ry + j) == v;
                // Only pixels whose 3x3 reference neighbourhood is all one value are copied; the
                // rest of the row is still decoded below, even while ltp is set.
                if (uniform) {
                    Set(x, y, v);
                    continue;
                }
            }
            uint32_t c;
            if (p.Template == 0)
                c = Get(x - 1, y) | Get(x + 1, y - 1) << 1 | Get(x, y - 1) << 2 | Get(x + at[0], y + at[1]) << 3 |
                    ref.Get(rx + 1, ry + 1) << 4 | ref.Get(rx, ry + 1) << 5 | ref.Get(rx - 1, ry + 1) << 6 |
                    ref.Get(rx + 1, ry) << 7 | ref.Get(rx, ry) << 8 | ref.Get(rx - 1, ry) << 9 |
                    ref.Get(rx + 1, ry - 1) << 10 | ref.Get(rx, ry - 1) << 11 | ref.Get(rx + at[2], ry + at[3]) << 12;
            else
                c = Get(x - 1, y) | Get(x + 1, y - 1) << 1 | Get(x, y - 1) << 2 | ref.Get(rx + 1, ry) << 3 |
                    ref.Get(rx + 1, ry + 1) << 4 | ref.Get(rx, ry + 1) << 5 | Get(x - 1, y - 1) << 6 |
                    ref.Get(rx, ry) << 7 | ref.Get(rx - 1, ry) << 8 | ref.Get(rx, ry - 1) << 9;
            Set(x, y, static_cast<uint8_t>(decoder.DecodeBit(contexts[c])));
        }
    }
}

// Either the arithmetic decoder or Huffman tables with reader must be given. decode picks the
// source by p.Huffman, and required turns an out-of-band value into an error. The bitmap is filled
// with the default pixel, then strips are read until NumInstances symbols are placed. Each
// instance is charged to factory for its decoding and the pixels it combines.
void TJBIG2Bitmap::ReadTextRegion(const TTextRegionParams& p, TJBIG2Coders& coders, TArithmeticDecoder* arithmetic,
                                  TStreamReader& reader, TJBIG2BitmapFactory& factory)
{
    if (!p.Huffman && !arithmetic)
        throw ECodecError("JBIG2 text region without its decoder");
    auto decode = [&](TIntegerDecoder& id, const THuffmanTable* table) -> std::optional<int32_t> {
        if (!p.Huffman)
            return id.Decode(*arithmetic);
        if (!table || table->Empty())
            throw ECodecError("JBIG2 text region without its Huffman table");
        return table->Decode(reader);
    };
    auto required = [&](TIntegerDecoder& id, const THuffmanTable* table) -> int64_t {
        const std::optional<int32_t> v = decode(id, table);
        if (!v)
            throw ECodecError("JBIG2 text region: unexpected out-of-band value");
        return *v;
    };

    Fill(static_cast<uint8_t>(p.DefaultPixel));
    const int64_t strips = int64_t(1) << p.LogStrips;
    // The first DT sets the start. For example, LogStrips 2 gives strips 4, a first DT of 1 gives
    // stripT -4, and a strip's DT of 2 then brings it to 4.
    int64_t stripT = -required(coders.IADT, p.DT) * strips;
    int64_t firstS = 0;
    uint32_t instances = 0;
    const uint64_t area = std::max<uint64_t>(uint64_t(FWidth) * uint64_t(FHeight), 1);
    // Each instance costs the decisions and bits it decoded, besides the pixels it places.
    uint64_t decisions = arithmetic ? arithmetic->Decisions() : 0;
    uint64_t bits = reader.BitPosition();
    auto charge = [&] {
        const uint64_t nowDecisions = arithmetic ? arithmetic->Decisions() : 0;
        const uint64_t nowBits = reader.BitPosition();
        // Charges 1 per instance plus the decisions and bits decoded since the last charge, so an
        // instance that places nothing still costs work.
        factory.Spend(1 + (nowDecisions - decisions) + (nowBits > bits ? nowBits - bits : 0));
        decisions = nowDecisions;
        bits = nowBits;
        // Past its data the coder still gives values; a region would go on
        // placing instances out of nothing.
        if (reader.Exhausted() || (arithmetic && arithmetic->Exhausted()))
            throw ECodecError("JBIG2 text region: its data ran out");
    };
    while (instances < p.NumInstances) {
        stripT += required(coders.IADT, p.DT) * strips;
        bool first = true;
        int64_t curS = 0;
        for (;;) {
            if (first) {
                // firstS carries over from strip to strip; later instances in the strip step from
                // curS by IDS plus DSOffset, and an out-of-band IDS ends the strip.
                firstS += required(coders.IAFS, p.FS);
                curS = firstS;
                first = false;
            } else {
                const std::optional<int32_t> ids = decode(coders.IADS, p.DS);
                if (!ids)
                    break;
                curS += int64_t(*ids) + p.DSOffset;
            }
            if (instances >= p.NumInstances)
                throw ECodecError("JBIG2 text region holds more instances than it declares");
            int64_t curT = 0;
            if (strips > 1)
                curT = p.Huffman ? int64_t(reader.ReadBits(p.LogStrips)) : required(coders.IAIT, nullptr);
            const int64_t t = stripT + curT;
            uint32_t id;
            if (!p.Huffman)
                id = coders.IAID.Decode(*arithmetic);
            else if (p.SymbolIDs)
                id = static_cast<uint32_t>(p.SymbolIDs->Decode(reader).value_or(-1));
            else
                id = reader.ReadBits(p.SymbolCodeLength);
            // The instance is counted and charged before the ID is checked, so an out-of-range ID
            // uses up one of NumInstances.
            ++instances;
            charge();
            if (id >= p.Symbols.size())
                continue;
            const TJBIG2Bitmap* symbol = p.Symbols[id];
            const int refine = !p.Refine   ? 0
                               : p.Huffman ? reader.ReadBit()
                                           : coders.IARI.Decode(*arithmetic).value_or(0);
            if (refine) {
                const int64_t rdw = required(coders.IARDW, p.RDW);
                const int64_t rdh = required(coders.IARDH, p.RDH);
                const int64_t rdx = required(coders.IARDX, p.RDX);
                const int64_t rdy = required(coders.IARDY, p.RDY);
                TJBIG2Bitmap* refined = factory.Make(symbol->Width() + rdw, symbol->Height() + rdh);
                TRefinementParams rp;
                rp.Template = p.RefinementTemplate;
                std::copy(p.RefinementAT, p.RefinementAT + 4, rp.AT);
                rp.Reference = symbol;
                // rdw >> 1 is a floor halving, so it also works for negatives. For example, rdw 3
                // and rdx -1 give DX 0, and rdw -3 gives -2 before rdx is added.
                rp.DX = static_cast<int32_t>((rdw >> 1) + rdx);
                rp.DY = static_cast<int32_t>((rdh >> 1) + rdy);
                factory.Spend(uint64_t(refined->Width()) * uint64_t(refined->Height()));
                if (p.Huffman) {
                    // In Huffman mode the refinement bytes come as a separate arithmetic block:
                    // its size is read, the reader is aligned, a local decoder reads exactly those
                    // bytes and the reader then skips them. IARDX is passed only to satisfy the
                    // decode signature, because the table path never uses it.
                    const int64_t size = required(coders.IARDX, p.RSize);
                    reader.AlignToByte();
                    if (size < 0)
                        throw ECodecError("JBIG2 refinement size out of range");
                    TArithmeticDecoder local(reader.Rest(static_cast<size_t>(size)));
                    refined->ReadRefinement(rp, local, coders.Refinement);
                    reader.Skip(static_cast<size_t>(size));
                } else {
                    refined->ReadRefinement(rp, *arithmetic, coders.Refinement);
                }
                // Its pixels are paid for above.
                decisions = arithmetic ? arithmetic->Decisions() : 0;
                bits = reader.BitPosition();
                symbol = refined;
            }
            const int64_t w = symbol->Width(), h = symbol->Height();
            int64_t x, y;
            if (!p.Transposed) {
                x = curS;
                // RefCorner 0 or 2 puts t at the symbol's bottom row, the others at its top. When
                // transposed, 0 or 1 put t at its left column.
                y = (p.RefCorner == 0 || p.RefCorner == 2) ? t - (h - 1) : t;
                // Moves curS to the symbol's last column, so the next offset counts from there.
                // curS 10 with w 5 gives 14; a next IDS of 2 with DSOffset 0 starts at 16 and
                // leaves column 15 clear.
                curS += w - 1;
            } else {
                x = (p.RefCorner == 0 || p.RefCorner == 1) ? t : t - (w - 1);
                y = curS;
                curS += h - 1;
            }
            // The charge is capped at the region's area, because one placement cannot cover more
            // pixels than the bitmap holds.
            factory.Spend(std::min<uint64_t>(Combine(*symbol, x, y, p.CombinationOperator), area));
        }
    }
}

} // namespace pw::pdf
