/*
 * Loads the fonts that content refers to into records that hold widths, glyph names, texts per
 * code, CMaps and a rasterizer, and keeps those records for reuse. SelectFont looks a font up by
 * object number in a sorted index, and SelectDirectFont looks it up by dictionary address, before
 * either loads it through LoadFont. LoadFont sends a Type 0 font to its single descendant, CID
 * fonts to LoadCIDFont and all other fonts to LoadSimple. Every selection stamps the record;
 * DropLeastRecentlyUsed evicts the oldest records by estimated memory and then rebuilds both
 * lookups. FSelected is the record that the one-argument SplitCharCodes and CodeToUnicode read, so
 * a font must be selected before they are called.
 */
#include "pdf/fonts/LeafPDFFontCollection.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/fonts/FontTables.h"
#include "pdf/fonts/InstalledFonts.h"
#include "pdf/fonts/LeafPDFCMap.h"
#include "pdf/fonts/LeafPDFFont.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// Type 0 fonts nest one level; anything deeper is a loop in a damaged file.
constexpr int MaxFontDepth = 2;
// A CIDToGIDMap covers at most every two-byte CID.
constexpr std::size_t MaxCIDToGIDMapSize = 2 * 65536;
// The Japanese standard font, whatever follows the name (",Bold", an encoding).
constexpr std::string_view JapaneseGothicName = "HeiseiKakuGo-W5";
// A block of a packed width table: its high byte and 256 two-byte widths;
// a table holds at most one per high byte.
constexpr std::size_t PackedWidthBlockSize = 513;

bool IsJapaneseGothic(std::string_view baseName)
{
    // A shorter name never matches, because substr then yields the whole name, which differs in
    // length.
    return baseName.substr(0, JapaneseGothicName.size()) == JapaneseGothicName;
}

// The widths of the Japanese stand-in, inflated once for the process.
const std::vector<TPDFCIDWidthRange>& JapaneseGothicCIDWidths()
{
    // The table is built on the first call and never freed, so the returned reference stays valid
    // for the rest of the process. Initialising a function-local static runs once even when
    // callers arrive together. Inflation is capped at 256 blocks, one for each possible high byte.
    static const auto* const widths = [] {
        TPDFContext context;
        const std::string table =
            DecompressText(context,
                           std::string_view(reinterpret_cast<const char*>(fonttables::JapaneseGothicCIDWidths),
                                            fonttables::JapaneseGothicCIDWidthsSize),
                           256 * PackedWidthBlockSize);
        return new std::vector<TPDFCIDWidthRange>(TPDFFontCollection::ReadPackedCIDWidths(table));
    }();
    return *widths;
}

// The range that holds the CID, or none.
const TPDFCIDWidthRange* FindCIDWidthRange(const std::vector<TPDFCIDWidthRange>& ranges, uint32_t cid)
{
    // upper_bound finds the first range that starts after cid, and the range before it is the only
    // one that can hold cid, because the ranges are sorted and disjoint. Example: with ranges
    // [1,5] and [10,20] and cid 7, the search lands on [10,20] and steps back to [1,5]; 7 is above
    // 5, so there is no range.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), cid,
                               [](uint32_t value, const TPDFCIDWidthRange& range) { return value < range.First; });
    if (it == ranges.begin())
        return nullptr;
    --it;
    return cid <= it->Last ? &*it : nullptr;
}

const TPDFObject* Value(const TPDFDictionary* dict, std::string_view key)
{
    // A null dictionary reads as a missing key, so lookups on an absent descriptor simply give
    // nothing.
    return dict ? PDFDereference(dict->GetValue(key)) : nullptr;
}

template <class T> const T* ValueAs(const TPDFDictionary* dict, std::string_view key)
{
    return PDFCast<T>(Value(dict, key));
}

bool ReadNumber(const TPDFObject* object, double& value)
{
    const auto* number = PDFCast<TPDFNumeric>(PDFDereference(object));
    // NaN and infinity count as unreadable, so they never reach a width or a metric; on failure
    // the caller's value is left as it was.
    if (!number || !std::isfinite(number->GetValue()))
        return false;
    value = number->GetValue();
    return true;
}

std::string NameValue(const TPDFDictionary* dict, std::string_view key)
{
    const auto* name = ValueAs<TPDFName>(dict, key);
    return name ? name->GetValue() : std::string();
}

int EncodingNumber(std::string_view name)
{
    if (name == "MacRomanEncoding")
        return ENCODING_MACROMAN;
    if (name == "WinAnsiEncoding")
        return ENCODING_WINANSI;
    if (name == "PDFDocEncoding")
        return ENCODING_PDFDOC;
    if (name == "MacExpertEncoding")
        return ENCODING_MACEXPERT;
    // An empty name, or any name not listed above, falls back to StandardEncoding.
    return ENCODING_STANDARD;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. Example: replacing -Bold by ,Bold in A-Bold-Bold gives A,Bold,Bold.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string WithoutBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// A descriptor's Ascent or Descent: a value of magnitude above 1 is in
// 1/1000 em already; a smaller one is a fraction of the em.
double DescriptorMetric(double value)
{
    // Example: 0.718 rounds to 1, which is not above 1, so it becomes 718; 718 stays 718; 1.4
    // rounds to 1 and so becomes 1400.
    const double rounded = std::round(value);
    return std::fabs(rounded) > 1 ? rounded : value * 1000;
}

// Whether a rasterizer holds any glyphs at all: a program that could not be
// read leaves one that draws nothing.
bool HasGlyphs(TPDFFontRasterizer* rasterizer)
{
    // Only the two program kinds that can load empty are asked for a glyph count; any other
    // rasterizer counts as having glyphs when it exists.
    if (auto* decoder = dynamic_cast<TPDFType1Decoder*>(rasterizer))
        return decoder->GlyphCount() > 0;
    if (auto* trueType = dynamic_cast<TPDFTrueTypeRasterizer2*>(rasterizer))
        return trueType->Parser().GlyphCount() > 0;
    return rasterizer != nullptr;
}

} // namespace

double TPDFFontCollectionData::CIDWidth(uint32_t cid) const
{
    if (const TPDFCIDWidthRange* range = FindCIDWidthRange(CIDWidths, cid))
        return range->Width;
    if (PackedCIDWidths)
        if (const TPDFCIDWidthRange* range = FindCIDWidthRange(*PackedCIDWidths, cid))
            return range->Width;
    return DefaultCIDWidth;
}

