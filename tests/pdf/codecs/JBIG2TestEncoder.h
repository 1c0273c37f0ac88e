/*
 * Produces JBIG2 test streams, encoding pictures separately from the decoder under test. TBits
 * holds one byte per pixel. TMQEncoder is the arithmetic coder that every other coder here feeds;
 * each context is a byte the caller owns and passes in by reference. TIntegerEncoder and
 * TIAIDEncoder keep their own context arrays, while EncodeGeneric and EncodeRefinement take
 * contexts from the caller so one set can span several bitmaps. TSegmentWriter and the page and
 * region helpers lay out big-endian segment bytes, and TBitWriter with THuffmanEncoder cover
 * Huffman coding. Finish is called once, after the last Encode, to get the coded bytes.
 */
#pragma once

// A small JBIG2 encoder for making test streams: the MQ coder, integer and
// symbol ID coding, generic and refinement region coding, and segment
// writing, each written from the standard independently of the decoder.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pw::test {

// One byte a pixel, 1 = black.
struct TBits {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    TBits() = default;
    TBits(int32_t w, int32_t h) : Width(w), Height(h), Pixels(size_t(w) * size_t(h), 0) {}
    int At(int64_t x, int64_t y) const
    {
        // Anything outside the picture reads as 0, so context templates can reach past every edge.
        return x >= 0 && y >= 0 && x < Width && y < Height ? Pixels[size_t(y) * size_t(Width) + size_t(x)] : 0;
    }
    void Set(int32_t x, int32_t y, int v) { Pixels[size_t(y) * size_t(Width) + size_t(x)] = static_cast<uint8_t>(v); }
    // Defaulted equality compares the size and every pixel, so a decoded bitmap can be checked
    // whole.
    bool operator==(const TBits&) const = default;
};

class TMQEncoder {
public:
    TMQEncoder() : FOut{0} {}

