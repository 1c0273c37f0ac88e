// Runs a stream's filter chain on arbitrary data. The first bytes choose the
// filters and their parameters; the rest is the stream's raw data.
#include "fuzz/pdf/document/FuzzFilterChain.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::fuzz::TInput in{data, size};
    // Keep single runs fast; the limit itself is what is being exercised.
    TPDFLimits limits;
    limits.DecodedStreamLimit = size_t(1) << 20;
    TPDFContext context(limits);
    TPDFStructure store(context);
    TPDFArray* filters = nullptr;
    TPDFArray* parms = nullptr;
    pw::fuzz::ReadFilterChain(in, store, filters, parms);
    const std::string raw(reinterpret_cast<const char*>(data + in.Pos), size - in.Pos);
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