uint32_t TPDFFontCollectionData::CodeToCID(uint32_t code) const
{
    // An embedded encoding CMap that maps codes to CIDs decides, and a code it leaves unmapped
    // becomes CID 0.
    if (EncodingCMap && EncodingCMap->HasCIDs()) {
        const int64_t cid = EncodingCMap->CodeToCID(code);
        return cid >= 0 ? uint32_t(cid) : 0;
    }
    // Only these two predefined CMaps are translated here; with any other name the code passes
    // through as the CID.
    const int predefined = EncodingCMapName == "90ms-RKSJ-H"    ? CMAP_90MS_RKSJ_H
                           : EncodingCMapName == "90msp-RKSJ-H" ? CMAP_90MSP_RKSJ_H
                                                                : 0;
    if (predefined)
        if (const TLeafPDFCMap* map = LoadPredefinedCMap(predefined))
            return map->GetCode(0, code);
    return code;
}

std::string TPDFFontCollectionData::GlyphKey(uint32_t code) const
{
    if (Composite) {
        const uint32_t cid = CodeToCID(code);
        switch (RasterizerKind) {
        case TPDFRasterizerKind::EmbeddedTrueType: {
            uint32_t glyph = cid;
            // The map holds two big-endian bytes per CID, and a CID past its end maps to glyph 0.
            // Example: CID 3 reads bytes 6 and 7; 0x01 and 0x02 give glyph 258. Without a map, the
            // CID is the glyph index.
            if (!CIDToGIDMap.empty())
                glyph = 2 * std::size_t(cid) + 1 < CIDToGIDMap.size()
                            ? uint32_t(uint8_t(CIDToGIDMap[2 * cid])) << 8 | uint8_t(CIDToGIDMap[2 * cid + 1])
                            : 0;
            return "GID:" + std::to_string(glyph);
        }
        case TPDFRasterizerKind::EmbeddedCFF:
            return "CID:" + std::to_string(cid);
        default: {
            // An installed font has no CIDs: it is asked for the character.
            std::u16string text = ToUnicode ? ToUnicode->CodeToUnicode(code) : std::u16string();
            // When ToUnicode gives no text, the character collection's CMap is asked. If still
            // nothing comes back, the CID is the key; otherwise the first UTF-16 unit of the text
            // is.
            if (text.empty() && !CharacterCollection.empty())
                text = CMapCodeToUnicode(EncodingCMapName, CharacterCollection, code);
            return "CID:" + std::to_string(text.empty() ? cid : uint32_t(text[0]));
        }
        }
    }
    // A simple font has only codes 0 to 255.
    if (code > 255)
        return ".notdef";
    const std::string& name = GlyphNames[code];
    if (!name.empty())
        return name;
    // A simple embedded TrueType font with no name for the code is keyed by the code itself; the
    // other kinds draw .notdef.
    return RasterizerKind == TPDFRasterizerKind::EmbeddedTrueType ? "CID:" + std::to_string(code) : ".notdef";
}

TPDFFontCollection::TPDFFontCollection(TPDFContext& context, TInstalledFontSource* source)
    : FContext(&context), FSource(source)
{
}

TPDFFontCollection::~TPDFFontCollection() = default;

std::size_t TPDFFontCollection::Append(std::unique_ptr<TPDFFontCollectionData> data)
{
    // FLoads counts every load, including records that are dropped later. FUses grows in step with
    // FRecords, so the two share indexes.
    ++FLoads;
    FRecords.push_back(std::move(data));
    FUses.emplace_back();
    return FRecords.size() - 1;
}

TPDFFontCollectionData* TPDFFontCollection::Use(std::size_t index)
{
    // The clock only rises, so LastUse orders the records by their last selection for
    // DropLeastRecentlyUsed.
    FUses[index].LastUse = ++FClock;
    return FSelected = FRecords[index].get();
}

TPDFFontCollectionData* TPDFFontCollection::SelectFont(const TPDFIndRef* fontRef)
{
    if (!fontRef)
        return FSelected = nullptr;
    // The record is keyed by the object number the reference names, not by the reference object,
    // so two references to one font share a record.
    const int32_t number = fontRef->ReferencedNumber();
    if (TPDFFontCollectionData* loaded = SelectLoadedFont(number))
        return loaded;
    std::unique_ptr<TPDFFontCollectionData> data = LoadFont(fontRef, 0);
    data->ObjectNumber = number;
    const std::size_t index = Append(std::move(data));
    FUses[index].Indexed = true;
    FUses[index].Number = number;
    // The index stays sorted by number, then by position, so SelectLoadedFont can search it by
    // halves.
    const auto at = std::lower_bound(FIndex.begin(), FIndex.end(), std::make_pair(number, std::size_t(0)));
    FIndex.insert(at, {number, index});
    return Use(index);
}

TPDFFontCollectionData* TPDFFontCollection::AddFont(const TPDFDictionary* fontDict)
{
    // Fonts added by dictionary go into neither lookup, so each call loads a new record.
    return Use(Append(LoadFont(fontDict, 0)));
}

TPDFFontCollectionData* TPDFFontCollection::SelectLoadedFont(int32_t objectNumber)
{
    const auto at = std::lower_bound(FIndex.begin(), FIndex.end(), std::make_pair(objectNumber, std::size_t(0)));
    // Searching with position 0 lands on the first pair of this number, if there is one.
    if (at == FIndex.end() || at->first != objectNumber)
        return nullptr;
    return Use(at->second);
}

TPDFFontCollectionData* TPDFFontCollection::SelectDirectFont(const TPDFDictionary* fontDict)
{
    // The key is the dictionary's address: another dictionary object with the same content is
    // loaded again.
    const auto known = FDirectFonts.find(fontDict);
    if (known != FDirectFonts.end())
        return Use(known->second);
    TPDFFontCollectionData* data = AddFont(fontDict);
    FDirectFonts[fontDict] = FRecords.size() - 1;
    // Marking the use as direct lets RebuildIndexes put this record back into FDirectFonts after a
    // drop.
    FUses.back().Direct = fontDict;
    return data;
}

namespace {

template <class TText, std::size_t N> std::size_t TextBytes(const std::array<TText, N>& texts)
{
    std::size_t bytes = 0;
    for (const TText& text : texts)
        bytes += text.capacity() * sizeof(typename TText::value_type);
    return bytes;
}

// A record's tables and rasterizer; an embedded CMap counts at a fixed allowance.
std::size_t RecordMemory(const TPDFFontCollectionData& data)
{
    // An embedded CMap is not measured; each one counts 65536 bytes.
    constexpr std::size_t CMapAllowance = std::size_t(64) << 10;
    return sizeof(data) + TextBytes(data.GlyphNames) + TextBytes(data.AnsiTexts) + TextBytes(data.UnicodeTexts) +
           data.CIDWidths.capacity() * sizeof(TPDFCIDWidthRange) + data.CIDToGIDMap.capacity() +
           (data.EncodingCMap ? CMapAllowance : 0) + (data.ToUnicode ? CMapAllowance : 0) +
           (data.Rasterizer ? data.Rasterizer->MemoryUse() : 0);
}

} // namespace