    // A context byte keeps its state index in the low 7 bits and its more probable symbol in bit
    // 7; Encode updates it in place.
    void Encode(uint8_t& context, int d)
    {
        static constexpr struct {
            uint16_t Qe;
            uint8_t NMPS, NLPS, Switch;
        } table[47] = {
            {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
            {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
            {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
            {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
            {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
            {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
            {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
            {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
            {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
            {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
        };
        int index = context & 0x7F, mps = context >> 7;
        const auto& q = table[index];
        FA -= q.Qe;
        if (d == mps) {
            // When A stays at or above 0x8000 after taking Qe away, the more probable symbol needs
            // no renormalisation and the state keeps its index.
            if ((FA & 0x8000) != 0) {
                FC += q.Qe;
                return;
            }
            // When the interval left is smaller than Qe, the two sub-intervals swap roles, in both
            // the MPS and the LPS branch.
            if (FA < q.Qe)
                FA = q.Qe;
            else
                FC += q.Qe;
            index = q.NMPS;
        } else {
            if (FA < q.Qe)
                FC += q.Qe;
            else
                FA = q.Qe;
            // Only states whose Switch flag is set flip the more probable symbol on an LPS.
            if (q.Switch)
                mps = 1 - mps;
            index = q.NLPS;
        }
        context = static_cast<uint8_t>(index | mps << 7);
        // Renormalises by doubling A and C until A is back at or above 0x8000, sending a byte out
        // each time the count CT runs down to 0.
        do {
            FA <<= 1;
            FC <<= 1;
            if (--FCT == 0)
                ByteOut();
        } while ((FA & 0x8000) == 0);
    }

    // Flushes and ends with the 0xFF 0xAC marker.
    std::vector<uint8_t> Finish()
    {
        // Picks a value inside the final interval with as many low 1 bits as allowed, then pushes
        // two more bytes out.
        const uint32_t temp = FC + FA;
        FC |= 0xFFFF;
        if (FC >= temp)
            FC -= 0x8000;
        FC <<= FCT;
        ByteOut();
        FC <<= FCT;
        ByteOut();
        // A trailing 0xFF is not doubled: the marker then adds only 0xAC.
        if (FOut.back() != 0xFF)
            FOut.push_back(0xFF);
        FOut.push_back(0xAC);
        // Drops the placeholder byte that FOut starts with.
        return std::vector<uint8_t>(FOut.begin() + 1, FOut.end());
    }

private:
    void ByteOut()
    {
        uint8_t& b = FOut.back();
        // After a 0xFF byte the next byte takes only 7 bits of C, so CT becomes 7 instead of 8.
        if (b == 0xFF) {
            FOut.push_back(static_cast<uint8_t>(FC >> 20));
            FC &= 0xFFFFF;
            FCT = 7;
        } else if (FC < 0x8000000) {
            FOut.push_back(static_cast<uint8_t>(FC >> 19));
            FC &= 0x7FFFF;
            FCT = 8;
        } else {
            // A carry out of C is added into the byte already written; if that makes it 0xFF, the
            // carry bit is cleared and the 7-bit rule applies.
            ++b;
            if (b == 0xFF) {
                FC &= 0x7FFFFFF;
                FOut.push_back(static_cast<uint8_t>(FC >> 20));
                FC &= 0xFFFFF;
                FCT = 7;
            } else {
                FOut.push_back(static_cast<uint8_t>(FC >> 19));
                FC &= 0x7FFFF;
                FCT = 8;
            }
        }
    }

    // Starting with one zero byte lets ByteOut always carry into a last byte.
    std::vector<uint8_t> FOut; // the first byte stands before the output
    uint32_t FA = 0x8000;
    uint32_t FC = 0;
    // The first byte goes out after 12 shifts.
    int FCT = 12;
};

struct TIntegerEncoder {
    // The running prefix starts at 1 and never exceeds 9 bits, so 512 contexts cover it.
    std::vector<uint8_t> Contexts = std::vector<uint8_t>(512, 0);

    // No value: the out-of-band value.
    void Encode(TMQEncoder& e, std::optional<int64_t> value)
    {
        uint32_t prev = 1;
        auto bit = [&](int d) {
            e.Encode(Contexts[prev], d);
            // Past 8 bits, prev keeps bit 8 set and only the last 8 bits of history, staying below
            // 512.
            prev = prev < 256 ? (prev << 1) | uint32_t(d) : (((prev << 1) | uint32_t(d)) & 511) | 256;
        };
        auto bits = [&](uint64_t v, int n) {
            for (int i = n - 1; i >= 0; --i)
                bit(int(v >> i) & 1);
        };
        // Out-of-band is coded as minus zero: sign 1, the first range and offset 0. No value is
        // coded that way, since 0 goes out with sign 0.
        if (!value) {
            bit(1);
            bit(0);
            bits(0, 2);
            return;
        }
        const uint64_t v = uint64_t(*value < 0 ? -*value : *value);
        bit(*value < 0);
        static constexpr struct {
            uint64_t Low;
            int Prefix, Bits;
        } ranges[] = {{0, 0, 2}, {4, 1, 4}, {20, 2, 6}, {84, 3, 8}, {340, 4, 12}, {4436, 5, 32}};
        for (size_t r = 0; r < 6; ++r) {
            if (r == 5 || v < ranges[r + 1].Low) {
                for (int i = 0; i < ranges[r].Prefix; ++i)
                    bit(1);
                if (r < 5)
                    bit(0);
                bits(v - ranges[r].Low, ranges[r].Bits);
                return;
            }
        }
    }
};

struct TIAIDEncoder {
    int Length;
    std::vector<uint8_t> Contexts;
    // A context index is a leading 1 followed by the id bits coded so far, most significant first.
    explicit TIAIDEncoder(int length) : Length(length), Contexts(size_t(1) << (length + 1), 0) {}
    void Encode(TMQEncoder& e, uint32_t id)
    {
        uint32_t prev = 1;
        for (int i = Length - 1; i >= 0; --i) {
            const int d = int(id >> i) & 1;
            e.Encode(Contexts[prev], d);
            prev = (prev << 1) | uint32_t(d);
        }
    }
};

// Template pixels in context bit order, least significant first; the
// positions marked AT take the adaptive pixels in turn.
inline std::vector<std::pair<int, int>> GenericTemplate(int t)
{
    // A lies beyond any real offset and marks an adaptive pixel; with it, the second number is
    // that pixel's index into the at list.
    constexpr int A = 100;
    switch (t) {
    case 0:
        return {{-1, 0},  {-2, 0},  {-3, 0}, {-4, 0}, {A, 0},  {2, -1}, {1, -1},  {0, -1},
                {-1, -1}, {-2, -1}, {A, 1},  {A, 2},  {1, -2}, {0, -2}, {-1, -2}, {A, 3}};
    case 1:
        return {{-1, 0},  {-2, 0},  {-3, 0}, {A, 0},  {2, -1}, {1, -1}, {0, -1},
                {-1, -1}, {-2, -1}, {2, -2}, {1, -2}, {0, -2}, {-1, -2}};
    case 2:
        return {{-1, 0}, {-2, 0}, {A, 0}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {1, -2}, {0, -2}, {-1, -2}};
    default:
        return {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, {A, 0}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {-3, -1}};
    }
}

inline std::vector<int> DefaultAT(int t)
{
    // Template 0 takes four adaptive pixels (eight numbers) and the other templates one; templates
    // 2 and 3 share the same default.
    return t == 0   ? std::vector<int>{3, -1, -3, -1, 2, -2, -2, -2}
           : t == 1 ? std::vector<int>{3, -1}
                    : std::vector<int>{2, -1};
}

// Generic region coding with the arithmetic coder; contexts are shared by
// the caller between bitmaps that the standard codes with one set.
inline void EncodeGeneric(TMQEncoder& e, std::vector<uint8_t>& contexts, const TBits& b, int t,
                          const std::vector<int>& at, bool tpgdon, const TBits* skip = nullptr)
{
    static constexpr uint32_t sltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
    const auto pixels = GenericTemplate(t);
    bool ltp = false;
    for (int32_t y = 0; y < b.Height; ++y) {
        // With TPGDON, a row identical to the one above is sent as a flag coded relative to the
        // previous row's flag, and then no pixels are coded. Row 0 is compared with a white row.
        if (tpgdon) {
            bool same = true;
            for (int32_t x = 0; x < b.Width && same; ++x)
                same = b.At(x, y) == b.At(x, y - 1);
            e.Encode(contexts[sltp[t]], same != ltp);
            ltp = same;
            if (ltp)
                continue;
        }
        for (int32_t x = 0; x < b.Width; ++x) {
            // Pixels set in skip are left out, so the decoder must skip the same ones.
            if (skip && skip->At(x, y))
                continue;
            uint32_t c = 0;
            for (size_t i = 0; i < pixels.size(); ++i) {
                auto [dx, dy] = pixels[i];
                if (dx == 100) {
                    const int k = dy;
                    dx = at[size_t(2 * k)];
                    dy = at[size_t(2 * k + 1)];
                }
                // Context bit i is template pixel i, so template 0's 16 pixels need 65536
                // contexts, template 1's 13 need 8192, and the others' 10 need 1024.
                c |= uint32_t(b.At(x + dx, y + dy)) << i;
            }
            e.Encode(contexts[c], b.At(x, y));
        }
    }
}

// Generic refinement coding of b against reference placed at (dx, dy).
inline void EncodeRefinement(TMQEncoder& e, std::vector<uint8_t>& contexts, const TBits& b, const TBits& reference,
                             int t, int dx, int dy, const std::vector<int>& at = {-1, -1, -1, -1}, bool tpgron = false)
{
    // (x, y, from reference) in context bit order.
    struct P {
        int X, Y;
        bool Ref;
    };
    // Template 0 has 13 pixels and uses both adaptive pairs; the other template has 10 pixels and
    // no adaptive ones. Contexts must therefore hold 8192 or 1024 entries.
    const std::vector<P> pixels =
        t == 0
            ? std::vector<P>{{at[2], at[3], true}, {1, 1, true},   {0, 1, true},  {-1, 1, true}, {1, 0, true},
                             {0, 0, true},         {-1, 0, true},  {1, -1, true}, {0, -1, true}, {at[0], at[1], false},
                             {-1, 0, false},       {1, -1, false}, {0, -1, false}}
            : std::vector<P>{{1, 1, true},  {0, 1, true},   {1, 0, true},   {0, 0, true},   {-1, 0, true},
                             {0, -1, true}, {-1, 0, false}, {1, -1, false}, {0, -1, false}, {-1, -1, false}};
    // Gives the reference colour when the 3 x 3 reference neighbourhood of the pixel is all one
    // colour, else -1.
    auto uniform = [&](int32_t x, int32_t y) {
        const int v = reference.At(x - dx, y - dy);
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                if (reference.At(x - dx + i, y - dy + j) != v)
                    return -1;
        return v;
    };
    bool ltp = false;
    for (int32_t y = 0; y < b.Height; ++y) {
        if (tpgron) {
            // A row is typical when every pixel with a uniform reference neighbourhood copies it.
            bool typical = true;
            for (int32_t x = 0; x < b.Width && typical; ++x) {
                const int u = uniform(x, y);
                typical = u < 0 || u == b.At(x, y);
            }
            // In this bit order: the contexts of the centre and of the right reference pixel alone.
            e.Encode(contexts[t == 0 ? 0x0020 : 0x0004], typical != ltp);
            ltp = typical;
        }
        for (int32_t x = 0; x < b.Width; ++x) {
            // In a typical row, pixels with a uniform reference neighbourhood are not coded. ltp
            // only becomes true when tpgron is set.
            if (ltp && uniform(x, y) >= 0)
                continue;
            uint32_t c = 0;
            for (size_t i = 0; i < pixels.size(); ++i) {
                const P& p = pixels[i];
                c |= uint32_t(p.Ref ? reference.At(x - dx + p.X, y - dy + p.Y) : b.At(x + p.X, y + p.Y)) << i;
            }
            e.Encode(contexts[c], b.At(x, y));
        }
    }
}

class TSegmentWriter {
public:
    std::vector<uint8_t> Bytes;

    void U8(uint32_t v) { Bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Append(const std::vector<uint8_t>& data) { Bytes.insert(Bytes.end(), data.begin(), data.end()); }

    // A segment header followed by its data.
    void Segment(uint32_t number, uint8_t type, const std::vector<uint32_t>& referred, uint32_t page,
                 const std::vector<uint8_t>& data, bool unknownLength = false)
    {
        U32(number);
        U8(type);
        // The referred count takes the top three bits of one byte, so this form holds 0 to 7
        // referrals.
        U8(static_cast<uint32_t>(referred.size()) << 5);
        for (uint32_t r : referred)
            number <= 256 ? U8(r) : number <= 65536 ? U16(r) : U32(r);
        U8(page);
        // With unknownLength, 0xFFFFFFFF stands where the data length would go.
        U32(unknownLength ? 0xFFFFFFFF : static_cast<uint32_t>(data.size()));
        Append(data);
    }
};

// Width, height, two zero words, a flags byte and a 16-bit striping field, all big-endian.
inline std::vector<uint8_t> PageInformation(uint32_t width, uint32_t height, uint8_t flags = 0, uint16_t striping = 0)
{
    TSegmentWriter w;
    w.U32(width);
    w.U32(height);
    w.U32(0);
    w.U32(0);
    w.U8(flags);
    w.U16(striping);
    return w.Bytes;
}

// Region size, then position, then one operator byte, all big-endian.
inline void RegionInfo(TSegmentWriter& w, uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint8_t op)
{
    w.U32(width);
    w.U32(height);
    w.U32(x);
    w.U32(y);
    w.U8(op);
}

} // namespace pw::test

namespace pw::test {

class TBitWriter {
public:
    std::vector<uint8_t> Bytes;
    void Bit(int b)
    {
        // A new byte starts at each 8-bit boundary, and bits fill it most significant first.
        if (FBits % 8 == 0)
            Bytes.push_back(0);
        if (b)
            Bytes.back() |= uint8_t(0x80 >> (FBits % 8));
        ++FBits;
    }
    void Bits(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit(int(v >> i) & 1);
    }
    // Rounding the count up makes the next Bit start a fresh byte; on a boundary nothing changes.
    void Align() { FBits = (FBits + 7) / 8 * 8; }

private:
    size_t FBits = 0;
};

// A Huffman coder over table lines (prefix length, range length, range low,
// kind: 0 normal, 1 lower, 2 upper, 3 out-of-band), with codes assigned
// canonically in line order.
class THuffmanEncoder {
public:
    struct TLine {
        int PrefixLength, RangeLength;
        int64_t RangeLow;
        int Kind;
    };
    // Worked: prefix lengths 1, 2, 3, 3 in line order get codes 0, 10, 110 and 111.
    explicit THuffmanEncoder(std::vector<TLine> lines) : FLines(std::move(lines)), FCodes(FLines.size(), 0)
    {
        int maxLength = 0;
        for (const TLine& l : FLines)
            maxLength = std::max(maxLength, l.PrefixLength);
        std::vector<uint32_t> count(size_t(maxLength) + 1, 0);
        for (const TLine& l : FLines)
            ++count[size_t(l.PrefixLength)];
        // Lines of prefix length 0 get no code and do not shift the others.
        count[0] = 0;
        uint32_t first = 0;
        for (int len = 1; len <= maxLength; ++len) {
            // The first code of each length is the first code of the length below plus that
            // length's count, doubled.
            first = (first + count[size_t(len) - 1]) << 1;
            uint32_t code = first;
            for (size_t i = 0; i < FLines.size(); ++i)
                if (FLines[i].PrefixLength == len)
                    FCodes[i] = code++;
        }
    }
    void Encode(TBitWriter& w, std::optional<int64_t> value) const
    {
        for (size_t i = 0; i < FLines.size(); ++i) {
            const TLine& l = FLines[i];
            // Kind 0 fits values from RangeLow up to RangeLow + 2^RangeLength - 1, kind 1 values
            // at or below RangeLow, kind 2 values at or above it, and kind 3 only the absent
            // value.
            const bool fits = !value ? l.Kind == 3
                              : l.Kind == 0
                                  ? *value >= l.RangeLow && *value < l.RangeLow + (int64_t(1) << l.RangeLength)
                              : l.Kind == 1 ? *value <= l.RangeLow
                              : l.Kind == 2 ? *value >= l.RangeLow
                                            : false;
            // The first fitting line in table order wins; lines without a prefix are passed over.
            if (!fits || l.PrefixLength == 0)
                continue;
            w.Bits(FCodes[i], l.PrefixLength);
            if (value)
                w.Bits(uint64_t(l.Kind == 1 ? l.RangeLow - *value : *value - l.RangeLow), l.RangeLength);
            return;
        }
        // Reached when no line fits the value.
        throw std::runtime_error("value not in table");
    }

private:
    std::vector<TLine> FLines;
    std::vector<uint32_t> FCodes;
};

} // namespace pw::test
