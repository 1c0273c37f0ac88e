/*
 * Decodes CCITT fax data (Group 3 one-dimensional, Group 3 mixed one- and two-dimensional, and
 * Group 4) into packed rows of one bit a pixel, where the decoder writes 1 for black. Run-length
 * and mode codes are resolved by single table lookups on the next 13 or 7 bits; the tables are
 * built once from the code strings. Each row records its colour changes in FCodingElements;
 * swapping it into FRefElements at the next row makes those changes the reference for
 * two-dimensional coding. Start must run before any row is decoded. Group 3 decoding can skip
 * damaged rows by searching for the next EOL. DecodeCCITTFax picks the scheme from K and inverts
 * the result unless BlackIs1 is set.
 */
#include "pdf/codecs/LeafPDFCCITT.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace pw::pdf {

namespace {

// One table entry: a run length (or a make-up length) and its code as a string of '0' and '1'
// characters.
struct TRunCode {
    int16_t Run;
    const char* Bits;
};

// Run-length codes of T.4: terminating codes (0-63) and make-up codes.
constexpr TRunCode WhiteCodes[] = {
    {0, "00110101"},     {1, "000111"},       {2, "0111"},         {3, "1000"},         {4, "1011"},
    {5, "1100"},         {6, "1110"},         {7, "1111"},         {8, "10011"},        {9, "10100"},
    {10, "00111"},       {11, "01000"},       {12, "001000"},      {13, "000011"},      {14, "110100"},
    {15, "110101"},      {16, "101010"},      {17, "101011"},      {18, "0100111"},     {19, "0001100"},
    {20, "0001000"},     {21, "0010111"},     {22, "0000011"},     {23, "0000100"},     {24, "0101000"},
    {25, "0101011"},     {26, "0010011"},     {27, "0100100"},     {28, "0011000"},     {29, "00000010"},
    {30, "00000011"},    {31, "00011010"},    {32, "00011011"},    {33, "00010010"},    {34, "00010011"},
    {35, "00010100"},    {36, "00010101"},    {37, "00010110"},    {38, "00010111"},    {39, "00101000"},
    {40, "00101001"},    {41, "00101010"},    {42, "00101011"},    {43, "00101100"},    {44, "00101101"},
    {45, "00000100"},    {46, "00000101"},    {47, "00001010"},    {48, "00001011"},    {49, "01010010"},
    {50, "01010011"},    {51, "01010100"},    {52, "01010101"},    {53, "00100100"},    {54, "00100101"},
    {55, "01011000"},    {56, "01011001"},    {57, "01011010"},    {58, "01011011"},    {59, "01001010"},
    {60, "01001011"},    {61, "00110010"},    {62, "00110011"},    {63, "00110100"},    {64, "11011"},
    {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},   {384, "00110111"},
    {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},   {704, "011001100"},
    {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

constexpr TRunCode BlackCodes[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
    {64, "0000001111"},
    {128, "000011001000"},
    {192, "000011001001"},
    {256, "000001011011"},
    {320, "000000110011"},
    {384, "000000110100"},
    {448, "000000110101"},
    {512, "0000001101100"},
    {576, "0000001101101"},
    {640, "0000001001010"},
    {704, "0000001001011"},
    {768, "0000001001100"},
    {832, "0000001001101"},
    {896, "0000001110010"},
    {960, "0000001110011"},
    {1024, "0000001110100"},
    {1088, "0000001110101"},
    {1152, "0000001110110"},
    {1216, "0000001110111"},
    {1280, "0000001010010"},
    {1344, "0000001010011"},
    {1408, "0000001010100"},
    {1472, "0000001010101"},
    {1536, "0000001011010"},
    {1600, "0000001011011"},
    {1664, "0000001100100"},
    {1728, "0000001100101"},
};

// Make-up codes that both colours share.
constexpr TRunCode ExtendedMakeUpCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// The longest code in these tables is 13 bits, so one 13-bit peek always covers a whole code. The
// two negative values cannot collide with run lengths, which are never negative.
constexpr int RunLookBits = 13;
constexpr int16_t RunEOL = -2;
constexpr int16_t RunInvalid = -1;

// A default-constructed entry is RunInvalid, so any 13-bit pattern that no code fills decodes as
// invalid.
struct TRunEntry {
    int16_t Run = RunInvalid;
    uint8_t Length = 0;
};

using TRunTable = std::array<TRunEntry, 1u << RunLookBits>;

// A code of length L fills every 13-bit window that starts with it: 2^(13-L) consecutive slots.
// For white run 2, code 0111 has value 7, so the slots 7<<9 = 3584 through 4095 are filled. A
// later call overwrites any slot they share.
void AddCode(TRunTable& table, int16_t run, const char* bits)
{
    const int length = static_cast<int>(std::strlen(bits));
    uint32_t value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 1) | static_cast<uint32_t>(bits[i] - '0');
    const uint32_t first = value << (RunLookBits - length);
    const uint32_t count = 1u << (RunLookBits - length);
    for (uint32_t i = 0; i < count; ++i)
        table[first + i] = {run, static_cast<uint8_t>(length)};
}

// Fills the colour's own codes, then the make-up codes both colours share, then the 12-bit EOL, so
// EOL is recognised in both tables.
template <size_t N> TRunTable BuildRunTable(const TRunCode (&codes)[N])
{
    TRunTable table{};
    for (const TRunCode& c : codes)
        AddCode(table, c.Run, c.Bits);
    for (const TRunCode& c : ExtendedMakeUpCodes)
        AddCode(table, c.Run, c.Bits);
    AddCode(table, RunEOL, "000000000001");
    return table;
}

const TRunTable& WhiteTable()
{
    static const TRunTable table = BuildRunTable(WhiteCodes);
    return table;
}

const TRunTable& BlackTable()
{
    static const TRunTable table = BuildRunTable(BlackCodes);
    return table;
}

enum class TMode : uint8_t { Invalid, Pass, Horizontal, Vertical, Extension };

struct TModeEntry {
    TMode Mode = TMode::Invalid;
    int8_t Offset = 0;
    uint8_t Length = 0;
};

// Two-dimensional mode codes, looked up on 7 bits.
std::array<TModeEntry, 128> BuildModeTable()
{
    std::array<TModeEntry, 128> table{};
    auto add = [&](const char* bits, TMode mode, int offset) {
        const int length = static_cast<int>(std::strlen(bits));
        uint32_t value = 0;
        for (int i = 0; i < length; ++i)
            value = (value << 1) | static_cast<uint32_t>(bits[i] - '0');
        for (uint32_t i = 0; i < (1u << (7 - length)); ++i)
            table[(value << (7 - length)) + i] = {mode, static_cast<int8_t>(offset), static_cast<uint8_t>(length)};
    };
    add("1", TMode::Vertical, 0);
    add("011", TMode::Vertical, 1);
    add("000011", TMode::Vertical, 2);
    add("0000011", TMode::Vertical, 3);
    add("010", TMode::Vertical, -1);
    add("000010", TMode::Vertical, -2);
    add("0000010", TMode::Vertical, -3);
    add("001", TMode::Horizontal, 0);
    add("0001", TMode::Pass, 0);
    add("0000001", TMode::Extension, 0);
    return table;
}

const std::array<TModeEntry, 128>& ModeTable()
{
    static const std::array<TModeEntry, 128> table = BuildModeTable();
    return table;
}

// Swaps nibbles, then bit pairs, then single bits, so 0x01 becomes 0x80. Used to read data whose
// fill order is least significant bit first.
uint8_t ReverseBits(uint8_t b)
{
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

constexpr int32_t EOLCode = 1; // the last 12 bits of an EOL: eleven zeros and a one

} // namespace

TLPLCCITTDecoder::TLPLCCITTDecoder(int32_t width, [[maybe_unused]] bool fillBits, bool byteAlign, int32_t fillOrder,
                                   int32_t height, const TCodecLimits& limits)
    : FWidth(width), FHeight(height), FByteAlign(byteAlign), FFillOrder(fillOrder), FLimits(limits)
{
    // Height 0 means the row count is unknown, so the size check uses at least one row.
    if (height < 0 || !FitsImageCap(width, std::max(height, 1), limits))
        throw ECodecError("CCITT image size out of range");
    // Bytes per packed row, rounded up; for example, 10 columns take 2 bytes.
    FStride = (static_cast<size_t>(width) + 7) / 8;
    FRefElements.reserve(static_cast<size_t>(width) + 4);
    FCodingElements.reserve(static_cast<size_t>(width) + 4);
}

// Reads n bits starting at FBitPos without consuming them, taking from each byte as many as remain
// in it. With FBitPos at 5 and n = 7, it takes 3 bits from byte 0 and 4 bits from byte 1.
uint32_t TLPLCCITTDecoder::PeekBits(int n) const
{
    // Bits beyond the end of the data read as 0.
    uint32_t value = 0;
    size_t byte = FBitPos / 8;
    int bitInByte = static_cast<int>(FBitPos % 8);
    int have = 0;
    while (have < n) {
        uint8_t b = byte < FData.size() ? FData[byte] : 0;
        if (FFillOrder == 2)
            b = ReverseBits(b);
        const int take = std::min(8 - bitInByte, n - have);
        const uint32_t bits = (static_cast<uint32_t>(b) >> (8 - bitInByte - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        have += take;
        bitInByte = 0;
        ++byte;
    }
    return value;
}

void TLPLCCITTDecoder::AlignToByte()
{
    // Rounds up to the next byte boundary: bit 13 becomes 16, and 16 stays 16.
    FBitPos = (FBitPos + 7) / 8 * 8;
}

bool TLPLCCITTDecoder::AtEOL() const
{
    return static_cast<int32_t>(PeekBits(12)) == EOLCode;
}

// Consumes 11 or more zeros and the following 1 only if both are present. With fewer than 11
// zeros, nothing moves. If the data ends inside the zeros, the position goes to the end and the
// result is false.
bool TLPLCCITTDecoder::SkipLeadingEOL()
{
    // Fill bits (any number of zeros) may come before the EOL's final 1.
    const size_t totalBits = FData.size() * 8;
    size_t pos = FBitPos;
    while (pos < totalBits) {
        if (PeekBitAt(pos))
            break;
        ++pos;
    }
    if (pos - FBitPos < 11)
        return false;
    FBitPos = std::min(pos + 1, totalBits);
    return pos < totalBits;
}

bool TLPLCCITTDecoder::SkipByteEndingEOL()
{
    // A byte-aligned coder pads the EOL after a row so that it ends on a byte;
    // aligning first would leave its last byte 00000001 to be read as a code.
    // Its fill is shorter than a byte; longer runs of zeros are left to SkipLeadingEOL.
    const size_t stop = std::min(FData.size() * 8, FBitPos + 11 + 8);
    size_t pos = FBitPos;
    while (pos < stop && !PeekBitAt(pos))
        ++pos;
    if (pos >= stop || pos - FBitPos < 11 || (pos + 1) % 8 != 0)
        return false;
    FBitPos = pos + 1;
    return true;
}

// Any 1 preceded by fewer than 11 zeros resets the count, so only a real EOL stops the scan. On
// success the position lands just after the EOL's final 1; otherwise it lands at the end of the
// data.
bool TLPLCCITTDecoder::SearchEOL()
{
    const size_t totalBits = FData.size() * 8;
    size_t zeros = 0;
    for (size_t pos = FBitPos; pos < totalBits; ++pos) {
        if (!PeekBitAt(pos)) {
            ++zeros;
            continue;
        }
        if (zeros >= 11) {
            FBitPos = pos + 1;
            return true;
        }
        zeros = 0;
    }
    FBitPos = totalBits;
    return false;
}

// Does no bounds check: pos must be below FData.size() * 8. Every shown caller tests this before
// the call.
bool TLPLCCITTDecoder::PeekBitAt(size_t pos) const
{
    uint8_t b = FData[pos / 8];
    if (FFillOrder == 2)
        b = ReverseBits(b);
    return (b >> (7 - pos % 8)) & 1;
}

// Sums make-up codes (64 and above) until a terminating code (below 64) ends the run; for example,
// white 64 then white 5 gives 69. An EOL or invalid code returns its negative marker and drops the
// partial sum. The code's bits are left unread so the caller can inspect them.
int32_t TLPLCCITTDecoder::DecodeRun(bool white)
{
    const TRunTable& table = white ? WhiteTable() : BlackTable();
    int32_t total = 0;
    for (;;) {
        const TRunEntry& e = table[PeekBits(RunLookBits)];
        if (e.Run == RunInvalid || e.Run == RunEOL)
            return e.Run;
        Skip(e.Length);
        // Runs past the row are cut there anyway; this only keeps the sum small.
        total = std::min(total + e.Run, FWidth + 1);
        if (e.Run < 64)
            return total;
    }
}

// Sets bits [from, to), clipped to the row, most significant bit first. For from = 3 and to = 20:
// bits 3 to 7 are set one at a time, byte 1 is filled with memset, and bits 16 to 19 are set one
// at a time.
void TLPLCCITTDecoder::SetToBlack(uint8_t* row, int32_t from, int32_t to) const
{
    from = std::max(from, 0);
    to = std::min(to, FWidth);
    if (from >= to)
        return;
    int32_t x = from;
    while (x < to && (x & 7) != 0) {
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        ++x;
    }
    if (to - x >= 8) {
        const int32_t bytes = (to - x) >> 3;
        std::memset(row + (x >> 3), 0xFF, static_cast<size_t>(bytes));
        x += bytes * 8;
    }
    while (x < to) {
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        ++x;
    }
}

bool TLPLCCITTDecoder::AddChange(int32_t pos)
{
    // A valid row changes colour at most once per pixel; more entries mean damaged codes.
    if (FCodingElements.size() > static_cast<size_t>(FWidth) + 1)
        return Fail("Too many changing elements in a row.");
    FCodingElements.push_back(pos);
    return true;
}

void TLPLCCITTDecoder::EndCodingRow()
{
    // Two sentinels at FWidth let the next row's b1 and b2 search stop without reading past the
    // list, because a0 stays below FWidth while a row is decoded.
    FCodingElements.push_back(FWidth);
    FCodingElements.push_back(FWidth);
}

bool TLPLCCITTDecoder::Fail(const char* message)
{
    // Records the message and returns false, so callers can return its result directly.
    FLastError = message;
    return false;
}

TLPLCCITTDecoder::TRowEnd TLPLCCITTDecoder::DecodeRow1D(uint8_t* row)
{
    // The 1D row also swaps its elements in, so that a following 2D row can use this row as its
    // reference.
    std::swap(FRefElements, FCodingElements);
    FCodingElements.clear();
    int32_t pos = 0;
    bool white = true;
    while (pos < FWidth) {
        const int32_t run = DecodeRun(white);
        // The EOL is not consumed here; it is left for the caller's EOL skipping. Pixels after it
        // stay white because StartRow cleared the row.
        if (run == RunEOL) {
            // An EOL where the row starts is the end-of-block; elsewhere it cuts the row short.
            if (pos == 0 && white)
                return TRowEnd::EndOfBlock;
            break;
        }
        if (run < 0) {
            Fail("Invalid code encountered.");
            return TRowEnd::Failed;
        }
        const int32_t end = std::min(pos + run, FWidth);
        if (!white)
            SetToBlack(row, pos, end);
        pos = end;
        // A change is recorded only strictly inside the row; the row end comes from EndCodingRow.
        // A zero-length run records a change at the same position again.
        if (pos < FWidth && !AddChange(pos))
            return TRowEnd::Failed;
        white = !white;
    }
    EndCodingRow();
    return TRowEnd::Done;
}

TLPLCCITTDecoder::TRowEnd TLPLCCITTDecoder::DecodeRow2D(uint8_t* row, bool group4)
{
    std::swap(FRefElements, FCodingElements);
    FCodingElements.clear();
    const TCCITTIntegerArray& ref = FRefElements;
    const char* invalid = group4 ? "Invalid code encountered while decoding 2D group 4 compressed data."
                                 : "Invalid code encountered while decoding 2D group 3 compressed data.";
    // a0 starts on an imaginary white pixel before the row.
    int32_t a0 = -1;
    int32_t pos = 0;
    bool white = true;
    size_t first = 0; // first reference element to the right of a0
    while (pos < FWidth) {
        // Reference changes alternate colour: even indices turn white to black and odd indices
        // turn black to white. b1 is the first change right of a0 that goes to the colour opposite
        // a0's colour, which is why the index is moved to matching parity. With ref {3,7,W,W}:
        // white at a0 = -1 gives b1 = 3 and b2 = 7, and black at a0 = 3 gives b1 = 7 and b2 = W.
        while (ref[first] <= a0)
            ++first;
        size_t b1Index = first;
        if ((b1Index & 1) != (white ? 0u : 1u))
            ++b1Index;
        const int32_t b1 = b1Index < ref.size() ? ref[b1Index] : FWidth;
        const int32_t b2 = b1Index + 1 < ref.size() ? ref[b1Index + 1] : FWidth;

        const TModeEntry& m = ModeTable()[PeekBits(7)];
        switch (m.Mode) {
        // Pass mode continues the current colour up to b2 and does not flip it.
        case TMode::Pass:
            Skip(m.Length);
            if (!white)
                SetToBlack(row, pos, b2);
            pos = a0 = b2;
            break;
        // Horizontal mode codes two runs, current colour then the opposite one. a0 moves to their
        // end and the colour is unchanged.
        case TMode::Horizontal: {
            Skip(m.Length);
            const int32_t run1 = DecodeRun(white);
            if (run1 < 0) {
                Fail(run1 == RunEOL ? (white ? "EOL code word encountered in White run."
                                             : "EOL code word encountered in Black run.")
                                    : "Invalid code encountered.");
                return TRowEnd::Failed;
            }
            const int32_t run2 = DecodeRun(!white);
            if (run2 < 0) {
                Fail(run2 == RunEOL ? (white ? "EOL code word encountered in Black run."
                                             : "EOL code word encountered in White run.")
                                    : "Invalid code encountered.");
                return TRowEnd::Failed;
            }
            const int32_t a1 = std::min(pos + run1, FWidth);
            const int32_t a2 = std::min(a1 + run2, FWidth);
            if (white)
                SetToBlack(row, a1, a2);
            else
                SetToBlack(row, pos, a1);
            if (!AddChange(a1) || !AddChange(a2))
                return TRowEnd::Failed;
            pos = a0 = a2;
            break;
        }
        case TMode::Vertical: {
            Skip(m.Length);
            // a1 = b1 + offset, where offset ranges from -3 to 3. A change to the left of the
            // current position cannot be coded, so it fails the row.
            const int32_t a1 = std::min(b1 + m.Offset, FWidth);
            if (a1 < pos) {
                Fail(invalid);
                return TRowEnd::Failed;
            }
            if (!white)
                SetToBlack(row, pos, a1);
            if (!AddChange(a1))
                return TRowEnd::Failed;
            pos = a0 = a1;
            white = !white;
            break;
        }
        case TMode::Extension: {
            // Only Group 4 accepts the extension. The next 10 bits must be 0000001111, which sends
            // decoding into DecodeUncompressed.
            if (!group4 || PeekBits(10) != 0x0F) {
                Fail(invalid);
                return TRowEnd::Failed;
            }
            Skip(10);
            if (!DecodeUncompressed(row, pos, white))
                return TRowEnd::Failed;
            a0 = pos;
            break;
        }
        case TMode::Invalid:
            // An EOL where a row should start ends the block.
            if (pos == 0 && AtEOL())
                return TRowEnd::EndOfBlock;
            Fail(invalid);
            return TRowEnd::Failed;
        }
    }
    EndCodingRow();
    return TRowEnd::Done;
}

// Each uncompressed-mode code is a run of zeros ended by a 1. Fewer than 5 zeros means that many
// white pixels and then one black pixel; for example, 001 gives two white and one black. Exactly 5
// zeros means five white pixels. Six or more zeros is an exit code: zeros-6 white pixels, then one
// bit giving the colour that coded decoding resumes with. pos and white are updated in place for
// DecodeRow2D.
bool TLPLCCITTDecoder::DecodeUncompressed(uint8_t* row, int32_t& pos, bool& white)
{
    const size_t totalBits = FData.size() * 8;
    bool colourWhite = white;
    auto emit = [&](bool pixelWhite, int32_t count) {
        if (count <= 0)
            return true;
        // A change is recorded only when the pixel colour differs from the colour being written,
        // so runs of one colour add no elements.
        if (pixelWhite != colourWhite) {
            if (!AddChange(std::min(pos, FWidth)))
                return false;
            colourWhite = pixelWhite;
        }
        if (!pixelWhite)
            SetToBlack(row, pos, pos + count);
        pos = std::min(pos + count, FWidth);
        return true;
    };
    for (;;) {
        int32_t zeros = 0;
        while (FBitPos < totalBits && !PeekBitAt(FBitPos)) {
            ++zeros;
            ++FBitPos;
        }
        // Data that ends before an exit code fails the row.
        if (FBitPos >= totalBits)
            return Fail("Invalid code encountered while decoding 2D group 4 compressed data.");
        ++FBitPos;
        if (zeros < 5) {
            if (!emit(true, zeros) || !emit(false, 1))
                return false;
        } else if (zeros == 5) {
            if (!emit(true, 5))
                return false;
        } else {
            if (!emit(true, zeros - 6))
                return false;
            const bool nextWhite = PeekBits(1) == 0;
            Skip(1);
            if (nextWhite != colourWhite && !AddChange(std::min(pos, FWidth)))
                return false;
            white = nextWhite;
            return true;
        }
    }
}

// Grows the output when the height is unknown, then clears the row to white. Only the returned
// pointer is used, because a resize can move earlier rows.
uint8_t* TLPLCCITTDecoder::StartRow(TCCITTByteArray& output, int32_t row)
{
    const size_t end = (static_cast<size_t>(row) + 1) * FStride;
    if (output.size() < end)
        output.resize(end, 0);
    uint8_t* p = output.data() + static_cast<size_t>(row) * FStride;
    std::memset(p, 0, FStride);
    return p;
}

int32_t TLPLCCITTDecoder::RowLimit() const
{
    if (FHeight > 0)
        return FHeight;
    // With an unknown height, rows are capped by the pixel budget: 1,000,000 pixels at width 1000
    // allow 1000 rows. The shown caller rejects widths below 1, so the division never divides by
    // zero.
    return static_cast<int32_t>(std::min<uint64_t>(FLimits.MaxImagePixels / static_cast<uint64_t>(FWidth), INT32_MAX));
}

void TLPLCCITTDecoder::Start(std::span<const uint8_t> data)
{
    FData = data;
    FBitPos = 0;
    FLastError.clear();
    FRefElements.clear();
    // After the first row's swap, the reference holds only sentinels, so the first row is coded
    // against an all-white row.
    FCodingElements = {FWidth, FWidth};
}

bool TLPLCCITTDecoder::RecoverRow(TCCITTByteArray& output, int32_t row, int32_t& damaged)
{
    // The damaged row is blanked and still counts as decoded.
    std::memset(output.data() + static_cast<size_t>(row) * FStride, 0, FStride);
    // The next row is coded against a white one.
    FCodingElements = {FWidth, FWidth};
    // Gives up once FDamagedRowsBeforeError rows have been damaged, or when no further EOL exists.
    if (damaged >= FDamagedRowsBeforeError || !SearchEOL())
        return false;
    // The EOL just found belongs to the next row.
    FBitPos -= 12;
    ++damaged;
    return true;
}

int32_t TLPLCCITTDecoder::DecodeGroup3OneD(TCCITTByteArray& output, std::span<const uint8_t> data)
{
    Start(data);
    int32_t decoded = 0;
    int32_t damaged = 0;
    const int32_t limit = RowLimit();
    for (int32_t row = 0; row < limit; ++row) {
        SkipLeadingEOL();
        if (PastEnd())
            break;
        uint8_t* p = StartRow(output, row);
        const TRowEnd end = DecodeRow1D(p);
        if (end == TRowEnd::EndOfBlock)
            break;
        if (end == TRowEnd::Failed && !RecoverRow(output, row, damaged))
            break;
        decoded = row + 1;
        // With byte alignment, an EOL that ends on a byte is consumed first. Only otherwise is the
        // position rounded up, so the EOL's last byte is not read as a code.
        if (FByteAlign && !SkipByteEndingEOL())
            AlignToByte();
    }
    if (FHeight == 0)
        output.resize(static_cast<size_t>(decoded) * FStride);
    return decoded;
}

int32_t TLPLCCITTDecoder::DecodeGroup3TwoD(TCCITTByteArray& output, std::span<const uint8_t> data)
{
    Start(data);
    int32_t decoded = 0;
    int32_t damaged = 0;
    bool withEOL = false;
    const int32_t limit = RowLimit();
    for (int32_t row = 0; row < limit; ++row) {
        // Whether the first row starts with an EOL decides whether every row must have one.
        const bool sawEOL = SkipLeadingEOL();
        if (row == 0)
            withEOL = sawEOL;
        else if (withEOL && !sawEOL && !SearchEOL()) {
            Fail("EOL not found");
            break;
        }
        if (PastEnd())
            break;
        // Each row starts with a tag bit: 1 means one-dimensional and 0 means two-dimensional. The
        // first row has no reference, so it must be one-dimensional.
        const bool oneD = PeekBits(1) == 1;
        Skip(1);
        if (row == 0 && !oneD) {
            Fail("First scanline must be 1D encoded.");
            break;
        }
        uint8_t* p = StartRow(output, row);
        const TRowEnd end = oneD ? DecodeRow1D(p) : DecodeRow2D(p, false);
        if (end == TRowEnd::EndOfBlock)
            break;
        // Damaged rows can be recovered only when rows are separated by EOLs.
        if (end == TRowEnd::Failed && !(withEOL && RecoverRow(output, row, damaged)))
            break;
        decoded = row + 1;
    }
    if (FHeight == 0)
        output.resize(static_cast<size_t>(decoded) * FStride);
    return decoded;
}

int32_t TLPLCCITTDecoder::DecodeGroup4(TCCITTByteArray& output, std::span<const uint8_t> data)
{
    Start(data);
    int32_t decoded = 0;
    const int32_t limit = RowLimit();
    for (int32_t row = 0; row < limit; ++row) {
        if (PastEnd())
            break;
        uint8_t* p = StartRow(output, row);
        const TRowEnd end = DecodeRow2D(p, true);
        // Group 4 has no EOLs to resynchronise on. A failure or end-of-block blanks the current
        // row and stops, keeping the rows before it.
        if (end != TRowEnd::Done) {
            std::memset(p, 0, FStride);
            break;
        }
        decoded = row + 1;
        if (FByteAlign)
            AlignToByte();
    }
    if (FHeight == 0)
        output.resize(static_cast<size_t>(decoded) * FStride);
    return decoded;
}

TCCITTImage DecodeCCITTFax(std::span<const uint8_t> data, const TCCITTParams& params, const TCodecLimits& limits)
{
    // Columns must be positive. Rows of 0 means the height comes from the data.
    if (params.Columns <= 0 || params.Rows < 0)
        throw ECodecError("CCITT image size out of range");
    // Fill order is fixed at most significant bit first.
    TLPLCCITTDecoder decoder(params.Columns, false, params.EncodedByteAlign, 1, params.Rows, limits);
    decoder.SetDamagedRowsBeforeError(params.DamagedRowsBeforeError);
    TCCITTImage image;
    image.Width = params.Columns;
    const size_t stride = (static_cast<size_t>(params.Columns) + 7) / 8;
    if (params.Rows > 0)
        image.Rows.assign(stride * static_cast<size_t>(params.Rows), 0);
    // K below 0 selects Group 4, K equal to 0 selects one-dimensional Group 3, and K above 0
    // selects mixed Group 3.
    if (params.K < 0)
        image.RowsDecoded = decoder.DecodeGroup4(image.Rows, data);
    else if (params.K == 0)
        image.RowsDecoded = decoder.DecodeGroup3OneD(image.Rows, data);
    else
        image.RowsDecoded = decoder.DecodeGroup3TwoD(image.Rows, data);
    image.Height = params.Rows > 0 ? params.Rows : image.RowsDecoded;
    image.Error = decoder.LastError();
    // The decoder writes 1 for black, so without BlackIs1 every byte is inverted. This includes
    // undecoded rows of a known height, which therefore read as white. The pad bits past the last
    // column are masked back to 0: 10 columns give stride 2, 6 pad bits and a mask of 0xC0.
    if (!params.BlackIs1) {
        const int padBits = static_cast<int>(stride * 8 - static_cast<size_t>(params.Columns));
        const uint8_t lastMask = static_cast<uint8_t>(0xFF << padBits);
        for (size_t i = 0; i < image.Rows.size(); ++i) {
            image.Rows[i] = static_cast<uint8_t>(~image.Rows[i]);
            if (i % stride == stride - 1)
                image.Rows[i] &= lastMask;
        }
    }
    return image;
}

} // namespace pw::pdf
