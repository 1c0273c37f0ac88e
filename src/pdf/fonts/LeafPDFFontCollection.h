#pragma once

// The fonts of one page render or one page-text extraction, or of all the
// pages of a document whose pictures or texts one thread makes: each font
// dictionary that a content stream selects becomes one record of widths,
// glyph names, texts and the rasterizer that draws its glyphs, loaded once
// per object number and kept until the collection goes or drops it as the
// least recently used.

#include "pdf/document/PDFMatrix.h"
#include "pdf/fonts/LeafPDFFontConst.h"
#include "pdf/fonts/LeafPDFFontRasterizer.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"
#include "pdf/fonts/PDFEmbeddedCMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFContext;
class TPDFDictionary;
class TInstalledFontSource;

// Which program draws a font's glyphs.
enum class TPDFRasterizerKind {
    None,             // no rasterizer asked for, or a Type 3 font (the renderer runs its procedures)
    EmbeddedTrueType, // FontFile2
    EmbeddedType1,    // FontFile
    EmbeddedCFF,      // FontFile3: Type1C, CIDFontType0C, or an OpenType program with CFF outlines
    StandardFont,     // one of the 14 standard fonts, drawn with its installed stand-in
    Dingbats,         // ZapfDingbats, drawn with the installed dingbats program
    Substitute,       // a font that is not embedded (or not readable), drawn with an installed font
};

// One width for every CID from First to Last.
struct TPDFCIDWidthRange {
    uint32_t First = 0;
    uint32_t Last = 0;
    double Width = 0;
};

// Most /W ranges kept per font; a longer array is cut there.
inline constexpr std::size_t MaxCIDWidthRanges = 65535;

struct TPDFFontCollectionData {
    // Object number of the font dictionary; 0 for a direct dictionary.
    int32_t ObjectNumber = 0;
    std::string Subtype;
    // The base font name, after standard-font renaming.
    std::string BaseFont = "Arial";
    // Per code 0-255, in 1/1000 of the text size (glyph space for Type 3).
    TGlyphWidths Widths{};
    TGlyphNames GlyphNames;
    TAnsiTexts AnsiTexts;
    TUnicodeTexts UnicodeTexts;
    int FirstChar = 0;
    int LastChar = 0;
    int Flags = 0;
    double Ascent = 0;
    double Descent = 0;

    std::unique_ptr<TPDFFontRasterizer> Rasterizer;
    TPDFRasterizerKind RasterizerKind = TPDFRasterizerKind::None;
    // The standard font 1-14 whose metrics the font took, 0 for none.
    int StandardFont = 0;

    // Type 3 fonts get no rasterizer here: the renderer, which owns the
    // content interpreter, draws their glyph procedures from this dictionary
    // (of the document's store) through FontMatrix.
    bool Type3 = false;
    const TPDFDictionary* Type3Dictionary = nullptr;
    TPDFMatrix FontMatrix{0.001, 0, 0, 0.001, 0, 0};

    // Composite (Type 0) fonts: the descendant's values with the Type 0 font's encoding.
    bool Composite = false;
    bool SingleByteCodes = false;
    std::string EncodingCMapName;
    // An embedded encoding CMap, when the Type 0 font has one.
    std::unique_ptr<TPDFEmbeddedCMap> EncodingCMap;
    // Registry-Ordering-Supplement, such as "Adobe-Japan1-4".
    std::string CharacterCollection;
    double DefaultCIDWidth = 1000;
    // Sorted by First and disjoint; where /W ranges overlap, the one starting first wins.
    std::vector<TPDFCIDWidthRange> CIDWidths;
    // A font whose CID widths the library knows (HeiseiKakuGo-W5 not
    // embedded): the widths of the CIDs that /W leaves out; kept for the process.
    const std::vector<TPDFCIDWidthRange>* PackedCIDWidths = nullptr;
    // CIDFontType2: the CIDToGIDMap stream's data (two bytes per CID), empty for Identity.
    std::string CIDToGIDMap;

    std::unique_ptr<TPDFEmbeddedCMap> ToUnicode;

    // The width of a CID of a composite font.
    double CIDWidth(uint32_t cid) const;
    // The CID of a code of a composite font: its embedded CMap's, else the code itself.
    uint32_t CodeToCID(uint32_t code) const;
    // The key that the rasterizer draws a code by: a glyph name, "CID:" n or "GID:" n.
    std::string GlyphKey(uint32_t code) const;
};

class TPDFFontCollection {
public:
    // Warnings go to the job's context; installed fonts are found through
    // source (fontconfig when none).
    explicit TPDFFontCollection(TPDFContext& context, TInstalledFontSource* source = nullptr);
    ~TPDFFontCollection();
    TPDFFontCollection(const TPDFFontCollection&) = delete;
    TPDFFontCollection& operator=(const TPDFFontCollection&) = delete;

