#include "pdf/fonts/LeafPDFType1.h"
namespace pw::pdf {
void TPDFType1Decoder::ConvertCFFGlyph(const std::string&, TGlyphProgram&) {}
}
