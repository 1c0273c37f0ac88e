#pragma once

// The plain text of a page for the book's search: a second client of the
// content-stream reader beside the renderer. It builds no graphics state and
// applies no CTM; it follows the text-positioning operators and puts blanks
// and line breaks where the distances between shown strings call for them.

#include "pdf/document/PDFContentReader.h"
#include "pdf/fonts/LeafPDFFontConst.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pw::pdf {

class TPDFContext;
class TPDFDictionary;
class TPDFFontCollection;
struct TPDFFontCollectionData;

// Layout options of ExtractText.
constexpr int ExtractPlainText = 0;
// One record per shown string: x, y, "#RRGGBB", size, "font", "text", CR LF.
constexpr int ExtractTextRecords = 2;

class TPDFExtractor : private TPDFContentClient {
public:
    // Fonts are found in resources (a page's /Resources, may be none) and
    // loaded into fonts, which the caller keeps.
    TPDFExtractor(TPDFContext& context, const TPDFDictionary* resources, TPDFFontCollection& fonts);
    ~TPDFExtractor() override;
    TPDFExtractor(const TPDFExtractor&) = delete;
    TPDFExtractor& operator=(const TPDFExtractor&) = delete;

    // The text of content with option 0 (plain text) or 2 (records); any
    // other option gives the empty text.
    std::u16string ExtractText(std::string_view content, int option);

    // The clean-up applied to every extracted text: a blank alone between
    // two line breaks goes with the first of them, three line breaks in a
    // row become one (four two, and so on), U+0000 becomes a blank, and
    // blanks at both ends go.
    static std::u16string CleanUp(const std::u16string& text);

private:
    void Operator(TPDFContentOperator op, TPDFOperands& operands) override;
    void InlineImage(const TPDFInlineImage& image) override;

    void Reset();
    void SetFont(const std::string& resourceName, const TPDFOperand& size);
    std::string BaseFontName(const std::string& resourceName);
    void SetColor(double r, double g, double b);
    enum class TMove { Tm, Td, TD };
    // Tests the new position against the old one for blanks and line breaks.
    void TestMove(TMove kind, double x, double y);
    void ShowString(const std::string& bytes);
    void ShowArray(const TPDFOperand& array);
    void AppendRecord(double x, const std::u16string& text);
    // The text of a shown string; none before a font is selected.
    std::u16string CodesToUnicodeText(std::string_view bytes) const;
    // Where a string moves the text position, with the SpaceCode byte put
    // after every byte but the last when spaced is set.
    double StringAdvance(std::string_view bytes, bool spaced) const;
    double CodeWidth(uint32_t code) const;
    bool EndsWithLineBreak() const;
    void AppendLineBreak();

    TPDFContext& FContext;
    const TPDFDictionary* FResources;
    TPDFFontCollection& FFonts;
    const TPDFDictionary* FFontDict = nullptr;
    std::unordered_map<std::string, std::string> FBaseFontNames;
    std::string FColor = "#000000";
    TGlyphNames FStandardNames;
    TAnsiTexts FStandardTexts;

    // One extraction.
    int FOption = 0;
    std::u16string FText;
    bool FFontSelected = false;
    bool FComposite = false;
    // Type 3 widths are in glyph space: this turns them into thousandths of the size.
    double FWidthFactor = 1;
    std::string FFontName;
    bool FFull = false;
    TPDFContentReader* FReader = nullptr;
    double FScale = 1;
    double FFontSize = 12;
    double FX = 0, FY = 0, FLineX = 0, FLineY = 0, FPrevX = 0, FPrevY = 0;
    double FLeading = 0, FCharSpacing = 0, FWordSpacing = 0;
    TGlyphWidths FWidths{};
    TAnsiTexts FAnsiTexts;
    int FSpaceCode = 32;
    double FSpaceWidth = 280;
};

} // namespace pw::pdf
