// Runs a stream's filter chain on arbitrary data. The first bytes choose the
// filters and their parameters; the rest is the stream's raw data.
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace pw::pdf;

namespace {

constexpr const char* FilterNames[] = {
    "FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "Fl", "A85", "RunLengthDecode", "DCTDecode", "AHx",
    "LZW",         "RL",        "Crypt"};
constexpr int Predictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 3, 0, -1, 1000};
constexpr int Bits[] = {8, 1, 2, 4, 16, 0, 3, 32};

struct TReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TReader in{data, size};
    // Keep single runs fast; the limit itself is what is being exercised.
    TPDFLimits limits;
    limits.DecodedStreamLimit = size_t(1) << 20;
    TPDFContext context(limits);
    TPDFStructure store(context);
    const int count = in.Byte() % 4 + 1;
    TPDFArray* filters = store.NewArray();
    TPDFArray* parms = store.NewArray();
    for (int i = 0; i < count; ++i) {
        filters->Add(store.NewName(FilterNames[in.Byte() % 12]));
        const uint8_t shape = in.Byte();
        if (shape & 1) {
            parms->Add(store.NewNull());
            continue;
        }
        TPDFDictionary* p = store.NewDictionary();
        p->SetValue("Predictor", store.NewNumeric(Predictors[in.Byte() % 12]));
        p->SetValue("Colors", store.NewNumeric((shape & 2) ? in.Byte() % 5 : in.Byte() * 1000003.0));
        p->SetValue("BitsPerComponent", store.NewNumeric(Bits[in.Byte() % 8]));
        p->SetValue("Columns", store.NewNumeric((shape & 4) ? in.Byte() % 40 : double(in.Byte()) * in.Byte() * 9973));
        p->SetValue("EarlyChange", store.NewNumeric(in.Byte() % 3));
        parms->Add(p);
    }
    const std::string raw(reinterpret_cast<const char*>(data + in.pos), size - in.pos);
    TPDFStream* stream = store.NewStreamWithDictionary(store.NewDictionary(), raw);
    stream->GetDictionary()->SetValue("Filter", filters);
    stream->GetDictionary()->SetValue("DecodeParms", parms);
    const std::string decoded = stream->GetDecodedData();
    if (decoded.size() > limits.DecodedStreamLimit || context.Warnings().size() > limits.MaxWarnings)
        __builtin_trap();

    // The decoders on their own, with the settings the chain does not reach.
    TPDFLZWDecompressor lsb(context);
    lsb.MostSignificantBitFirst = false;
    lsb.EarlyChange = size % 2 == 0;
    lsb.InitialCodeSize = 9 + int(size % 4);
    lsb.Decompress(raw);
    (void)DecodeRunLength(context, raw);
    // An inline image's chain with the short names, up to its image codec.
    TPDFDictionary* image = store.NewDictionary();
    image->SetValue("F", filters);
    image->SetValue("DP", parms);
    std::size_t codec = 0;
    const std::vector<TPDFFilterStep> steps = ReadFilterChain(*image, true);
    (void)DecodeFilterChain(context, raw, steps, NoCallerLimit, -1, &codec);
    if (codec > steps.size())
        __builtin_trap();
    stream->WriteText();
    return 0;
}
