#pragma once

// A filter chain undone as its output is read, for readers that take the
// data a row at a time (the image decoder's samples) and never want it all
// in memory. Flate (inflated by ISA-L) and LZW, with their predictors
// undone a row at a time, and RunLength stream; stages in front of the last
// one (the ASCII85 or hex wrapping of an inline image) are decoded whole
// first, as DecodeFilterChain decodes them. Whatever the sizes of the pieces
// read, the bytes, the limits and the warnings are DecodeFilterChain's,
// damaged data included.

#include "pdf/document/PDFFilters.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFByteSource {
public:
    virtual ~TPDFByteSource() = default;
    // Up to count bytes into out; fewer only where the data ends.
    virtual std::size_t Read(uint8_t* out, std::size_t count) = 0;
    // The data not read is decoded to its end (within the limit) and let go,
    // so that damage at its end (a failed Adler-32 check) is still reported.
    virtual void Finish() {}
};

// The output of the chain over raw (which must outlive the source), up to
// its first image codec as DecodeFilterChain decodes it.
std::unique_ptr<TPDFByteSource> OpenFilterStream(TPDFContext& context, std::string_view raw,
                                                 const std::vector<TPDFFilterStep>& steps,
                                                 std::size_t limit = NoCallerLimit, int64_t objectNumber = -1);

} // namespace pw::pdf