std::size_t TPDFFontCollection::MemoryUse() const
{
    std::size_t bytes = 0;
    for (const auto& record : FRecords)
        bytes += RecordMemory(*record);
    return bytes;
}

void TPDFFontCollection::DropLeastRecentlyUsed(std::size_t byteLimit,
                                               const std::function<void(const TPDFFontCollectionData&)>& dropping)
{
    std::vector<std::size_t> bytes(FRecords.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < FRecords.size(); ++i)
        total += bytes[i] = RecordMemory(*FRecords[i]);
    if (total <= byteLimit)
        return;
    std::vector<std::size_t> order(FRecords.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The least recently selected records come first.
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b) { return FUses[a].LastUse < FUses[b].LastUse; });
    std::vector<bool> drop(FRecords.size(), false);
    // Records go, least recent first, until the estimate fits the limit; a small limit can empty
    // the collection.
    for (std::size_t i = 0; i < order.size() && total > byteLimit; ++i) {
        drop[order[i]] = true;
        total -= bytes[order[i]];
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < FRecords.size(); ++i) {
        if (drop[i]) {
            if (dropping)
                dropping(*FRecords[i]);
            // The selected record is cleared when it is dropped, so FSelected never points at a
            // freed record.
            if (FSelected == FRecords[i].get())
                FSelected = nullptr;
            continue;
        }
        // Kept records move down in their old order, so their indexes shift; the lookups are
        // rebuilt for that reason.
        FRecords[kept] = std::move(FRecords[i]);
        FUses[kept] = FUses[i];
        ++kept;
    }
    FRecords.resize(kept);
    FUses.resize(kept);
    RebuildIndexes();
}

void TPDFFontCollection::RebuildIndexes()
{
    FIndex.clear();
    FDirectFonts.clear();
    for (std::size_t i = 0; i < FRecords.size(); ++i) {
        // A direct font goes back into the pointer map and an indexed font into the number index;
        // a font loaded through AddFont goes into neither.
        if (FUses[i].Direct)
            FDirectFonts[FUses[i].Direct] = i;
        else if (FUses[i].Indexed)
            FIndex.emplace_back(FUses[i].Number, i);
    }
    // Sorting restores the order that the searches by halves need.
    std::sort(FIndex.begin(), FIndex.end());
}

void TPDFFontCollection::ForEachRecord(const std::function<void(TPDFFontCollectionData&)>& visit)
{
    for (const auto& record : FRecords)
        visit(*record);
}

void TPDFFontCollection::Warn(const TPDFFontCollectionData& data, std::string message) const
{
    // Only a positive object number is passed on; fonts with no number report -1.
    FContext->Warn(std::move(message), data.ObjectNumber > 0 ? data.ObjectNumber : -1);
}

std::unique_ptr<TPDFFontCollectionData> TPDFFontCollection::LoadFont(const TPDFObject* font, int depth)
{
    auto data = std::make_unique<TPDFFontCollectionData>();
    // Every record starts from the StandardEncoding names, which the loaders overwrite as they
    // learn more.
    BuildEncodingGlyphNames(ENCODING_STANDARD, data->GlyphNames);
    // A reference keeps its object number for warnings, even when it names no dictionary.
    if (const auto* reference = PDFCast<TPDFIndRef>(font))
        data->ObjectNumber = reference->ReferencedNumber();
    const auto* dict = PDFCast<TPDFDictionary>(PDFDereference(font));
    if (!dict || depth > MaxFontDepth) {
        GlyphNamesToUnicode(data->GlyphNames, data->UnicodeTexts);
        data->Widths.fill(MissingStandardWidth);
        if (LoadRasterizers) {
            Warn(*data, "A font is no dictionary; an installed font stands in");
            LoadSubstitute(*data, data->BaseFont, false);
        }
        return data;
    }
    data->Subtype = NameValue(dict, "Subtype");
    if (data->Subtype != "Type0") {
        if (data->Subtype == "CIDFontType0" || data->Subtype == "CIDFontType2")
            LoadCIDFont(*data, *dict);
        else
            LoadSimple(*data, *dict);
        // Without rasterizers an embedded program was read only for its encoding.
        if (!LoadRasterizers) {
            data->Rasterizer.reset();
            data->RasterizerKind = TPDFRasterizerKind::None;
        }
        return data;
    }

    // A Type 0 font: its one descendant's record, with the Type 0 font's encoding and ToUnicode.
    const TPDFDictionary* descendant = nullptr;
    int usable = 0;
    // Every descendant is counted, so a font with two usable descendants is handled like a font
    // with none.
    if (const auto* descendants = ValueAs<TPDFArray>(dict, "DescendantFonts")) {
        for (int i = 0; i < descendants->Count(); ++i) {
            const auto* candidate = PDFCast<TPDFDictionary>(PDFDereference(descendants->GetItem(i)));
            const std::string subtype = NameValue(candidate, "Subtype");
            if (subtype == "CIDFontType0" || subtype == "CIDFontType2") {
                descendant = candidate;
                ++usable;
            }
        }
    }
    // The descendant's record replaces the whole record, so the Type 0 font's own number is saved
    // here and put back after.
    const int32_t objectNumber = data->ObjectNumber;
    if (usable == 1) {
        data = LoadFont(descendant, depth + 1);
    } else {
        // No usable descendant, or several to choose from: a CID font of
        // default widths drawn with a stand-in for the Type 0 font's name.
        data->Subtype = "CIDFontType2";
        const std::string base = NameValue(dict, "BaseFont");
        if (!base.empty())
            data->BaseFont = base;
        GlyphNamesToUnicode(data->GlyphNames, data->UnicodeTexts);
        Warn(*data, "The composite font " + data->BaseFont + " has " + std::to_string(usable) +
                        " usable descendant fonts; default widths and an installed font are used");
        if (LoadRasterizers)
            LoadSubstitute(*data, data->BaseFont, false);
    }
    data->ObjectNumber = objectNumber;
    data->Composite = true;
    const TPDFObject* encoding = Value(dict, "Encoding");
    // A name selects a CMap known by name and is used as it stands; a stream is parsed now, and
    // the record takes its code lengths and name from it.
    if (const auto* name = PDFCast<TPDFName>(encoding)) {
        data->EncodingCMapName = name->GetValue();
    } else if (const auto* stream = PDFCast<TPDFStream>(encoding)) {
        data->EncodingCMap = std::make_unique<TPDFEmbeddedCMap>();
        data->EncodingCMap->Parse(stream->GetDecodedData(FContext->Limits().DecodedStreamLimit));
        data->SingleByteCodes = data->EncodingCMap->SingleByte();
        data->EncodingCMapName = data->EncodingCMap->Name();
    }
    if (const auto* toUnicode = ValueAs<TPDFStream>(dict, "ToUnicode")) {
        data->ToUnicode = std::make_unique<TPDFEmbeddedCMap>();
        // The map is parsed with the document's decoded-stream limit, like every stream this file
        // reads.
        data->ToUnicode->Parse(toUnicode->GetDecodedData(FContext->Limits().DecodedStreamLimit));
        // A ToUnicode map's code space tells the code lengths only of a CMap
        // this library does not know: Identity-H codes stay two bytes even
        // where the map is written with one-byte codes.
        if (!data->EncodingCMap && !CMapKnowsCodeLengths(data->EncodingCMapName))
            data->SingleByteCodes = data->ToUnicode->SingleByte();
    }
    // The codes' texts are what the font's maps give them: the standard
    // names the descendant started from mean nothing to a composite font,
    // and a code 32 that they call a blank is no word space.
    for (uint32_t code = 0; code < 256; ++code) {
        // Each one-byte code is looked up through the composite rules: ToUnicode first, then the
        // character collection. Only a single unit below 0x100 also becomes an Ansi text.
        std::u16string text = CodeToUnicode(data.get(), code);
        data->AnsiTexts[code] = text.size() == 1 && text[0] < 0x100 ? std::string(1, char(text[0])) : std::string();
        data->UnicodeTexts[code] = std::move(text);
    }
    return data;
}

