// Reads the cross-reference sections of an arbitrary file, then loads every
// object the entries name, from its offset to the next known offset or out
// of its object stream, resolving references (and indirect stream lengths)
// on demand, and writes each back as text.
#include "bench/pdfparse/PDFFileHarness.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::pdf::TPDFContext context;
    pw::pdf::harness::TPDFFileHarness file(context, std::string_view(reinterpret_cast<const char*>(data), size));
    file.ReadCrossReference();
    file.WriteAll();
    if (context.Warnings().size() > context.Limits().MaxWarnings)
        __builtin_trap();
    return 0;
}
