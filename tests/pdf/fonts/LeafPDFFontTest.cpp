/*
 * Checks TPDFFont for the standard fonts. CreateStandardFont builds the font dictionary in a
 * store, makes it indirect through the store's IdentityLookup, and fills the character range,
 * widths and metrics from the constant tables. AddStandardFont does the same inside a real
 * document and records the font there. TNewDocumentStore imitates a new document's object
 * numbering so that references can be compared as text, and WidthOf reads a width by character
 * code instead of by array index.
 */
#include "pdf/fonts/LeafPDFFont.h"

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/fonts/LeafPDFFontConst.h"

#include <gtest/gtest.h>

using namespace pw::pdf;

namespace {

// Stands in for a new document: numbers each object made indirect from 5 on,
// as objects 1 to 4 of a new document are taken.
struct TNewDocumentStore {
    TNewDocumentStore()
    {
        // The store calls IdentityLookup to make an object indirect; this one hands out numbers in
        // order, marks the object and keeps it, so tests can count and compare what became
        // indirect.
        Store.IdentityLookup = [this](TPDFObject* object, int32_t& number, int32_t& generation) {
            number = NextNumber++;
            generation = 0;
            object->SetIndirect(number, generation);
            Indirect.push_back(object);
            return true;
        };
    }
    TPDFStructure Store;
    // Starting at 5 makes the first font in a store 5 0 R and the second 6 0 R.
    int32_t NextNumber = 5;
    std::vector<TPDFObject*> Indirect;
};

int WidthOf(const TPDFFont& font, int code)
{
    // Widths start at FirstChar, so with FirstChar 24 code 65 is at index 41; at() throws for a
    // code outside the range.
    return font.Widths().at(std::size_t(code - font.FirstChar()));
}

TEST(StandardFont, HelveticaWrittenIntoTheDocument)
{
    TNewDocumentStore document;
    TPDFFont font(document.Store, "LeafPDFF1");
    EXPECT_EQ(font.Kind(), TPDFFont::KindNone);
    font.CreateStandardFont("Helvetica", 5);
    EXPECT_EQ(font.Kind(), TPDFFont::KindStandard);
    // Only the dictionary becomes indirect, and its written text has no range or Widths keys:
    // those stay on the font object.
    ASSERT_EQ(document.Indirect.size(), 1u);
    EXPECT_EQ(document.Indirect[0], font.Dictionary());
    ASSERT_TRUE(font.Reference());
    EXPECT_EQ(font.Reference()->WriteText(), "5 0 R");
    EXPECT_EQ(font.Dictionary()->WriteText(),
              "<<\n/Type /Font\n/Subtype /Type1\n/BaseFont /Helvetica\n/Encoding /WinAnsiEncoding\n>>\n");
    // Under WinAnsi the range is 24 to 255, giving 255 - 24 + 1 = 232 widths.
    EXPECT_EQ(font.FirstChar(), 24);
    EXPECT_EQ(font.LastChar(), 255);
    ASSERT_EQ(font.Widths().size(), 232u);
    EXPECT_EQ(WidthOf(font, 32), 278);
    EXPECT_EQ(WidthOf(font, 160), 278);
    EXPECT_EQ(WidthOf(font, 65), 667);
    // 127 (a repeated bullet), 173 (a repeated hyphen) and 24 (.notdef) are all 0 in this array,
    // not MissingStandardWidth.
    EXPECT_EQ(WidthOf(font, 127), 0);
    EXPECT_EQ(WidthOf(font, 173), 0);
    EXPECT_EQ(WidthOf(font, 24), 0);
    EXPECT_EQ(font.Ascent(), 718);
    EXPECT_EQ(font.Descent(), -207);

    // Once the dictionary exists, renaming also adds a /Name entry to it.
    font.SetResourceName("F7");
    EXPECT_EQ(font.ResourceName(), "F7");
    EXPECT_EQ(font.Dictionary()->WriteText(), "<<\n/Type /Font\n/Subtype /Type1\n/BaseFont /Helvetica\n"
                                              "/Encoding /WinAnsiEncoding\n/Name /F7\n>>\n");
}

TEST(StandardFont, SymbolicFontsAndMetrics)
{
    TNewDocumentStore document;
    TPDFFont symbol(document.Store, "S");
    symbol.CreateStandardFont("Symbol", STANDARD_FONT_SYMBOL);
    // The symbolic font gets no /Encoding key, and its range of 32 to 254 holds 223 widths.
    EXPECT_EQ(symbol.Dictionary()->GetValue("Encoding"), nullptr);
    EXPECT_EQ(symbol.FirstChar(), 32);
    EXPECT_EQ(symbol.LastChar(), 254);
    ASSERT_EQ(symbol.Widths().size(), 223u);
    EXPECT_EQ(WidthOf(symbol, 32), 250);
    EXPECT_EQ(WidthOf(symbol, 240), 790); // the Apple logo at its own code

    TPDFFont dingbats(document.Store, "D");
    dingbats.CreateStandardFont("ZapfDingbats", STANDARD_FONT_ZAPFDINGBATS);
    EXPECT_EQ(WidthOf(dingbats, 33), 974);
    // This is the second object made indirect in this store, so it gets number 6.
    EXPECT_EQ(dingbats.Reference()->WriteText(), "6 0 R");

    TPDFFont courier(document.Store, "C");
    courier.CreateStandardFont("Courier", 1);
    EXPECT_EQ(courier.Ascent(), 629);
    EXPECT_EQ(courier.Descent(), -157);
    EXPECT_EQ(courier.BBoxLeft(), -28);
    EXPECT_EQ(courier.BBoxTop(), 805);
    EXPECT_EQ(courier.BBoxRight(), 628);
    EXPECT_EQ(courier.BBoxBottom(), -250);
    EXPECT_EQ(WidthOf(courier, 65), 600);
}

TEST(StandardFont, WithoutADocumentOrANumber)
{
    TPDFStructure store; // no identity lookup: the reference is 0 0 R
    TPDFFont font(store, "F");
    font.CreateStandardFont("Times-Roman", 9);
    EXPECT_EQ(font.Reference()->WriteText(), "0 0 R");
    EXPECT_EQ(WidthOf(font, 198), 889);

    TPDFFont wrong(store, "W");
    // A number outside the standard set throws TPDFFontError and leaves the font with no kind and
    // no dictionary.
    EXPECT_THROW(wrong.CreateStandardFont("Nothing", 15), TPDFFontError);
    EXPECT_THROW(wrong.CreateStandardFont("Nothing", 0), TPDFFontError);
    EXPECT_EQ(wrong.Kind(), TPDFFont::KindNone);
    EXPECT_EQ(wrong.Dictionary(), nullptr);
    wrong.SetResourceName("X"); // no dictionary yet: only the name changes
    EXPECT_EQ(wrong.ResourceName(), "X");
}

TEST(StandardFont, WidthsUnderEachEncoding)
{
    // The returned vector starts at code 24, so code c is at c - 24; an empty vector means no
    // widths are built for that pair.
    const std::vector<int32_t> mac = BuildStandardFontWidths(ENCODING_MACROMAN, 5);
    ASSERT_EQ(mac.size(), 232u);
    EXPECT_EQ(mac[202 - 24], 278);
    EXPECT_EQ(mac[128 - 24], 667); // Adieresis
    const std::vector<int32_t> standard = BuildStandardFontWidths(ENCODING_STANDARD, 9);
    EXPECT_EQ(standard[225 - 24], 889); // AE
    EXPECT_EQ(standard[160 - 24], 0);
    EXPECT_TRUE(BuildStandardFontWidths(ENCODING_WINANSI, 13).empty());
    EXPECT_TRUE(BuildStandardFontWidths(ENCODING_MACEXPERT, 5).empty());
    EXPECT_TRUE(GetSymbolicFontWidths(5).empty());
}

} // namespace

TEST(StandardFont, AddedToADocumentAsItsNextObject)
{
    TPDFDocument document;
    document.NewDocument();
    // The index here differs from the record numbers: 4 gives Helvetica, which is record 5, and 14
    // throws below even though record 14 exists.
    TPDFFont* font = AddStandardFont(document, 4);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->BaseFontName(), "Helvetica");
    EXPECT_EQ(font->ResourceName().substr(0, 8), "LeafPDFF");
    // NewDocument has already used the lower numbers, so the font becomes object 6; the failed add
    // leaves the font count at 1.
    EXPECT_EQ(font->Reference()->ReferencedNumber(), 6);
    EXPECT_EQ(document.GetObject(6), font->Dictionary());
    EXPECT_EQ(document.FontCount(), 1);
    EXPECT_EQ(document.GetFont(0), font);
    EXPECT_TRUE(document.HasFont(font));
    EXPECT_EQ(document.GetFont(1), nullptr);
    EXPECT_THROW(AddStandardFont(document, 14), TPDFFontError);
    EXPECT_EQ(document.FontCount(), 1);
}