    // Makes rasterizers for the fonts loaded from now on.
    bool LoadRasterizers = false;
    // Reads the glyphs of an embedded Type 1 program only when one is first
    // drawn: until then its private part is only scanned for whether it has
    // any. Text needs no glyph, only what the program's clear part and the
    // font dictionary tell.
    bool DeferGlyphPrograms = false;

    // Tf with an indirect font: loads it on first use, then selects it.
    TPDFFontCollectionData* SelectFont(const TPDFIndRef* fontRef);
    // Tf with a direct font dictionary: loaded anew each time, then selected.
    TPDFFontCollectionData* AddFont(const TPDFDictionary* fontDict);
    // Reselects an already loaded font; none when it is not loaded.
    TPDFFontCollectionData* SelectLoadedFont(int32_t objectNumber);
    // Tf with a direct font dictionary, for a reader that meets the same
    // dictionary again and again: loaded on first use, then selected.
    TPDFFontCollectionData* SelectDirectFont(const TPDFDictionary* fontDict);
    TPDFFontCollectionData* Selected() const { return FSelected; }
    std::size_t Count() const { return FRecords.size(); }
    // Fonts loaded so far, the dropped ones included.
    uint64_t Loads() const { return FLoads; }

    // Bytes the records hold with their rasterizers, roughly.
    std::size_t MemoryUse() const;
    // Drops the records selected least recently until the others hold at
    // most byteLimit; dropping is told of each record before it goes, and
    // the selection is cleared when its record goes. Only between the jobs
    // that use the records: a kept record pointer dies with its record.
    void DropLeastRecentlyUsed(std::size_t byteLimit,
                               const std::function<void(const TPDFFontCollectionData&)>& dropping);
    // Every record, for changes the user of the collection makes to them.
    void ForEachRecord(const std::function<void(TPDFFontCollectionData&)>& visit);

    // The character codes of a shown string for the selected font: one byte
    // per code for a simple font.
    std::vector<uint32_t> SplitCharCodes(std::string_view bytes) const;
    // The same for a font of this collection, selected or not.
    static std::vector<uint32_t> SplitCharCodes(const TPDFFontCollectionData* data, std::string_view bytes);
    // The Unicode text of one code of the selected font.
    std::u16string CodeToUnicode(uint32_t code) const;
    // The same for a font of this collection, selected or not.
    static std::u16string CodeToUnicode(const TPDFFontCollectionData* data, uint32_t code);

    // The installed face that stands in for a font of this name and these
    // descriptor flags; a standard font's name or alias alone decides its
    // face, the flags only the faces of other names.
    TPDFSystemFont ChooseSubstituteFont(std::string_view baseName, int flags) const;

    // A packed width table, inflated: blocks of 513 bytes, each a high byte
    // and the big-endian 16-bit widths of the 256 CIDs with that high byte;
    // a width of 0 gives none. Sorted, disjoint ranges; a block cut short
    // ends the table, and a high byte met again adds nothing.
    static std::vector<TPDFCIDWidthRange> ReadPackedCIDWidths(std::string_view table);

private:
    std::unique_ptr<TPDFFontCollectionData> LoadFont(const TPDFObject* font, int depth);
    void LoadSimple(TPDFFontCollectionData& data, const TPDFDictionary& dict);
    void LoadCIDFont(TPDFFontCollectionData& data, const TPDFDictionary& dict);
    void ReadDescriptor(TPDFFontCollectionData& data, const TPDFDictionary* descriptor);
    bool LoadEmbedded(TPDFFontCollectionData& data, const TPDFDictionary* descriptor, bool cid);
    void LoadSubstitute(TPDFFontCollectionData& data, std::string_view name, bool warn);
    void LoadStandardFont(TPDFFontCollectionData& data, int standard, const std::string& encodingName);
    void ReadCIDWidths(TPDFFontCollectionData& data, const TPDFDictionary& dict);
    void Warn(const TPDFFontCollectionData& data, std::string message) const;

    // Appends a loaded record; its index.
    std::size_t Append(std::unique_ptr<TPDFFontCollectionData> data);
    TPDFFontCollectionData* Use(std::size_t index);
    void RebuildIndexes();

    TPDFContext* FContext;
    TInstalledFontSource* FSource;
    std::vector<std::unique_ptr<TPDFFontCollectionData>> FRecords;
    // Beside each record: how it is found again and when it was last selected (by FClock).
    struct TRecordUse {
        uint64_t LastUse = 0;
        const TPDFDictionary* Direct = nullptr;
        bool Indexed = false;
        int32_t Number = 0;
    };
    std::vector<TRecordUse> FUses;
    uint64_t FClock = 0;
    uint64_t FLoads = 0;
    // The records of direct font dictionaries by the dictionary they were loaded from.
    std::unordered_map<const TPDFDictionary*, std::size_t> FDirectFonts;
    // (object number, record index), sorted by object number.
    std::vector<std::pair<int32_t, std::size_t>> FIndex;
    TPDFFontCollectionData* FSelected = nullptr;
};

} // namespace pw::pdf
