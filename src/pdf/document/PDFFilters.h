#pragma once

// Stream decoders: zlib with the TIFF and PNG predictors, LZW, ASCII85,
// ASCIIHex and RunLength, the filter chain of streams and inline images, and
// the zlib compressor for the streams the library writes. Every decoder stops
// at the job's output limit (a caller's limit can only lower it), keeps what
// it decoded so far, and reports damage as a warning of the job.

#include "pdf/document/PDFContext.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct z_stream_s;

namespace pw::pdf {

class TPDFDictionary;

// A limit argument that leaves the job's own limit in force.
inline constexpr std::size_t NoCallerLimit = std::numeric_limits<std::size_t>::max();

enum class TPDFFilter : uint8_t { Unknown, ASCIIHex, ASCII85, LZW, Flate, RunLength, CCITTFax, DCT, JBIG2, JPX, Crypt };

struct TPDFFilterName {
    std::string_view Name;
    // The short name of inline images; empty when there is none.
    std::string_view Abbreviation;
    TPDFFilter Filter;
    // Left to the image decoder: the chain stops in front of it.
    bool ImageCodec;
};

// The one table of filter names, for streams and inline images alike.
inline constexpr std::array<TPDFFilterName, 10> PDFFilterNames = {{
    {"ASCIIHexDecode", "AHx", TPDFFilter::ASCIIHex, false},
    {"ASCII85Decode", "A85", TPDFFilter::ASCII85, false},
    {"LZWDecode", "LZW", TPDFFilter::LZW, false},
    {"FlateDecode", "Fl", TPDFFilter::Flate, false},
    {"RunLengthDecode", "RL", TPDFFilter::RunLength, false},
    {"CCITTFaxDecode", "CCF", TPDFFilter::CCITTFax, true},
    {"DCTDecode", "DCT", TPDFFilter::DCT, true},
    {"JBIG2Decode", "", TPDFFilter::JBIG2, true},
    {"JPXDecode", "", TPDFFilter::JPX, true},
    {"Crypt", "", TPDFFilter::Crypt, false},
}};

// The filter of a full or abbreviated name; Unknown for any other text.
TPDFFilter PDFFilterFromName(std::string_view name);
bool IsPDFImageCodec(TPDFFilter filter);

// One filter of a chain, with its parameters (none when it has none).
struct TPDFFilterStep {
    TPDFFilter Filter = TPDFFilter::Unknown;
    std::string Name;
    const TPDFDictionary* Parms = nullptr;
};

// The filters of a stream dictionary (/Filter, and /DecodeParms or else /DP)
// or of an inline image's (also /F and /DP), references followed; items of
// the filter array that are not names are skipped.
std::vector<TPDFFilterStep> ReadFilterChain(const TPDFDictionary& dictionary, bool inlineImage = false);

// Undoes the steps in order and stops in front of the first image codec: its
// index goes to codecStep (steps.size() when the data was decoded to the
// end), and the data returned is still encoded with it and what follows.
// Unknown filters are skipped with a warning. No room at all (a limit of 0)
// gives nothing.
std::string DecodeFilterChain(TPDFContext& context, std::string data, const std::vector<TPDFFilterStep>& steps,
                              std::size_t limit = NoCallerLimit, int64_t objectNumber = -1,
                              std::size_t* codecStep = nullptr);

// The steps in front of the chain's last one, undone as DecodeFilterChain
// undoes them (a chain without an image codec). lastLimit gets the output
// limit that the last step then has: 0 when the stages together reached their
// output limit in front of it, with DecodeFilterChain's warning, so that the
// chain's output is the data returned.
std::string DecodeFilterChainFront(TPDFContext& context, std::string data, const std::vector<TPDFFilterStep>& steps,
                                   std::size_t limit, int64_t objectNumber, std::size_t& lastLimit);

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
// Inflates a zlib stream; empty for empty input. Data cut short, damaged
// part-way or failing only its Adler-32 check keeps the bytes inflated before
// the fault, with a warning; so does output cut at the limit.
std::string DecompressText(TPDFContext& context, std::string_view bytes, std::size_t limit = NoCallerLimit,
                           int64_t objectNumber = -1);
// A zlib stream inflated by zlib as it is read, in pieces of any size: the
// bytes and the warnings are DecompressText's, whatever the pieces.
class TPDFZlibInflater {
public:
    TPDFZlibInflater(TPDFContext& context, std::string_view bytes, std::size_t limit = NoCallerLimit,
                     int64_t objectNumber = -1);
    ~TPDFZlibInflater();
    TPDFZlibInflater(const TPDFZlibInflater&) = delete;
    TPDFZlibInflater& operator=(const TPDFZlibInflater&) = delete;

    // Up to count bytes into out; fewer only where the data ends.
    std::size_t Read(uint8_t* out, std::size_t count);
    bool Ended() const { return FEnded; }
    // The warning of output cut at the limit.
    static std::string CutAtLimit(std::size_t limit);

private:
    std::size_t Step(uint8_t* out, std::size_t want);