void TPDFFontCollection::ReadDescriptor(TPDFFontCollectionData& data, const TPDFDictionary* descriptor)
{
    double value = 0;
    // A missing or unreadable value leaves the record's existing metric.
    if (ReadNumber(Value(descriptor, "Ascent"), value))
        data.Ascent = DescriptorMetric(value);
    if (ReadNumber(Value(descriptor, "Descent"), value))
        data.Descent = DescriptorMetric(value);
    // Flags are read only when their magnitude is below 2 to the 32nd.
    if (ReadNumber(Value(descriptor, "Flags"), value) && std::fabs(value) < 4294967296.0)
        data.Flags = int(int64_t(std::round(value)));
}

bool TPDFFontCollection::LoadEmbedded(TPDFFontCollectionData& data, const TPDFDictionary* descriptor, bool cid)
{
    const auto* type1 = ValueAs<TPDFStream>(descriptor, "FontFile");
    const auto* trueType = ValueAs<TPDFStream>(descriptor, "FontFile2");
    const auto* cff = ValueAs<TPDFStream>(descriptor, "FontFile3");
    if (!type1 && !trueType && !cff)
        return false;
    const std::size_t limit = FContext->Limits().DecodedStreamLimit;
    // Only one stream is tried, in the order FontFile3, FontFile2, FontFile. A program that loads
    // but has no glyphs is discarded as if it were absent.
    if (cff) {
        auto decoder = std::make_unique<TPDFType1Decoder>();
        if (decoder->LoadCFFStream(const_cast<TPDFStream*>(cff)) == 1 && decoder->GlyphCount() > 0) {
            data.Rasterizer = std::move(decoder);
            data.RasterizerKind = TPDFRasterizerKind::EmbeddedCFF;
        }
    } else if (trueType) {
        std::unique_ptr<TPDFFontRasterizer> rasterizer = CreateFontProgramRasterizer(trueType->GetDecodedData(limit));
        if (HasGlyphs(rasterizer.get())) {
            // FontFile2 can hold a CFF-flavoured program, so the kind follows the rasterizer that
            // came back.
            const bool isCFF = dynamic_cast<TPDFType1Decoder*>(rasterizer.get()) != nullptr;
            data.Rasterizer = std::move(rasterizer);
            data.RasterizerKind = isCFF ? TPDFRasterizerKind::EmbeddedCFF : TPDFRasterizerKind::EmbeddedTrueType;
        }
    } else if (!cid) {
        auto decoder = std::make_unique<TPDFType1Decoder>();
        if (decoder->LoadType1Stream(const_cast<TPDFStream*>(type1)) == 1 && decoder->ParseType1Header() == 1) {
            bool glyphs = false;
            // With deferred glyph programs, the decoder's deferred read decides whether there are
            // glyphs. Otherwise the private part is parsed now and the glyphs are counted.
            if (DeferGlyphPrograms) {
                glyphs = decoder->DeferType1Private();
            } else {
                decoder->ParseType1Private();
                glyphs = decoder->GlyphCount() > 0;
            }
            if (glyphs) {
                data.Rasterizer = std::move(decoder);
                data.RasterizerKind = TPDFRasterizerKind::EmbeddedType1;
            }
        }
    }
    if (!data.Rasterizer)
        Warn(data, "The font program of " + data.BaseFont + " cannot be read; an installed font stands in");
    return data.Rasterizer != nullptr;
}

void TPDFFontCollection::LoadSubstitute(TPDFFontCollectionData& data, std::string_view name, bool warn)
{
    // There are at most two tries: the face chosen by name, then Arial in the same style and
    // character set. The second try's rasterizer is kept even when it has no glyphs.
    TPDFSystemFont face = ChooseSubstituteFont(name, data.Flags);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto trueType = std::make_unique<TPDFTrueTypeRasterizer2>(FSource);
        trueType->GetFont() = face;
        trueType->LoadSystemFontData();
        std::unique_ptr<TPDFFontRasterizer> rasterizer;
        // An installed font with CFF outlines is drawn by the CFF decoder from the same data.
        if (trueType->IsCFFFlavoured()) {
            auto decoder = std::make_unique<TPDFType1Decoder>();
            decoder->LoadCFF(trueType->SystemFontData());
            rasterizer = std::move(decoder);
        } else {
            rasterizer = std::move(trueType);
        }
        if (HasGlyphs(rasterizer.get()) || attempt == 1) {
            data.Rasterizer = std::move(rasterizer);
            break;
        }
        // Falling back to Arial is always reported.
        warn = true;
        face = TPDFSystemFont{"Arial", face.Bold, face.Italic, face.CharSet};
    }
    // A kind the caller already set, such as StandardFont, is kept.
    if (data.RasterizerKind == TPDFRasterizerKind::None)
        data.RasterizerKind = TPDFRasterizerKind::Substitute;
    if (IsJapaneseGothic(name) && face.CharSet != SHIFTJIS_CHARSET)
        warn = true; // no installed font covers Japanese
    if (warn)
        Warn(data, "The font " + std::string(name) + " is drawn with the installed font " + face.Face);
}

