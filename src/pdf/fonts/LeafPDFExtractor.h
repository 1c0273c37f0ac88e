#pragma once

// The plain text of a page for the book's search: a second client of the
// content-stream reader beside the renderer. It builds no graphics state and
// applies no CTM to the page's own text; it follows the text-positioning
// operators and puts blanks and line breaks where the distances between
// shown strings call for them. Forms drawn by Do are read where they stand,
// their positions carried into the page by their matrices. After the page's
// content come the appearances of its annotations that a viewer shows.
// Optional content that the renderer hides (marked-content sequences and
// XObjects whose group is off) gives no text.

#include "pdf/document/PDFContentReader.h"
#include "pdf/document/PDFMarkedContent.h"
#include "pdf/document/PDFMatrix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFContext;
class TPDFDictionary;
class TPDFFontCollection;
class TPDFObject;
class TPDFOptionalContent;
class TPDFStream;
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

    // The page (not owned) whose annotations' appearances are read after
    // its content, with the catalog's /OCProperties (none: each group's own
    // usage decides); without a page only the content is read.
    void SetPage(const TPDFDictionary* page, const TPDFDictionary* optionalContent = nullptr);

    // The text of content with option 0 (plain text) or 2 (records); any
    // other option gives the empty text.
    std::u16string ExtractText(std::string_view content, int option);

    // The clean-up applied to every extracted text: a blank alone between
    // two line breaks goes with the first of them, three line breaks in a
    // row become one (four two, and so on), U+0000 becomes a blank, and
    // blanks at both ends go.
    static std::u16string CleanUp(const std::u16string& text);

    // Forms inside forms are read at most this deep below the page, as the
    // renderer draws them.
    static constexpr int FormNestingLimit = 32;

