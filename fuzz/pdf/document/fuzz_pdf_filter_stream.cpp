// Reads a stream's filter chain both ways, whole by DecodeFilterChain and as
// a stream by OpenFilterStream in pieces, and stops the run when the two give
// other bytes or other warnings. The input: the chain as fuzz_pdf_filters
// reads it; three bytes of the caller's output limit (big-endian, 0 for
// none); a byte whose low three bits give the number of piece sizes less one
// and whose high bit stops the reading after that many pieces (the rest is
// then only finished, as a reader that needs no more does); two bytes for
// each piece size (1 to 8192, cycled); then the stream's raw data.
#include "fuzz/pdf/document/FuzzFilterChain.h"
#include "pdf/document/PDFFilterStream.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFStructure.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::fuzz::TInput in{data, size};
    TPDFLimits limits;
    limits.DecodedStreamLimit = size_t(1) << 20;
    TPDFStructure store;
    TPDFArray* filters = nullptr;
    TPDFArray* parms = nullptr;
    pw::fuzz::ReadFilterChain(in, store, filters, parms);
    size_t limit = 0;
    for (int i = 0; i < 3; ++i)
        limit = limit << 8 | in.Byte();
    if (limit == 0)
        limit = NoCallerLimit;
    const uint8_t shape = in.Byte();
    std::vector<size_t> pieces(shape % 8 + 1);
    for (size_t& piece : pieces) {
        piece = size_t(in.Byte()) << 8;
        piece = (piece | in.Byte()) % 8192 + 1;
    }
    const bool stopEarly = (shape & 0x80) != 0;
    const std::string raw(reinterpret_cast<const char*>(data + std::min(in.Pos, size)), size - std::min(in.Pos, size));

    TPDFDictionary* dictionary = store.NewDictionary();
    dictionary->SetValue("Filter", filters);
    dictionary->SetValue("DecodeParms", parms);
    const std::vector<TPDFFilterStep> steps = ReadFilterChain(*dictionary);

    TPDFContext whole(limits);
    const std::string expected = DecodeFilterChain(whole, raw, steps, limit, 7);

    TPDFContext streamed(limits);
    auto source = OpenFilterStream(streamed, raw, steps, limit, 7);
    std::string read;
    std::vector<uint8_t> buffer(8192);
    for (size_t i = 0;; ++i) {
        if (stopEarly && i == pieces.size())
            break;
        const size_t piece = pieces[i % pieces.size()];
        const size_t n = source->Read(buffer.data(), piece);
        read.append(reinterpret_cast<const char*>(buffer.data()), n);
        if (n < piece)
            break;
    }
    source->Finish();

    const bool sameBytes =
        stopEarly ? expected.compare(0, read.size(), read) == 0 && read.size() <= expected.size() : read == expected;
    if (!sameBytes || streamed.WarningCount() != whole.WarningCount() ||
        streamed.Warnings().size() != whole.Warnings().size())
        __builtin_trap();
    for (size_t i = 0; i < whole.Warnings().size(); ++i)
        if (streamed.Warnings()[i].Message != whole.Warnings()[i].Message ||
            streamed.Warnings()[i].ObjectNumber != whole.Warnings()[i].ObjectNumber)
            __builtin_trap();
    return 0;
}
