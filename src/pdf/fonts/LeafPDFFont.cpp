/*
 * Builds the font dictionaries and width tables for the standard fonts that a written document
 * adds. BuildStandardFontWidths places each standard glyph's width at the code that a chosen
 * encoding gives it. GetSymbolicFontWidths copies the by-code tables of Symbol and ZapfDingbats.
 * CreateStandardFont picks one of the two by font number, copies the metrics from the standard
 * record, and wraps a new dictionary in an indirect reference. AddStandardFont turns a zero-based
 * index into the one-based font number and hands the finished font to the document, which then
 * owns it.
 */
#include "pdf/fonts/LeafPDFFont.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/fonts/FontTables.h"
#include "pdf/fonts/LeafPDFFontConst.h"

#include <memory>

namespace pw::pdf {

namespace tables = fonttables;

namespace {

// Latin tables are indexed from code 24, so index 0 is code 24 and code 65 sits at index 41.
constexpr int LatinFirstChar = 24;
constexpr int LatinLastChar = 255;

} // namespace

std::vector<int32_t> BuildStandardFontWidths(int encoding, int fontNumber)
{
    if (fontNumber < 1 || fontNumber > 12 || encoding < ENCODING_STANDARD || encoding > ENCODING_PDFDOC)
        return {};
    // 232 slots, one for each code from 24 to 255, all 0 until a glyph claims one.
    std::vector<int32_t> widths(LatinLastChar - LatinFirstChar + 1, 0);
    auto widthOf = [&](int code) -> int32_t& { return widths[std::size_t(code - LatinFirstChar)]; };
    // Glyphs are taken in table order, so where two glyphs share a code under this encoding the
    // later width overwrites the earlier; codes outside 24 to 255 are skipped.
    for (std::size_t glyph = 0; glyph < tables::StandardGlyphCount; ++glyph) {
        const int code = tables::StandardGlyphs[glyph].Code[encoding];
        if (code >= LatinFirstChar && code <= LatinLastChar)
            widthOf(code) = tables::LatinWidths[fontNumber - 1][glyph];
    }
    // Both encodings place a no-break space at these codes, and no glyph of the table gives them a
    // width.
    if (encoding == ENCODING_WINANSI)
        widthOf(160) = widthOf(32);
    else if (encoding == ENCODING_MACROMAN)
        widthOf(202) = widthOf(32);
    return widths;
}

std::vector<int32_t> GetSymbolicFontWidths(int fontNumber)
{
    const int16_t* table = fontNumber == STANDARD_FONT_SYMBOL         ? tables::SymbolCodeWidths
                           : fontNumber == STANDARD_FONT_ZAPFDINGBATS ? tables::DingbatsCodeWidths
                                                                      : nullptr;
    if (!table)
        return {};
    // One entry per code, counted from SymbolicFirstCode, SymbolicCodeCount entries in all.
    return std::vector<int32_t>(table, table + tables::SymbolicCodeCount);
}

TPDFFont::TPDFFont(TPDFStructure& structure, std::string resourceName)
    : FStructure(&structure), FResourceName(std::move(resourceName))
{
}

void TPDFFont::CreateStandardFont(const std::string& baseFontName, int fontNumber)
{
    const TStandardFontRecord* record = StandardFontRecord(fontNumber);
    // This throws before any member is set, so a failed call leaves the font as it was.
    if (!record)
        throw TPDFFontError("no standard font number " + std::to_string(fontNumber));
    FBaseFontName = baseFontName;
    TPDFStructure& store = *FStructure;
    TPDFDictionary* dictionary = store.NewDictionary();
    dictionary->SetValue("Type", store.NewName("Font"));
    dictionary->SetValue("Subtype", store.NewName("Type1"));
    dictionary->SetValue("BaseFont", store.NewName(baseFontName));
    // The font number, not the name, decides: it also picks the widths.
    if (fontNumber == STANDARD_FONT_SYMBOL || fontNumber == STANDARD_FONT_ZAPFDINGBATS) {
        FFirstChar = tables::SymbolicFirstCode;
        FLastChar = tables::SymbolicFirstCode + int(tables::SymbolicCodeCount) - 1;
        FWidths = GetSymbolicFontWidths(fontNumber);
    } else {
        // Latin fonts are written with WinAnsiEncoding and their widths are built for that same
        // encoding, so the codes in content match the widths kept here; the symbolic fonts get no
        // /Encoding entry.
        dictionary->SetValue("Encoding", store.NewName("WinAnsiEncoding"));
        FFirstChar = LatinFirstChar;
        FLastChar = LatinLastChar;
        FWidths = BuildStandardFontWidths(ENCODING_WINANSI, fontNumber);
    }
    FAscent = record->Ascent;
    FDescent = record->Descent;
    FBBoxLeft = record->BBoxLeft;
    FBBoxTop = record->BBoxTop;
    FBBoxRight = record->BBoxRight;
    FBBoxBottom = record->BBoxBottom;
    FDictionary = dictionary;

    int32_t objectNumber = 0;
    int32_t generation = 0;
    // The lookup may be unset, or it may not find the dictionary; either way the reference becomes
    // 0 0 instead of keeping whatever the failed call left.
    if (!store.IdentityLookup || !store.IdentityLookup(dictionary, objectNumber, generation)) {
        objectNumber = 0;
        generation = 0;
    }
    FReference = store.NewIndRef(objectNumber, generation);
    FKind = KindStandard;
}

void TPDFFont::SetResourceName(const std::string& name)
{
    FResourceName = name;
    // Before CreateStandardFont there is no dictionary, so only the stored name changes.
    if (FDictionary)
        FDictionary->SetValue("Name", FStructure->NewName(name));
}

TPDFFont* AddStandardFont(TPDFDocument& document, int index)
{
    // Indexes count from 0 and records from 1: index 0 is font number 1.
    const TStandardFontRecord* record = StandardFontRecord(index + 1);
    if (!record)
        throw TPDFFontError("no standard font index " + std::to_string(index));
    auto font = std::make_unique<TPDFFont>(document.ObjectStore(), "LeafPDFF" + NewDocumentID());
    font->CreateStandardFont(record->Name, index + 1);
    // AddFont takes ownership and returns the base pointer of the font just passed in, which is a
    // TPDFFont.
    return static_cast<TPDFFont*>(document.AddFont(std::move(font)));
}

} // namespace pw::pdf