void TPDFFontCollection::LoadStandardFont(TPDFFontCollectionData& data, int standard, const std::string& encodingName)
{
    // One of the 14 standard fonts: its own metrics, drawn by an installed stand-in.
    const TStandardFontRecord* record = StandardFontRecord(standard);
    data.StandardFont = standard;
    // Ascent and Descent come from the standard record and replace any values the record held.
    data.Ascent = record->Ascent;
    data.Descent = record->Descent;
    if (LoadRasterizers) {
        // ZapfDingbats is drawn by its own built-in rasterizer instead of an installed face.
        if (standard == STANDARD_FONT_ZAPFDINGBATS) {
            data.BaseFont = "DBNDingbats";
            data.Rasterizer = CreateDingbatsRasterizer();
            data.RasterizerKind = TPDFRasterizerKind::Dingbats;
        } else {
            data.BaseFont = record->Substitute;
            data.RasterizerKind = TPDFRasterizerKind::StandardFont;
            LoadSubstitute(data, data.BaseFont, false);
        }
    }
    // Symbol and ZapfDingbats without an encoding use their own.
    if (encodingName.empty() && standard >= STANDARD_FONT_SYMBOL)
        BuildSymbolicGlyphNames(standard, data.GlyphNames);
}

void TPDFFontCollection::LoadSimple(TPDFFontCollectionData& data, const TPDFDictionary& dict)
{
    const TPDFDictionary* descriptor = ValueAs<TPDFDictionary>(&dict, "FontDescriptor");
    // MissingWidth, or the standard missing width, fills every code first; /Widths later overrides
    // the codes in its range.
    double missing = MissingStandardWidth;
    if (!ReadNumber(Value(descriptor, "MissingWidth"), missing))
        missing = MissingStandardWidth;
    data.Widths.fill(missing);
    const std::string base = NameValue(&dict, "BaseFont");
    if (!base.empty())
        data.BaseFont = base;

    // The encoding: a base encoding and the differences laid over it.
    int encoding = ENCODING_STANDARD;
    std::string encodingName;
    const TPDFArray* differences = nullptr;
    // A name is a base encoding alone. A dictionary adds /Differences over its /BaseEncoding; when
    // that is absent, EncodingNumber falls back to StandardEncoding.
    const TPDFObject* encodingObject = Value(&dict, "Encoding");
    if (const auto* name = PDFCast<TPDFName>(encodingObject)) {
        encodingName = name->GetValue();
        encoding = EncodingNumber(encodingName);
    } else if (const auto* encodingDict = PDFCast<TPDFDictionary>(encodingObject)) {
        encodingName = NameValue(encodingDict, "BaseEncoding");
        encoding = EncodingNumber(encodingName);
        differences = ValueAs<TPDFArray>(encodingDict, "Differences");
    }
    BuildEncodingGlyphNames(encoding, data.GlyphNames);

    bool symbolicTrueType = false;
    if (data.Subtype == "Type3") {
        data.Type3 = true;
        data.Type3Dictionary = &dict;
        // Only a six-entry matrix is read. An entry that is not a number keeps the default at its
        // place, and any other matrix leaves the record's own. Type 3 fonts never get a rasterizer
        // here.
        if (const auto* matrix = ValueAs<TPDFArray>(&dict, "FontMatrix"); matrix && matrix->Count() == 6) {
            double v[6] = {0.001, 0, 0, 0.001, 0, 0};
            for (int i = 0; i < 6; ++i)
                ReadNumber(matrix->GetItem(i), v[i]);
            data.FontMatrix = TPDFMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        }
    } else if (descriptor) {
        ReadDescriptor(data, descriptor);
        if (LoadEmbedded(data, descriptor, false)) {
            auto* decoder = dynamic_cast<TPDFType1Decoder*>(data.Rasterizer.get());
            // The program's built-in encoding replaces the names when the font names no encoding
            // or has flag 4 set; the differences are laid over it later.
            if (decoder && (encodingName.empty() || (data.Flags & 4)))
                decoder->GetBuiltinEncoding(data.GlyphNames);
            if (data.RasterizerKind == TPDFRasterizerKind::EmbeddedTrueType) {
                // For embedded TrueType the flags decide whether the program counts as symbolic,
                // and that decides how the names are handled below.
                data.Rasterizer->SetSymbolic(data.Flags);
                symbolicTrueType = data.Rasterizer->Symbolic();
            }
        } else if (const int standard = StandardFontOfAlias(data.BaseFont); standard > 0) {
            // A standard font that comes without its program is drawn and
            // measured by its name, as it is without a descriptor; groff
            // gives every such font the flags of a sans-serif face. The
            // descriptor's own metrics stand.
            LoadStandardFont(data, standard, encodingName);
            ReadDescriptor(data, descriptor);
        } else if (LoadRasterizers) {
            // A program that exists but could not be read makes the substitution warn.
            const bool failed = ValueAs<TPDFStream>(descriptor, "FontFile") ||
                                ValueAs<TPDFStream>(descriptor, "FontFile2") ||
                                ValueAs<TPDFStream>(descriptor, "FontFile3");
            LoadSubstitute(data, data.BaseFont, failed);
            auto* trueType = dynamic_cast<TPDFTrueTypeRasterizer2*>(data.Rasterizer.get());
            // Only when no program was present at all does the installed font supply the flags'
            // symbolic choice and widths looked up by glyph name.
            if (trueType && !failed) {
                trueType->SetSymbolic(data.Flags);
                symbolicTrueType = trueType->Symbolic();
                trueType->SetWidthsFromFont(data.GlyphNames, data.Widths);
            }
        }
    } else if (const int standard = StandardFontOfAlias(data.BaseFont); standard > 0) {
        LoadStandardFont(data, standard, encodingName);
    }
    // This is the last resort for any font that the branches above left without a rasterizer.
    if (!data.Rasterizer && LoadRasterizers && !data.Type3)
        LoadSubstitute(data, data.BaseFont, false);

    // The names the text comes from: a symbolic TrueType font draws codes
    // through its own cmap, so its differences only name the text.
    TGlyphNames textNames = data.GlyphNames;
    // In a symbolic TrueType font the drawing keys become CID: and the code, so glyphs are looked
    // up by code, while textNames keeps the encoding plus the differences for the text.
    if (symbolicTrueType) {
        BuildEncodingGlyphNames(encoding, textNames);
        ApplyDifferences(textNames, differences);
        for (int code = 0; code < 256; ++code)
            data.GlyphNames[std::size_t(code)] = "CID:" + std::to_string(code);
    } else {
        ApplyDifferences(data.GlyphNames, differences);
        textNames = data.GlyphNames;
    }
    // Symbol and ZapfDingbats with neither an encoding nor differences take their widths by code
    // from 32 up; otherwise a standard font's widths are looked up by glyph name.
    if (data.StandardFont >= STANDARD_FONT_SYMBOL && encodingName.empty() && !differences) {
        // Symbol and ZapfDingbats in their own encodings: their widths by code.
        const std::vector<int32_t> own = GetSymbolicFontWidths(data.StandardFont);
        for (std::size_t i = 0; i < own.size() && 32 + i < 256; ++i)
            data.Widths[32 + i] = own[i];
    } else if (data.StandardFont > 0) {
        GetStandardFontWidths(data.StandardFont, data.GlyphNames, data.Widths);
    }

    double first = 0, last = 0;
    const auto* widths = ValueAs<TPDFArray>(&dict, "Widths");
    // /Widths is read only with numeric FirstChar and LastChar below 1e9 in size. LastChar is
    // capped at 255, codes outside 0 to 255 are skipped, and an unreadable entry gives width 0.
    // Example: FirstChar 250 and LastChar 260 with 11 widths set only codes 250 to 255.
    if (widths && ReadNumber(Value(&dict, "FirstChar"), first) && ReadNumber(Value(&dict, "LastChar"), last) &&
        std::fabs(first) < 1e9 && std::fabs(last) < 1e9) {
        data.FirstChar = int(first);
        data.LastChar = std::min(int(last), 255);
        for (int i = 0; i < widths->Count() && data.FirstChar + i <= data.LastChar; ++i) {
            const int code = data.FirstChar + i;
            double width = 0;
            if (!ReadNumber(widths->GetItem(i), width))
                width = 0;
            if (code >= 0 && code <= 255)
                data.Widths[std::size_t(code)] = width;
        }
    }

    // Texts come from textNames, so a symbolic TrueType font's CID: keys never become text.
    GlyphNamesToAnsiText(textNames, data.AnsiTexts);
    GlyphNamesToUnicode(textNames, data.UnicodeTexts);
    // Names outside the Latin set (Greek, Cyrillic, ...) through the Adobe Glyph List.
    for (std::size_t code = 0; code < 256; ++code)
        if (data.UnicodeTexts[code].empty() && !textNames[code].empty())
            if (const char16_t unit = GlyphNameToUnicode(textNames[code]))
                data.UnicodeTexts[code] = std::u16string(1, unit);
    // Whether the names that the differences give have any text, before ToUnicode maps some codes.
    TGlyphNames named;
    // Only the names from the differences, with no base encoding under them, so namedCodes looks
    // only at the codes the font renames.
    ApplyDifferences(named, differences);
    bool namedCodes = false, namesHaveText = false;
    for (std::size_t code = 0; code < 256; ++code)
        if (!named[code].empty() && named[code] != ".notdef") {
            namedCodes = true;
            namesHaveText = namesHaveText || !data.UnicodeTexts[code].empty();
        }
    // The Ansi texts are rebuilt on a copy and stored once the whole map has been read; a single
    // unit below 0x100 becomes the code's Ansi text.
    TAnsiTexts working = data.AnsiTexts;
    if (const auto* toUnicode = ValueAs<TPDFStream>(&dict, "ToUnicode")) {
        data.ToUnicode = std::make_unique<TPDFEmbeddedCMap>();
        data.ToUnicode->Parse(toUnicode->GetDecodedData(FContext->Limits().DecodedStreamLimit));
        for (uint32_t code = 0; code < 256; ++code) {
            std::u16string text = data.ToUnicode->CodeToUnicode(code);
            if (text.empty())
                continue;
            if (text.size() == 1 && text[0] < 0x100)
                working[code] = std::string(1, char(text[0]));
            data.UnicodeTexts[code] = std::move(text);
        }
        data.AnsiTexts = working;
    }
    // Glyph names that give no text at all: the codes stand for themselves.
    if (std::all_of(data.UnicodeTexts.begin(), data.UnicodeTexts.end(),
                    [](const std::u16string& text) { return text.empty(); })) {
        // Example: when no name gives any text, code 65 gets U+0041. The Ansi texts are left as
        // they were.
        for (int code = 0; code < 256; ++code)
            data.UnicodeTexts[std::size_t(code)] = std::u16string(1, char16_t(code));
        return;
    }
    // The same for the codes that the differences name, when none of those
    // names gives text and ToUnicode maps them not: pdfTeX names the glyphs
    // of its bitmap fonts after their codes ("a97"), Ghostscript its
    // converted bitmap fonts by two letters ("B0"), over a base encoding.
    if (namedCodes && !namesHaveText)
        for (std::size_t code = 0; code < 256; ++code)
            if (!named[code].empty() && named[code] != ".notdef" && data.UnicodeTexts[code].empty())
                data.UnicodeTexts[code] = std::u16string(1, char16_t(code));
}

