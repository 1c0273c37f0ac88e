#pragma once

// A font that the library adds to a document it writes: one of the fourteen
// standard fonts, its dictionary an indirect object of the document, its
// widths and metrics kept beside it.

#include "pdf/document/PDFDocumentFont.h"
#include "pdf/document/PDFError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pw::pdf {

class TPDFStructure;
class TPDFDocument;
class TPDFDictionary;
class TPDFIndRef;

class TPDFFontError : public PDFError {
public:
    using PDFError::PDFError;
};

// The widths of standard font 1 to 12 for codes 24 to 255 under encoding 0
// to 3 (the glyph with that code, the last one winning; 0 for none). Code
// 160 of WinAnsiEncoding and code 202 of MacRomanEncoding take the width of
// code 32. Other fonts or encodings give no widths.
std::vector<int32_t> BuildStandardFontWidths(int encoding, int fontNumber);
// The widths of codes 32 to 254 of Symbol (13) or ZapfDingbats (14); none
// for other fonts.
std::vector<int32_t> GetSymbolicFontWidths(int fontNumber);

class TPDFFont : public TPDFDocumentFont {
public:
    static constexpr int KindNone = 0;
    static constexpr int KindStandard = 1;

    TPDFFont(TPDFStructure& structure, std::string resourceName);

    // Builds the font dictionary of standard font 1 to 14 as a new indirect
    // object of the structure's document; raises TPDFFontError for another number.
    void CreateStandardFont(const std::string& baseFontName, int fontNumber);
    // Sets the dictionary's /Name (the form fields refer to fonts by it).
    void SetResourceName(const std::string& name);

    TPDFStructure& Structure() const { return *FStructure; }
    const std::string& ResourceName() const { return FResourceName; }
    const std::string& BaseFontName() const { return FBaseFontName; }
    TPDFIndRef* Reference() const { return FReference; }
    int Kind() const { return FKind; }
    // One width per code from FirstChar to LastChar, in 1/1000 of the text size.
    const std::vector<int32_t>& Widths() const { return FWidths; }
    int FirstChar() const { return FFirstChar; }
    int LastChar() const { return FLastChar; }
    int Ascent() const { return FAscent; }
    int Descent() const { return FDescent; }
    int BBoxLeft() const { return FBBoxLeft; }
    int BBoxTop() const { return FBBoxTop; }
    int BBoxRight() const { return FBBoxRight; }
    int BBoxBottom() const { return FBBoxBottom; }
    // Owned by the structure.
    TPDFDictionary* Dictionary() const { return FDictionary; }

private:
    TPDFStructure* FStructure;
    std::string FResourceName;
    std::string FBaseFontName;
    TPDFIndRef* FReference = nullptr;
    int FKind = KindNone;
    std::vector<int32_t> FWidths;
    int FFirstChar = 0;
    int FLastChar = 0;
    int FAscent = 0;
    int FDescent = 0;
    int FBBoxLeft = 0;
    int FBBoxTop = 0;
    int FBBoxRight = 0;
    int FBBoxBottom = 0;
    TPDFDictionary* FDictionary = nullptr;
};

// Standard font index 0 to 13 made in the document as a new font named
// "LeafPDFF" and a new document identifier, kept in its font list; raises
// TPDFFontError for another index. It lives here, not in the document, so
// that the document needs nothing of the fonts layer.
TPDFFont* AddStandardFont(TPDFDocument& document, int index);

} // namespace pw::pdf
