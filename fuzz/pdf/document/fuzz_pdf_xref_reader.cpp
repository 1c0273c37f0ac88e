// Reads the cross-reference sections of an arbitrary file into an entry
// table, then opens it as a document and loads every object the entries
// name, from its offset to the next known offset or out of its object
// stream, resolving references (and indirect stream lengths) on demand, and
// writes each back as text.
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFXRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pw::pdf::TPDFContext context;
    {
        pw::pdf::TPDFStructure store(context);
        pw::pdf::TPDFXRefTable table(store);
        table.Read(bytes);
        if (table.Trailer())
            (void)table.Trailer()->WriteText();
    }
    pw::pdf::TPDFDocument document(context);
    if (document.LoadFromString(std::string(bytes))) {
        for (std::size_t i = 0; i < document.IndObjCount(); ++i)
            if (pw::pdf::TPDFObject* object = document.IndObjAt(i)->GetObject())
                (void)object->WriteText();
    }
    if (context.Warnings().size() > context.Limits().MaxWarnings)
        __builtin_trap();
    return 0;
}
