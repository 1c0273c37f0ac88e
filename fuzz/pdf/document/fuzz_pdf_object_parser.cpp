// Parses arbitrary text as one PDF object, writes it back, runs the
// content-stream string decoders and the tokenizer over it, and loads it as
// the indirect object "0 0 obj" with any stream data it holds.
#include "pdf/document/PDFIndObj.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace pw::pdf;

namespace {

class TOneObject : public TPDFIndObjOwner {
public:
    explicit TOneObject(std::string_view text) : FText(text), FObject(*this, 0, 0)
    {
        // Every reference leads back to the object itself.
        FStore.ReferenceLookup = [this](TPDFIndRef*, int32_t, int32_t) { return FObject.GetObject(); };
    }
    TPDFStructure& ObjectStore() override { return FStore; }
    std::string_view GetObjectText(const TPDFIndObj&, std::string&) override { return FText; }
    TPDFObject* Load() { return FObject.GetObject(); }

private:
    TPDFStructure FStore;
    std::string_view FText;
    TPDFIndObj FObject;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TPDFStructure store;
    std::size_t consumed = 0;
    std::size_t examined = 0;
    TPDFObject* object = store.ParseObjectAndLength(text, consumed, examined);
    if (!object || consumed > size || examined > size || examined < consumed)
        std::abort();
    (void)object->WriteText();
    (void)store.DecodeLiteralString(text);
    (void)store.DecodeHexString(text);

    // Every token moves on: no more tokens than characters.
    TPDFLexer lexer(text);
    std::size_t tokens = 0;
    for (TPDFToken token = lexer.Next(); token.Kind != TPDFTokenKind::End; token = lexer.Next()) {
        if (++tokens > size || lexer.Position() <= token.Position)
            std::abort();
    }

    TOneObject indirect(text);
    TPDFObject* loaded = indirect.Load();
    if (!loaded)
        std::abort();
    (void)loaded->WriteText();
    return 0;
}