    TPDFContext* FContext;
    std::string_view FInput;
    std::size_t FLimit;
    int64_t FObjectNumber;
    std::unique_ptr<z_stream_s> FStream;
    std::size_t FOffset = 0;
    std::size_t FProduced = 0;
    bool FEnded = false;
};

std::string FlateDecodeWithPredictor(TPDFContext& context, std::string_view bytes, const TPDFFlateParms& parms,
                                     std::size_t limit = NoCallerLimit, int64_t objectNumber = -1);

enum class TPDFPartialRow : uint8_t { Drop, Keep };

// Undoes a TIFF (2) or PNG (10 and above) predictor in place, with pixels of
// Colors components of BitsPerComponent bits. Predictors below 2, and zero or
// negative Columns, Colors or BitsPerComponent, leave the data as it is.
// Otherwise the data is cut into rows (PNG type bytes removed) and rows of
// Predictor 3 to 9 are kept unchanged. A trailing incomplete row is dropped
// (Flate; none whole: empty) or undone as far as it goes and kept (LZW).
void UndoPredictor(std::string& data, int32_t predictor, int32_t colors, int32_t bitsPerComponent, int32_t columns,
                   TPDFPartialRow partialRow = TPDFPartialRow::Drop);

// One predictor row undone in place: type is the PNG filter type (1 Sub, 2
// Up, 3 Average, 4 Paeth; 1 also for the TIFF predictor, others leave the row
// as it is), prior the undone row above (none for the first row), bpp the
// bytes a pixel that PredictorBytesPerPixel counts.
void UndoPredictorRow(uint8_t* row, const uint8_t* prior, std::size_t length, std::size_t bpp, int type);
// At least 1; a PNG predictor counts 2 for pixels of three 4-bit components.
std::size_t PredictorBytesPerPixel(int32_t predictor, int32_t colors, int32_t bitsPerComponent);

// Data without its end marker "~>" decodes to nothing, with a warning.
std::string DecodeASCII85(TPDFContext& context, std::string_view bytes, std::size_t limit = NoCallerLimit,
                          int64_t objectNumber = -1);
// Hex digit pairs up to ">"; white space and other characters are skipped,
// an odd last digit counts as followed by 0.
std::string DecodeASCIIHex(TPDFContext& context, std::string_view bytes, std::size_t limit = NoCallerLimit);
// Runs up to the end-of-data byte 128 or the end of the data; a run cut short
// keeps its bytes that are there.
std::string DecodeRunLength(TPDFContext& context, std::string_view bytes, std::size_t limit = NoCallerLimit);

class TPDFLZWDecompressor {
public:
    // Output stops at the job's decoded-stream limit unless Limit is lowered.
    explicit TPDFLZWDecompressor(TPDFContext& context) : Limit(context.Limits().DecodedStreamLimit) {}

    bool MostSignificantBitFirst = true;
    bool EarlyChange = false;
    int InitialCodeSize = 9;
    std::size_t Limit;

    std::string Decompress(std::string_view bytes);
    // The same a piece at a time: after Start, Pump decodes until Output()
    // holds at least want bytes or the data ends (false once it has ended);
    // Consume lets go of the first bytes of the output, which still count
    // against the limit.
    void Start(std::string_view bytes);
    bool Pump(std::size_t want);
    const std::string& Output() const { return FOutput; }
    void Consume(std::size_t count);
    // Also undoes the predictor, keeping a trailing incomplete row.
    std::string DecompressWithParms(std::string_view bytes, const TPDFLZWParms& parms);

private:
    static constexpr int TableSize = 4096;
    // Prefix of the one entry whose string is kept whole in FTail.
    static constexpr int32_t TailPrefix = -2;

    // Strings are chains: an entry is its prefix's string plus one byte.
    struct TEntry {
        int32_t Prefix = -1; // code of the string without its last byte, -1 for none
        uint32_t Length = 0; // 0: an empty (undefined) string
        uint8_t Last = 0;
        uint8_t First = 0;
    };

    void ResetTable();
    void Restart();
    // Reads and decodes one code; false where the data ends.
    bool Step();
    int ReadCode();
    std::size_t EntryLength(int code) const
    {
        return FTable[code].Prefix == TailPrefix ? FTail.size() : FTable[code].Length;
    }
    std::string StringOf(int code) const;
    // Appends the code's string; false when the output limit is reached.
    bool Output(int code);
    // Defines the next code as the previous code's string plus one byte.
    void Store(int previous, uint8_t byte);

    std::string_view FInput;
    uint64_t FBitPosition = 0;
    int FCodeSize = 9;
    int FClearCode = 256;
    int FEndCode = 257;
    int FNextCode = 258;
    int FGrowthPoint = 511;
    TEntry FTable[TableSize];
    std::string FTail;
    std::string FOutput;
    std::size_t FConsumed = 0;
    int FInitialSize = 9;
    int FEarly = 0;
    int FPrevious = 0;
    bool FFirst = true;
    bool FEnded = false;
};

} // namespace pw::pdf
