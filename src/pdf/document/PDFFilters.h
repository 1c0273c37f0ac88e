#pragma once

// Stream decoders: zlib with the TIFF and PNG predictors, LZW, ASCII85 and
// ASCIIHex, and the zlib compressor for the streams the library writes.
// Every decoder stops at an output limit and keeps what it decoded so far.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::pdf {

// Largest decoded output of one stream; 256 MiB unless changed.
inline constexpr std::size_t DefaultDecodedStreamLimit = std::size_t(256) << 20;
std::size_t DecodedStreamLimit();
void SetDecodedStreamLimit(std::size_t bytes);

struct TPDFFlateParms {
    int32_t Predictor = 1;
    int32_t Colors = 1;
    int32_t BitsPerComponent = 8;
    int32_t Columns = 1;
};

struct TPDFLZWParms {
    int32_t Predictor = 1;
    int32_t Colors = 1;
    int32_t BitsPerComponent = 8;
    int32_t Columns = 1;
};

// zlib stream (RFC 1950) at the default level; empty for empty input or on failure.
std::string CompressText(std::string_view bytes);
// Inflates a zlib stream; empty for empty input or damaged data, the bytes
// inflated so far for data cut short or output beyond the limit.
std::string DecompressText(std::string_view bytes, std::size_t limit = DecodedStreamLimit());
std::string FlateDecodeWithPredictor(std::string_view bytes, const TPDFFlateParms& parms,
                                     std::size_t limit = DecodedStreamLimit());
// Undoes a TIFF (2) or PNG (10 and above) predictor in place. Predictors
// below 2, and zero or negative Columns, Colors or BitsPerComponent, leave
// the data as it is. Otherwise the data is cut into whole rows (PNG type
// bytes removed, a trailing incomplete row dropped; none whole: empty), and
// rows of Predictor 3 to 9 are kept unchanged.
void UndoPredictor(std::string& data, int32_t predictor, int32_t colors, int32_t bitsPerComponent, int32_t columns);

std::string DecodeASCII85(std::string_view bytes, std::size_t limit = DecodedStreamLimit());
// Hex digit pairs up to ">"; white space and other characters are skipped,
// an odd last digit counts as followed by 0.
std::string DecodeASCIIHex(std::string_view bytes, std::size_t limit = DecodedStreamLimit());

class TPDFLZWDecompressor {
public:
    TPDFLZWDecompressor() = default;

    bool MostSignificantBitFirst = true;
    bool EarlyChange = false;
    int InitialCodeSize = 9;
    std::size_t Limit = DecodedStreamLimit();

    std::string Decompress(std::string_view bytes);
    std::string DecompressWithParms(std::string_view bytes, const TPDFLZWParms& parms);

private:
    static constexpr int TableSize = 4096;
    // Prefix of the one entry whose string is kept whole in m_Tail.
    static constexpr int32_t TailPrefix = -2;

    // Strings are chains: an entry is its prefix's string plus one byte.
    struct TEntry {
        int32_t Prefix = -1; // code of the string without its last byte, -1 for none
        uint32_t Length = 0; // 0: an empty (undefined) string
        uint8_t Last = 0;
        uint8_t First = 0;
    };

    void ResetTable();
    int ReadCode();
    std::size_t EntryLength(int code) const
    {
        return m_Table[code].Prefix == TailPrefix ? m_Tail.size() : m_Table[code].Length;
    }
    std::string StringOf(int code) const;
    // Appends the code's string; false when the output limit is reached.
    bool Output(int code);
    // Defines the next code as the previous code's string plus one byte.
    void Store(int previous, uint8_t byte);

    std::string_view m_Input;
    uint64_t m_BitPosition = 0;
    int m_CodeSize = 9;
    int m_ClearCode = 256;
    int m_EndCode = 257;
    int m_NextCode = 258;
    int m_GrowthPoint = 511;
    TEntry m_Table[TableSize];
    std::string m_Tail;
    std::string m_Output;
};

} // namespace pw::pdf
