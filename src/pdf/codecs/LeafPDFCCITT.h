#pragma once

// CCITT fax decoding (ITU-T T.4 and T.6): Group 3 one-dimensional, Group 3
// two-dimensional and Group 4, into 1-bit rows where a 1 bit is black.

#include "pdf/codecs/CodecLimits.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pw::pdf {

using TCCITTByteArray = std::vector<uint8_t>;
using TCCITTIntegerArray = std::vector<int32_t>;

class TLPLCCITTDecoder {
public:
    // Raises ECodecError when width x height (height 0: one row) is beyond the cap.
    TLPLCCITTDecoder(int32_t width, bool fillBits, bool byteAlign, int32_t fillOrder, int32_t height,
                     const TCodecLimits& limits = {});

    // Each call decodes from bit 0 of data into output, whose rows are
    // (width + 7) / 8 bytes with the first pixel in the most significant bit.
    // A height of 0 decodes rows until the data or its end-of-block ends;
    // output grows to hold them. The result is the number of rows decoded;
    // rows below stay as they were. A row that cannot be decoded ends the
    // image there and LastError() tells why.
    int32_t DecodeGroup3OneD(TCCITTByteArray& output, std::span<const uint8_t> data);
    int32_t DecodeGroup3TwoD(TCCITTByteArray& output, std::span<const uint8_t> data);
    int32_t DecodeGroup4(TCCITTByteArray& output, std::span<const uint8_t> data);

    // Rows whose codes are damaged are left white and skipped up to the next
    // EOL, this many times before a damaged row ends the image.
    void SetDamagedRowsBeforeError(int32_t rows) { FDamagedRowsBeforeError = rows; }
    const std::string& LastError() const { return FLastError; }
    // Bytes of the data that the last decode reached.
    size_t BytesUsed() const { return (FBitPos + 7) / 8; }
    size_t BitsUsed() const { return FBitPos; }
    int32_t Width() const { return FWidth; }

private:
    enum class TRowEnd { Done, EndOfBlock, Failed };

    void Start(std::span<const uint8_t> data);
    uint32_t PeekBits(int n) const;
    bool PeekBitAt(size_t pos) const;
    void Skip(int n) { FBitPos += static_cast<size_t>(n); }
    bool PastEnd() const { return FBitPos >= FData.size() * 8; }
    void AlignToByte();
    bool SkipLeadingEOL();
    bool SkipByteEndingEOL();
    bool AtEOL() const;
    bool SearchEOL();
    int32_t DecodeRun(bool white);
    TRowEnd DecodeRow1D(uint8_t* row);
    TRowEnd DecodeRow2D(uint8_t* row, bool group4);
    void SetToBlack(uint8_t* row, int32_t from, int32_t to) const;
    bool AddChange(int32_t pos);
    bool DecodeUncompressed(uint8_t* row, int32_t& pos, bool& white);
    bool RecoverRow(TCCITTByteArray& output, int32_t row, int32_t& damaged);
    void EndCodingRow();
    uint8_t* StartRow(TCCITTByteArray& output, int32_t row);
    int32_t RowLimit() const;
    bool Fail(const char* message);

    std::span<const uint8_t> FData;
    size_t FBitPos = 0;
    int32_t FWidth;
    int32_t FHeight;
    bool FByteAlign;
    int32_t FFillOrder;
    int32_t FDamagedRowsBeforeError = 0;
    TCodecLimits FLimits;
    size_t FStride;
    // Changing elements of the previous and the current row; each ends with
    // the width repeated so that searches always stop.
    TCCITTIntegerArray FRefElements;
    TCCITTIntegerArray FCodingElements;
    std::string FLastError;
};

// The CCITTFaxDecode filter parameters.
struct TCCITTParams {
    int32_t K = 0;
    int32_t Columns = 1728;
    // 0: as many rows as the data holds.
    int32_t Rows = 0;
    bool EncodedByteAlign = false;
    bool EndOfLine = false;
    bool EndOfBlock = true;
    bool BlackIs1 = false;
    int32_t DamagedRowsBeforeError = 0;
};

struct TCCITTImage {
    int32_t Width = 0;
    int32_t Height = 0;
    // Height rows of (Width + 7) / 8 bytes, as the filter delivers them:
    // 0 bits are black unless BlackIs1. Pad bits at a row's end are 0.
    TCCITTByteArray Rows;
    int32_t RowsDecoded = 0;
    std::string Error;
};

// Decodes a CCITTFaxDecode stream with the mode that K selects. With Rows
// given, rows beyond those decoded are white; without, the image holds the
// rows decoded. Raises ECodecError for Columns or Rows out of range or beyond the cap.
TCCITTImage DecodeCCITTFax(std::span<const uint8_t> data, const TCCITTParams& params, const TCodecLimits& limits = {});

} // namespace pw::pdf