private:
    // The values a shown string is measured by. A form starts from its
    // caller's (the graphics state's text values pass into it) and its
    // caller goes on with its own after it.
    struct TTextState {
        // The selected font; none before a Tf selects one.
        const TPDFFontCollectionData* Font = nullptr;
        // Type 3 widths are in glyph space: this turns them into thousandths of the size.
        double WidthFactor = 1;
        std::string FontName;
        std::string Color = "#000000";
        double Scale = 1;
        double FontSize = 12;
        double X = 0, Y = 0, LineX = 0, LineY = 0, PrevX = 0, PrevY = 0;
        double Leading = 0, CharSpacing = 0, WordSpacing = 0;
        uint32_t SpaceCode = 32;
        // The width of a word gap, in 1/1000 of the text size.
        double SpaceWidth = 280;
        // The font that drew the last string, which the next move's word
        // gap is measured by: its blank in text space and its spacing; a
        // negative GapBlank while nothing was drawn.
        double GapBlank = -1;
        double GapSpacing = 0;
        // The character spacing after the last string's last glyph, until the next move.
        double Trail = 0;
        // Where the last string drawn started.
        double DrawnX = 0;
        // The text line matrix as Tm sets it and Td, TD and T* move it: a
        // turned line's moves are measured along its own baseline. Framed
        // while it is the content's own, not a form's or its caller's.
        TPDFMatrix Line;
        bool Framed = true;
    };

    // A move measured in the frame of the line before it: along its
    // baseline from where its text ends, and across it, in the content's space.
    struct TBaselineMove {
        double Along = 0, Across = 0;
        // Back along the baseline to where the last string drawn started.
        double Back = 0;
        // The text size and the drawn font's word gap in that space.
        double Size = 0, Gap = 0;
    };

    void Operator(TPDFContentOperator op, TPDFOperands& operands) override;
    void InlineImage(const TPDFInlineImage& image) override;

    void Reset();
    void SetFont(const std::string& resourceName, const TPDFOperand& size);
    std::string BaseFontName(const std::string& resourceName);
    void SetColor(double r, double g, double b);
    enum class TMove { Tm, Td, TD };
    // Tests the new position against the old one for blanks and line
    // breaks; a Tm from or to a turned line comes measured along the baseline.
    void TestMove(TMove kind, double x, double y, const TBaselineMove* turned = nullptr);
    // The move to the text matrix next when it or the line before is turned
    // (rotated or skewed): text set along a curve has a Tm of its own for
    // each glyph. False where the line's frame is unknown or flat.
    bool MeasureTurnedMove(const TPDFMatrix& next, TBaselineMove& move) const;
    // Td, TD and T*: the line matrix moves by tx ty of text space.
    void MoveLine(double tx, double ty);
    void ShowString(const std::string& bytes);
    void ShowArray(const TPDFOperand& array);
    // The current font has drawn text from startX: the next move is measured by it.
    void Drew(double startX);
    // A gap's blank, none where the text already ends with a blank: one gap
    // gives at most one blank, also beside blanks the strings show.
    void AppendGap(std::u16string& text);
    // Shown text; the blanks it starts with are dropped right after a gap's blank.
    void AppendShown(std::u16string& text, const std::u16string& shown);
    void AppendRecord(double x, const std::u16string& text);
    // Do: the text of a Form XObject of the resources.
    void ReadForm(const std::string& name);
    // The text of a form drawn with the CTM; fresh: from the default text
    // state, as an annotation's appearance starts.
    void ReadForm(const TPDFStream& form, int64_t objectNumber, bool fresh);
    // The appearances of the page's annotations that show, in their order.
    void ReadAnnotations();
    // Where a string moves the text position.
    double StringAdvance(std::string_view bytes) const;
    // Whether the character spacing parts the letters of shown strings by a
    // word gap: Ghostscript writes evenly spaced letters and dot leaders so.
    bool LettersSpaced() const;
    // The text of a shown string, with a blank between its characters when
    // spaced; none before a font is selected.
    std::u16string ShownText(std::string_view bytes, bool spaced) const;
    double CodeWidth(uint32_t code) const;
    bool EndsWithLineBreak() const;
    void AppendLineBreak();
    // Inside optional content that is hidden: strings still move the text
    // position, but give no text, blank or line break.
    bool Hidden() const { return FMarked.Hidden(); }

    TPDFContext& FContext;
    const TPDFDictionary* FPageResources;
    TPDFFontCollection& FFonts;
    const TPDFDictionary* FPage = nullptr;
    std::unique_ptr<TPDFOptionalContent> FOptional;
    // The resources of the content being read (the page's or a form's) and their /Font.
    const TPDFDictionary* FResources = nullptr;
    const TPDFDictionary* FFontDict = nullptr;
    // A font's blank: the code whose text is U+0020 and its width in
    // thousandths of the font size, 0 where the font gives none.
    struct TBlank {
        uint32_t Code = 32;
        double Width = 0;
    };
    static TBlank FontBlank(const TPDFFontCollectionData& font, double widthFactor);
    // Keyed by the font's entry in the resources, as the base font names are.
    std::unordered_map<const TPDFObject*, TBlank> FBlanks;
    // Base font names by the resource entry they were read from.
    std::unordered_map<const TPDFObject*, std::string> FBaseFontNames;

    // One extraction.
    int FOption = 0;
    std::u16string FText;
    // The text's length right after the last blank a gap gave it.
    std::size_t FGapEnd = std::u16string::npos;
    bool FFull = false;
    TPDFContentReader* FReader = nullptr;
    TTextState FState;
    // The marked-content sequences of the content being read.
    TPDFMarkedContent FMarked;
    // The cm operators since the start of the content being read, with the
    // saves of q; they place the forms it draws.
    TPDFMatrix FCTM;
    std::vector<TPDFMatrix> FSaved;
    std::size_t FIgnoredSaves = 0;
    // From the content being read to the page: the records' positions.
    TPDFMatrix FPlacement;
    // Object numbers of the forms being read, outermost first (0 for a direct one).
    std::vector<int64_t> FForms;
    // Operators of the page and its forms, and content bytes worth operators, against one budget.
    uint64_t FWork = 0;
    bool FWarnedWork = false;
    // Strings shown so far.
    uint64_t FShown = 0;
    // Decoded contents of the forms read, by object number, and their bytes.
    std::unordered_map<int64_t, std::shared_ptr<const std::string>> FFormContents;
    std::size_t FFormContentBytes = 0;
};

} // namespace pw::pdf
