// Opens an arbitrary file as a document (trying the empty password, and
// "u" when the first bytes say so), loads every object, saves it, and opens
// what was saved again: a saved document must always open.
#include "pdf/document/PDFDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::pdf::TPDFContext context;
    pw::pdf::TPDFDocument document(context);
    if (size > 0 && data[0] == 'u')
        document.SetOpenPassword(std::string("u"));
    if (!document.LoadFromString(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    for (std::size_t i = 0; i < document.IndObjCount(); ++i)
        (void)document.IndObjAt(i)->GetObject();
    // A sparse numbering writes one table entry per number; keep each run small.
    if (document.HighestObjectNumber() > 200000)
        return 0;
    const std::string saved = document.SaveToString();
    if (saved.empty())
        return 0;
    pw::pdf::TPDFDocument reopened(context);
    if (!reopened.LoadFromString(saved))
        __builtin_trap();
    return 0;
}