void TPDFFontCollection::ReadCIDWidths(TPDFFontCollectionData& data, const TPDFDictionary& dict)
{
    // DW is 1000 when it is absent or unreadable.
    double value = 1000;
    if (ReadNumber(Value(&dict, "DW"), value))
        data.DefaultCIDWidth = value;
    const auto* w = ValueAs<TPDFArray>(&dict, "W");
    // Set when a range had no room left: only then is the array cut.
    bool cut = false;
    // Ranges that are negative, reversed or wider than 32 bits are dropped. A range that continues
    // the previous one with the same width joins it, even after the cap has been reached.
    auto add = [&](double first, double last, double width) {
        if (first < 0 || last < first || last > 4294967295.0)
            return;
        // Neighbours of one width make one range.
        if (!data.CIDWidths.empty()) {
            TPDFCIDWidthRange& previous = data.CIDWidths.back();
            if (previous.Width == width && uint64_t(previous.Last) + 1 == uint64_t(first)) {
                previous.Last = uint32_t(last);
                return;
            }
        }
        if (data.CIDWidths.size() >= MaxCIDWidthRanges) {
            cut = true;
            return;
        }
        data.CIDWidths.push_back({uint32_t(first), uint32_t(last), width});
    };
    // /W mixes two forms: a first CID followed by an array of widths for consecutive CIDs, or
    // first CID, last CID and one width. Example: 10 [500 600] 20 25 700 gives 10 at 500, 11 at
    // 600 and 20 to 25 at 700. Anything unreadable ends the reading.
    for (int i = 0; w && i < w->Count() && !cut;) {
        double first = 0;
        if (!ReadNumber(w->GetItem(i), first) || first < 0)
            break;
        if (const auto* list = PDFCast<TPDFArray>(PDFDereference(w->GetItem(i + 1)))) {
            double cid = first;
            for (int k = 0; k < list->Count() && !cut; ++k, ++cid) {
                double width = 0;
                if (ReadNumber(list->GetItem(k), width))
                    add(cid, cid, width);
            }
            i += 2;
            continue;
        }
        double last = 0, width = 0;
        if (!ReadNumber(w->GetItem(i + 1), last) || !ReadNumber(w->GetItem(i + 2), width))
            break;
        add(first, last, width);
        i += 3;
    }
    if (cut)
        Warn(data, "The /W array of " + data.BaseFont + " is cut at " + std::to_string(MaxCIDWidthRanges) + " ranges");
    // Sorted and disjoint, so a lookup by halves finds the one range of a CID:
    // where ranges overlap, the one starting first keeps the overlap.
    std::stable_sort(data.CIDWidths.begin(), data.CIDWidths.end(),
                     [](const TPDFCIDWidthRange& a, const TPDFCIDWidthRange& b) { return a.First < b.First; });
    // Example: [5,20] at 500 and [10,30] at 600 become [5,20] and [21,30]; a range lying wholly
    // inside an earlier one is dropped.
    std::vector<TPDFCIDWidthRange> disjoint;
    for (TPDFCIDWidthRange range : data.CIDWidths) {
        if (!disjoint.empty() && range.First <= disjoint.back().Last) {
            if (range.Last <= disjoint.back().Last)
                continue;
            range.First = disjoint.back().Last + 1;
        }
        if (!disjoint.empty() && disjoint.back().Width == range.Width && disjoint.back().Last + 1 == range.First)
            disjoint.back().Last = range.Last;
        else
            disjoint.push_back(range);
    }
    data.CIDWidths = std::move(disjoint);
}

std::vector<TPDFCIDWidthRange> TPDFFontCollection::ReadPackedCIDWidths(std::string_view table)
{
    std::vector<TPDFCIDWidthRange> ranges;
    bool seen[256] = {};
    // Each block is a high byte followed by 256 big-endian widths. A trailing partial block is
    // ignored, a repeated high byte keeps its first block, and width 0 means no entry. Example:
    // high byte 0x01 with a width at low byte 0x20 gives CID 288.
    for (std::size_t at = 0; at + PackedWidthBlockSize <= table.size(); at += PackedWidthBlockSize) {
        const auto high = uint8_t(table[at]);
        if (seen[high])
            continue;
        seen[high] = true;
        for (uint32_t low = 0; low < 256; ++low) {
            const std::size_t p = at + 1 + 2 * low;
            const uint32_t width = uint32_t(uint8_t(table[p])) << 8 | uint8_t(table[p + 1]);
            if (width != 0)
                ranges.push_back({high * 256 + low, high * 256 + low, double(width)});
        }
    }
    // Blocks may come in any order; neighbours of one width make one range.
    std::sort(ranges.begin(), ranges.end(),
              [](const TPDFCIDWidthRange& a, const TPDFCIDWidthRange& b) { return a.First < b.First; });
    std::vector<TPDFCIDWidthRange> joined;
    for (const TPDFCIDWidthRange& range : ranges) {
        if (!joined.empty() && joined.back().Width == range.Width && joined.back().Last + 1 == range.First)
            joined.back().Last = range.Last;
        else
            joined.push_back(range);
    }
    return joined;
}

void TPDFFontCollection::LoadCIDFont(TPDFFontCollectionData& data, const TPDFDictionary& dict)
{
    const std::string base = NameValue(&dict, "BaseFont");
    if (!base.empty())
        data.BaseFont = base;
    const TPDFDictionary* descriptor = ValueAs<TPDFDictionary>(&dict, "FontDescriptor");
    ReadDescriptor(data, descriptor);
    if (const auto* info = ValueAs<TPDFDictionary>(&dict, "CIDSystemInfo")) {
        const auto* registry = ValueAs<TPDFString>(info, "Registry");
        const auto* ordering = ValueAs<TPDFString>(info, "Ordering");
        double supplement = 0;
        ReadNumber(Value(info, "Supplement"), supplement);
        // Registry, ordering and supplement are joined with hyphens; the supplement is clamped
        // before it becomes an integer.
        if (registry && ordering)
            data.CharacterCollection = registry->GetValue() + "-" + ordering->GetValue() + "-" +
                                       std::to_string(int64_t(std::clamp(supplement, -1e9, 1e9)));
    }
    ReadCIDWidths(data, dict);
    // The Japanese standard font drawn by its stand-in: the stand-in's
    // widths for what /W leaves out.
    const bool programmed = ValueAs<TPDFStream>(descriptor, "FontFile") ||
                            ValueAs<TPDFStream>(descriptor, "FontFile2") ||
                            ValueAs<TPDFStream>(descriptor, "FontFile3");
    if (data.Subtype == "CIDFontType0" && IsJapaneseGothic(data.BaseFont) && !programmed)
        data.PackedCIDWidths = &JapaneseGothicCIDWidths();
    // Only CIDFontType2 reads a CIDToGIDMap, and only a stream, decoded up to two bytes for every
    // two-byte CID. A name leaves the map empty, so CIDs are used as glyph indexes.
    if (data.Subtype == "CIDFontType2")
        if (const auto* map = ValueAs<TPDFStream>(&dict, "CIDToGIDMap"))
            data.CIDToGIDMap = map->GetDecodedData(MaxCIDToGIDMapSize);
    // The per-code table takes DW; the real width of a CID comes from CIDWidth.
    data.Widths.fill(data.DefaultCIDWidth);
    GlyphNamesToAnsiText(data.GlyphNames, data.AnsiTexts);
    GlyphNamesToUnicode(data.GlyphNames, data.UnicodeTexts);

    const bool embedded = descriptor && LoadEmbedded(data, descriptor, true);
    if (!embedded && LoadRasterizers) {
        const bool failed =
            ValueAs<TPDFStream>(descriptor, "FontFile2") || ValueAs<TPDFStream>(descriptor, "FontFile3");
        LoadSubstitute(data, data.BaseFont, failed);
    }
}

std::vector<uint32_t> TPDFFontCollection::SplitCharCodes(std::string_view bytes) const
{
    return SplitCharCodes(FSelected, bytes);
}

std::vector<uint32_t> TPDFFontCollection::SplitCharCodes(const TPDFFontCollectionData* data, std::string_view bytes)
{
    std::vector<uint32_t> codes;
    // With no font, a simple font, or a composite whose codes are one byte, every byte is a code.
    if (!data || !data->Composite || data->SingleByteCodes) {
        for (const char byte : bytes)
            codes.push_back(uint8_t(byte));
        return codes;
    }
    if (data->EncodingCMap)
        return data->EncodingCMap->SplitCodes(bytes);
    // A CMap known by its name and character collection splits the codes itself.
    if (CMapSplitCodes(data->EncodingCMapName, data->CharacterCollection, bytes, codes))
        return codes;
    // A CMap this library does not know: the ToUnicode map's code space
    // tells the code lengths, else codes are two bytes.
    if (data->ToUnicode && !data->ToUnicode->CodespaceRanges().empty())
        return data->ToUnicode->SplitCodes(bytes);
    codes.clear();
    // Codes are two bytes, big-endian, and an odd last byte is dropped. Example: 0x30 0x42 0x41
    // gives the single code 0x3042.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        codes.push_back(uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]));
    return codes;
}

std::u16string TPDFFontCollection::CodeToUnicode(uint32_t code) const
{
    return CodeToUnicode(FSelected, code);
}

std::u16string TPDFFontCollection::CodeToUnicode(const TPDFFontCollectionData* data, uint32_t code)
{
    if (!data)
        return {};
    // A simple font reads its table, and codes above 255 give no text.
    if (!data->Composite)
        return code < 256 ? data->UnicodeTexts[code] : std::u16string();
    // A ToUnicode map with no Unicode entries is passed over in favour of the character
    // collection.
    if (data->ToUnicode && data->ToUnicode->HasUnicode())
        return data->ToUnicode->CodeToUnicode(code);
    if (!data->CharacterCollection.empty())
        return CMapCodeToUnicode(data->EncodingCMapName, data->CharacterCollection, code);
    return {};
}

TPDFSystemFont TPDFFontCollection::ChooseSubstituteFont(std::string_view baseName, int flags) const
{
    // The Japanese standard font: the Gothic face that the system has for
    // Japanese, in the style that follows the name.
    if (IsJapaneseGothic(baseName)) {
        TInstalledFontSource& source = FSource ? *FSource : DefaultInstalledFontSource();
        std::string family = source.LanguageFamily("sans-serif", "ja");
        if (!family.empty()) {
            const std::string_view style = baseName.substr(JapaneseGothicName.size());
            TPDFSystemFont font{std::move(family), false, false, SHIFTJIS_CHARSET};
            // The style is read from what follows the name: ,BoldItalic passes both the bold test
            // and the italic test.
            font.Bold = style.substr(0, 5) == ",Bold";
            font.Italic = style.substr(0, 7) == ",Italic" || style.substr(0, 11) == ",BoldItalic";
            return font;
        }
    }
    std::string name(baseName);
    // A trailing MT is cut, an MT- is removed, a six-capital prefix with + is stripped, and
    // anything from a remaining + on goes. Example: ABCDEF+ArialMT gives Arial.
    if (EndsWith(name, "MT"))
        name.resize(name.size() - 2);
    if (const std::size_t at = name.find("MT-"); at != std::string::npos)
        name.erase(at, 3);
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        name.erase(0, 7);
    if (const std::size_t at = name.find('+'); at != std::string::npos)
        name.resize(at);
    // A standard font's name or alias tells its stand-in, whatever the flags
    // say. It is looked up before the style is rewritten as well: Times-Bold
    // has no "Times,Bold" among its aliases.
    int standard = StandardFontOfAlias(name);
    // Hyphenated styles become comma styles, the longer suffixes first so that -BoldItalic is not
    // split by -Bold. Example: Foo-BoldOblique gives Foo,BoldItalic.
    ReplaceAll(name, "-BoldItalic", ",BoldItalic");
    ReplaceAll(name, "-BoldOblique", ",BoldItalic");
    ReplaceAll(name, "-Bold", ",Bold");
    ReplaceAll(name, "-Italic", ",Italic");
    ReplaceAll(name, "-Oblique", ",Italic");
    ReplaceAll(name, ",Bold,Bold", ",Bold");
    if (standard == 0)
        standard = StandardFontOfAlias(name);
    if (standard > 0)
        name = StandardFontRecord(standard)->Substitute;

    TPDFSystemFont font;
    // Only one suffix is peeled, because ,BoldItalic ends in neither ,Bold nor ,Italic.
    if (EndsWith(name, ",Bold")) {
        font.Bold = true;
        name.resize(name.size() - 5);
    }
    if (EndsWith(name, ",Italic")) {
        font.Italic = true;
        name.resize(name.size() - 7);
    }
    if (EndsWith(name, ",BoldItalic")) {
        font.Bold = font.Italic = true;
        name.resize(name.size() - 11);
    }
    // The flags add style only where no standard font fixed the face.
    if (standard == 0 && (flags & 0x40000)) // ForceBold
        font.Bold = true;
    if (standard == 0 && (flags & 64)) // Italic
        font.Italic = true;

    for (const std::string& family : GetInstalledFontFamilies(DEFAULT_CHARSET)) {
        // A family matches the name as written or with its blanks removed, so Times New Roman
        // matches TimesNewRoman; a family followed by Italic matches as its italic.
        if (family == name || WithoutBlanks(family) == name) {
            font.Face = family;
            return font;
        }
        if (family + "Italic" == name) {
            font.Face = family;
            font.Italic = true;
            return font;
        }
    }
    // The stand-ins of the standard fonts, as their families are written.
    if (name == "CourierNew" || name == "TimesNewRoman" || name == "Arial" || name == "Symbol") {
        font.Face = name == "CourierNew" ? "Courier New" : name == "TimesNewRoman" ? "Times New Roman" : name;
        return font;
    }
    // No such family: a serif, a monospaced or a sans-serif face by the descriptor's flags.
    font.Face = (flags & 2) ? "Times New Roman" : (flags & 1) ? "Courier New" : "Arial";
    return font;
}

} // namespace pw::pdf
