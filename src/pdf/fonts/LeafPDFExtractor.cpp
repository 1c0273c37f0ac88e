#include "pdf/fonts/LeafPDFExtractor.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFAnnots.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/fonts/LeafPDFFontCollection.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace pw::pdf {

namespace {

// The most text one extraction gives, in UTF-16 units; a content that would
// give more (a ToUnicode map of long texts, say) is cut there.
constexpr std::size_t MaxExtractedText = 32u << 20;
// The width that stands for "no width given" in a font's table.
constexpr double NoWidth = 750;
// The word gap of a font that has no blank of its own, or one too narrow to
// be a word space (pdfTeX writes 0 for a blank it never shows): 0.28 em, so
// that kerns inside words stay below half of it and word gaps above.
constexpr double DefaultSpaceWidth = 280;
// Narrower blanks than 0.1 em are no word spaces.
constexpr double MinSpaceWidth = 100;
// Saves (q) kept for placing forms; deeper ones and their restores are ignored.
constexpr std::size_t MaxSavedStates = 4096;
// What decoded form content is worth in operators of the budget, as the renderer counts it.
constexpr uint64_t ContentBytesPerOperator = 256;
// Decoded form contents kept for one extraction.
constexpr std::size_t MaxFormContentBytes = std::size_t(64) << 20;

std::u16string Widen(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.push_back(char16_t(uint8_t(byte)));
    return text;
}

// Appends text with the Latin ligatures U+FB00 to U+FB06 written as the
// letters they join, which is what a search for "office" or "fish" types.
// Long s and t (U+FB05) becomes "st", as its full compatibility
// decomposition (the one NFKC applies) does: no author types a long s.
void AppendLetters(std::u16string& text, const std::u16string& shown)
{
    static constexpr std::u16string_view Letters[] = {u"ff", u"fi", u"fl", u"ffi", u"ffl", u"st", u"st"};
    for (const char16_t unit : shown) {
        if (unit >= 0xFB00 && unit <= 0xFB06)
            text += Letters[unit - 0xFB00];
        else
            text += unit;
    }
}

// The number a colour component gives in #RRGGBB: 0 to 255, halves to even.
int ColorByte(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 255;
    return int(std::nearbyint(value * 255));
}

// The point that m maps to p; p itself when m has no inverse.
TPDFPoint InverseTransform(const TPDFMatrix& m, TPDFPoint p)
{
    TPDFMatrix inverse;
    return MatrixInvert(inverse, m) ? TransformPoint(inverse, p) : p;
}

// How much m enlarges lengths, on the average of its two directions.
double LengthScale(const TPDFMatrix& m)
{
    const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

} // namespace

TPDFExtractor::TPDFExtractor(TPDFContext& context, const TPDFDictionary* resources, TPDFFontCollection& fonts)
    : FContext(context), FPageResources(resources), FFonts(fonts), FOptional(std::make_unique<TPDFOptionalContent>())
{
}

void TPDFExtractor::SetPage(const TPDFDictionary* page, const TPDFDictionary* optionalContent)
{
    FPage = page;
    FOptional = std::make_unique<TPDFOptionalContent>(optionalContent);
}

TPDFExtractor::~TPDFExtractor() = default;

void TPDFExtractor::Reset()
{
    FText.clear();
    FGapEnd = std::u16string::npos;
    FFull = false;
    FState = TTextState();
    FMarked = TPDFMarkedContent();
    FCTM = TPDFMatrix();
    FSaved.clear();
    FIgnoredSaves = 0;
    FPlacement = TPDFMatrix();
    FForms.clear();
    FWork = 0;
    FWarnedWork = false;
    FShown = 0;
    FFormContents.clear();
    FFormContentBytes = 0;
}

std::u16string TPDFExtractor::ExtractText(std::string_view content, int option)
{
    if (option != ExtractPlainText && option != ExtractTextRecords)
        return {};
    Reset();
    FOption = option;
    FResources = FPageResources;
    FFontDict = FResources ? PDFCast<TPDFDictionary>(PDFDereference(FResources->GetValue("Font"))) : nullptr;
    TPDFContentReader reader(FContext, *this);
    FReader = &reader;
    reader.Run(content);
    ReadAnnotations();
    FReader = nullptr;
    std::u16string text = CleanUp(FText);
    FText.clear();
    return text;
}

void TPDFExtractor::Operator(TPDFContentOperator op, TPDFOperands& operands)
{
    // The page and its forms share one budget, so that forms drawing forms
    // many times over cannot multiply the work. A form's reader that ran out
    // has said so.
    if (++FWork > FContext.Limits().ContentOperatorLimit) {
        FReader->Stop();
        return;
    }
    // A token that cannot be handled (a damaged font, say) has no effect.
    try {
        switch (op) {
        case TPDFContentOperator::BeginText:
            FState.LineX = FState.LineY = 0;
            FState.Line = TPDFMatrix();
            FState.Framed = true;
            break;
        case TPDFContentOperator::SetFont:
            SetFont(operands[0].IsName() ? operands.Bytes(0) : std::string(), operands[1]);
            break;
        case TPDFContentOperator::SetCharSpacing:
            FState.CharSpacing = operands.Number(0) * FState.Scale;
            break;
        case TPDFContentOperator::SetWordSpacing:
            FState.WordSpacing = operands.Number(0) * FState.Scale;
            break;
        case TPDFContentOperator::SetLeading:
            FState.Leading = operands.Number(0) * FState.Scale;
            break;
        case TPDFContentOperator::SetTextMatrix: {
            const TPDFMatrix next{operands.Number(0), operands.Number(1), operands.Number(2),
                                  operands.Number(3), operands.Number(4), operands.Number(5)};
            // Measured before the scale changes: the text so far advanced by the old one.
            TBaselineMove turned;
            const bool measured = MeasureTurnedMove(next, turned);
            const TPDFOperand& a = operands[0];
            const TPDFOperand& d = operands[3];
            const bool upright =
                operands[1].IsNumber() && operands.Number(1) == 0 && operands[2].IsNumber() && operands.Number(2) == 0;
            if (upright && a.IsNumber() && d.IsNumber() && a.Number == d.Number)
                FState.Scale = a.Number;
            else if (upright && !a.IsNumber() && !d.IsNumber())
                FState.Scale = 1;
            const double x = operands.Number(4);
            const double y = operands.Number(5);
            TestMove(TMove::Tm, x, y, measured ? &turned : nullptr);
            FState.X = FState.LineX = x;
            FState.Y = FState.LineY = y;
            FState.Line = next;
            FState.Framed = MatrixIsFinite(next);
            break;
        }
        case TPDFContentOperator::MoveText:
            FState.X = FState.LineX = operands.Number(0) * FState.Scale + FState.LineX;
            FState.Y = FState.LineY = operands.Number(1) * FState.Scale + FState.LineY;
            MoveLine(operands.Number(0), operands.Number(1));
            TestMove(TMove::Td, FState.X, FState.Y);
            break;
        case TPDFContentOperator::MoveTextSetLeading:
            FState.X = FState.LineX = operands.Number(0) * FState.Scale + FState.LineX;
            FState.Leading = -operands.Number(1) * FState.Scale;
            FState.Y = FState.LineY = FState.LineY - FState.Leading;
            MoveLine(operands.Number(0), operands.Number(1));
            TestMove(TMove::TD, FState.X, FState.Y);
            break;
        case TPDFContentOperator::NextLine:
            FState.X = FState.LineX;
            FState.Y = FState.LineY = FState.Y - FState.Leading;
            MoveLine(0, -FState.Leading / FState.Scale);
            if (FOption == ExtractPlainText && !Hidden())
                AppendLineBreak();
            break;
        case TPDFContentOperator::NextLineShowSpaced:
            FState.WordSpacing = operands.Number(0) * FState.Scale;
            FState.CharSpacing = operands.Number(1) * FState.Scale;
            [[fallthrough]];
        case TPDFContentOperator::NextLineShow: {
            // T* and Tj: the string starts the next line.
            FState.X = FState.LineX;
            FState.Y = FState.LineY = FState.Y - FState.Leading;
            MoveLine(0, -FState.Leading / FState.Scale);
            if (FOption == ExtractPlainText && !Hidden() && !EndsWithLineBreak())
                AppendLineBreak();
            const TPDFOperand& string = operands[operands.Count() - 1];
            if (string.IsString())
                ShowString(string.Bytes);
            break;
        }
        case TPDFContentOperator::ShowText:
            if (operands[0].IsString())
                ShowString(operands[0].Bytes);
            break;
        case TPDFContentOperator::ShowTextArray:
            if (operands[0].IsArray())
                ShowArray(operands[0]);
            break;
        case TPDFContentOperator::SetFillRGB:
            SetColor(operands.Number(0), operands.Number(1), operands.Number(2));
            break;
        case TPDFContentOperator::SetFillGray:
            SetColor(operands.Number(0), operands.Number(0), operands.Number(0));
            break;
        case TPDFContentOperator::SaveState:
            if (FSaved.size() < MaxSavedStates)
                FSaved.push_back(FCTM);
            else
                ++FIgnoredSaves;
            break;
        case TPDFContentOperator::RestoreState:
            if (FIgnoredSaves > 0) {
                --FIgnoredSaves;
            } else if (!FSaved.empty()) {
                FCTM = FSaved.back();
                FSaved.pop_back();
            }
            break;
        case TPDFContentOperator::ConcatMatrix: {
            const TPDFMatrix m{operands.Number(0), operands.Number(1), operands.Number(2),
                               operands.Number(3), operands.Number(4), operands.Number(5)};
            MatrixMultiply(FCTM, m, FCTM);
            break;
        }
        case TPDFContentOperator::PaintXObject:
            if (operands[0].IsName() && !Hidden())
                ReadForm(operands.Bytes(0));
            break;
        case TPDFContentOperator::BeginMarkedContent:
            FMarked.Begin(operands[0].IsName() ? operands[0].Bytes : std::string(), nullptr, FResources, *FOptional);
            break;
        case TPDFContentOperator::BeginMarkedContentProps:
            FMarked.Begin(operands[0].IsName() ? operands[0].Bytes : std::string(), &operands[1], FResources,
                          *FOptional);
            break;
        case TPDFContentOperator::EndMarkedContent:
            FMarked.End();
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
    }
    FState.PrevX = FState.X;
    FState.PrevY = FState.Y;
    if (FText.size() > MaxExtractedText && !FFull) {
        FFull = true;
        FContext.Warn("The page's text is longer than " + std::to_string(MaxExtractedText) +
                          " characters; the rest is left out",
                      -1);
    }
    if (FFull)
        FReader->Stop();
}

void TPDFExtractor::InlineImage(const TPDFInlineImage& /*image*/)
{
    ++FWork;
}

void TPDFExtractor::SetFont(const std::string& resourceName, const TPDFOperand& size)
{
    if (FOption == ExtractTextRecords)
        FState.FontName = BaseFontName(resourceName);
    const TPDFObject* entry = FFontDict && !resourceName.empty() ? FFontDict->GetValue(resourceName) : nullptr;
    const TPDFFontCollectionData* data = nullptr;
    if (const auto* reference = PDFCast<TPDFIndRef>(entry))
        data = FFonts.SelectFont(reference);
    else if (const auto* dict = PDFCast<TPDFDictionary>(entry))
        data = FFonts.SelectDirectFont(dict);
    if (!data)
        return;

    FState.Font = data;
    FState.FontSize = size.IsNumber() ? size.Number : 12;
    // Type 3 widths are in glyph space, which FontMatrix maps to text space.
    FState.WidthFactor = 1;
    if (data->Type3) {
        FState.WidthFactor = std::fabs(data->FontMatrix.a) * 1000;
        if (!std::isfinite(FState.WidthFactor) || FState.WidthFactor == 0)
            FState.WidthFactor = 1;
    }

    // Found once a font: the search of a large ToUnicode map is not repeated at every Tf.
    auto [blank, added] = FBlanks.try_emplace(entry);
    if (added)
        blank->second = FontBlank(*data, FState.WidthFactor);
    FState.SpaceCode = blank->second.Code;
    FState.SpaceWidth = blank->second.Width >= MinSpaceWidth ? blank->second.Width : DefaultSpaceWidth;
}

TPDFExtractor::TBlank TPDFExtractor::FontBlank(const TPDFFontCollectionData& font, double widthFactor)
{
    // The blank is the code the font itself gives the text of a blank, and
    // its width sets the word gap; a font without one, or with one too
    // narrow, gets the default gap.
    TBlank blank;
    if (font.Composite) {
        // Only the font's own maps say which code is a blank: ToUnicode,
        // else the CMap of its character collection.
        int64_t found = -1;
        if (font.ToUnicode && font.ToUnicode->HasUnicode()) {
            found = font.ToUnicode->CodeOfUnit(u' ');
        } else {
            for (uint32_t code = 0; code < 256 && found < 0; ++code)
                if (font.UnicodeTexts[code] == u" ")
                    found = code;
        }
        if (found >= 0) {
            blank.Code = uint32_t(found);
            blank.Width = font.CIDWidth(font.CodeToCID(blank.Code));
        }
    } else {
        const TAnsiTexts& texts = font.AnsiTexts;
        bool found = texts[32] == " ";
        for (uint32_t code = 0; code < 256 && !found; ++code)
            if (texts[code] == " ") {
                blank.Code = code;
                found = true;
            }
        // A font whose codes end below 255 lets code 255 stand for its
        // blank: a stand-in, whose width says nothing of the font's gaps.
        if (!found && font.LastChar < 255)
            blank.Code = 255;
        // A blank outside the codes the font's widths cover is none of its
        // own: its width would be a stand-in's or the missing width.
        const bool ownWidths = font.FirstChar != 0 || font.LastChar != 0;
        const bool outside = int(blank.Code) < font.FirstChar || int(blank.Code) > font.LastChar;
        const double raw = font.Widths[blank.Code];
        if (found && raw != NoWidth && !(ownWidths && outside))
            blank.Width = raw * widthFactor;
    }
    return blank;
}

std::string TPDFExtractor::BaseFontName(const std::string& resourceName)
{
    // Keyed by the entry, not its name: a form's resources may give a name another font.
    const TPDFObject* entry = FFontDict && !resourceName.empty() ? FFontDict->GetValue(resourceName) : nullptr;
    if (const auto it = FBaseFontNames.find(entry); it != FBaseFontNames.end())
        return it->second;
    std::string name;
    const auto* font = PDFCast<TPDFDictionary>(PDFDereference(entry));
    if (const auto* base = font ? PDFCast<TPDFName>(PDFDereference(font->GetValue("BaseFont"))) : nullptr)
        name = base->GetValue();
    FBaseFontNames.emplace(entry, name);
    return name;
}

void TPDFExtractor::SetColor(double r, double g, double b)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    FState.Color = "#";
    for (const double value : {r, g, b}) {
        const int byte = ColorByte(value);
        FState.Color += Digits[byte >> 4];
        FState.Color += Digits[byte & 15];
    }
}

bool TPDFExtractor::EndsWithLineBreak() const
{
    return FText.size() >= 2 && FText[FText.size() - 2] == u'\r' && FText.back() == u'\n';
}

void TPDFExtractor::AppendLineBreak()
{
    FText += u"\r\n";
}

void TPDFExtractor::AppendGap(std::u16string& text)
{
    // A blank that the text already ends with stands for the gap.
    if (text.empty() || text.back() != u' ')
        text += u' ';
    FGapEnd = text.size();
}

void TPDFExtractor::AppendShown(std::u16string& text, const std::u16string& shown)
{
    if (shown.empty())
        return;
    // LibreOffice writes table labels as "Name " and " E-mail ", a gap
    // apart: the blanks a string starts with add none to the gap's.
    std::size_t from = 0;
    if (FGapEnd == text.size() && !text.empty())
        from = std::min(shown.find_first_not_of(u' '), shown.size());
    text.append(shown, from);
    // Blanks the strings show after this one are theirs again.
    FGapEnd = std::u16string::npos;
}

void TPDFExtractor::TestMove(TMove kind, double x, double y, const TBaselineMove* turned)
{
    // A move inside hidden content parts no text that shows: the next
    // visible string is measured from where the hidden ones left the position.
    if (Hidden())
        FState.Trail = 0;
    if (FOption != ExtractPlainText || Hidden() || EndsWithLineBreak())
        return;
    // A word gap is measured by the font that drew the text before it, not
    // by one selected since.
    const double size = turned ? turned->Size : std::fabs(FState.FontSize * FState.Scale);
    const bool drawn = FState.GapBlank >= 0;
    const double gap = turned ? turned->Gap : drawn ? FState.GapBlank : FState.SpaceWidth * size / 1000;
    const double spacing = drawn ? FState.GapSpacing : FState.CharSpacing + FState.WordSpacing;
    // The last string's glyphs end before the character spacing after its
    // last one: a string placed there follows on without a gap.
    const double trail = FState.Trail;
    FState.Trail = 0;
    // Tm is measured from where the text stands, Td and TD from where the
    // token before left it; a turned line along and across its baseline.
    const double fromX = kind == TMove::Tm ? FState.X : FState.PrevX;
    const double dx = turned ? turned->Along : x - (fromX - trail);
    const double dy = turned ? turned->Across : std::fabs(y - (kind == TMove::Tm ? FState.Y : FState.PrevY));
    const double back = turned ? turned->Back : FState.DrawnX - (fromX - trail);
    const bool lineBreak = dy >= size * 0.85;
    bool blank = false;
    if (kind == TMove::TD)
        blank = dx >= gap + spacing;
    else if (dx >= 0 || lineBreak || !drawn)
        blank = std::fabs(dx) >= gap / 2;
    else
        // Back along the line into the last string drawn is a kern: Chromium
        // places a kerned pair's second glyph so. Back to where that string
        // started, or before it, is a string placed out of order.
        blank = dx <= back + gap / 2;
    if (blank)
        AppendGap(FText);
    if (lineBreak)
        AppendLineBreak();
    if (dy >= size * 1.7)
        AppendLineBreak();
}

bool TPDFExtractor::MeasureTurnedMove(const TPDFMatrix& next, TBaselineMove& move) const
{
    const TPDFMatrix& line = FState.Line;
    const bool turned = line.b != 0 || line.c != 0 || next.b != 0 || next.c != 0;
    if (!turned || !FState.Framed || !MatrixIsFinite(next))
        return false;
    const double length = std::hypot(line.a, line.b);
    const double size = std::fabs(FState.FontSize) * std::sqrt(std::fabs(line.a * line.d - line.b * line.c));
    const double scale = FState.Scale;
    if (!(length > 0) || !(size > 0) || !std::isfinite(size) || scale == 0 || !std::isfinite(scale))
        return false;
    // The text position has advanced along the line by X - LineX, in text
    // space times the scale; the trailing character spacing is no glyph's.
    const double end = FState.X - FState.Trail;
    const double advance = (end - FState.LineX) / scale;
    const double dx = next.e - (line.e + advance * line.a);
    const double dy = next.f - (line.f + advance * line.b);
    const double ux = line.a / length;
    const double uy = line.b / length;
    move.Along = dx * ux + dy * uy;
    move.Across = std::fabs(dy * ux - dx * uy);
    move.Back = (FState.DrawnX - end) / scale * length;
    const double blank = FState.GapBlank >= 0 ? FState.GapBlank / std::fabs(scale)
                                              : FState.SpaceWidth * std::fabs(FState.FontSize) / 1000;
    move.Gap = blank * length;
    move.Size = size;
    return std::isfinite(move.Along) && std::isfinite(move.Across) && std::isfinite(move.Back) &&
           std::isfinite(move.Gap);
}

void TPDFExtractor::MoveLine(double tx, double ty)
{
    TPDFMatrix& line = FState.Line;
    line.e += tx * line.a + ty * line.c;
    line.f += tx * line.b + ty * line.d;
    FState.Framed = FState.Framed && std::isfinite(line.e) && std::isfinite(line.f);
}

double TPDFExtractor::CodeWidth(uint32_t code) const
{
    const TPDFFontCollectionData* font = FState.Font;
    if (!font)
        return NoWidth;
    if (font->Composite)
        return font->CIDWidth(font->CodeToCID(code));
    return code < 256 ? font->Widths[code] * FState.WidthFactor : 0;
}

double TPDFExtractor::StringAdvance(std::string_view bytes) const
{
    const double unit = FState.FontSize * FState.Scale / 1000;
    double advance = 0;
    if (FState.Font && FState.Font->Composite) {
        for (const uint32_t code : TPDFFontCollection::SplitCharCodes(FState.Font, bytes))
            advance += CodeWidth(code) * unit + FState.CharSpacing;
    } else {
        for (const char byte : bytes) {
            const uint8_t code = uint8_t(byte);
            advance +=
                CodeWidth(code) * unit + FState.CharSpacing + (code == FState.SpaceCode ? FState.WordSpacing : 0);
        }
    }
    return advance;
}

bool TPDFExtractor::LettersSpaced() const
{
    return FState.CharSpacing > 0 &&
           FState.CharSpacing >= FState.SpaceWidth * std::fabs(FState.Scale * FState.FontSize) / 1000 / 2;
}

std::u16string TPDFExtractor::ShownText(std::string_view bytes, bool spaced) const
{
    std::u16string text;
    const TPDFFontCollectionData* font = FState.Font;
    if (!font)
        return text;
    // False once the text is as long as an extraction gives.
    const auto append = [&](uint32_t code, bool first) {
        if (spaced && !first)
            text += u' ';
        AppendLetters(text, TPDFFontCollection::CodeToUnicode(font, code));
        return text.size() + FText.size() <= MaxExtractedText;
    };
    if (font->Composite) {
        bool first = true;
        for (const uint32_t code : TPDFFontCollection::SplitCharCodes(font, bytes)) {
            if (!append(code, first))
                break;
            first = false;
        }
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (!append(uint8_t(bytes[i]), i == 0))
                break;
    }
    return text;
}

void TPDFExtractor::Drew(double startX)
{
    if (!FState.Font)
        return;
    ++FShown;
    FState.DrawnX = startX;
    FState.GapBlank = FState.SpaceWidth * std::fabs(FState.FontSize * FState.Scale) / 1000;
    FState.GapSpacing = FState.CharSpacing + FState.WordSpacing;
    FState.Trail = FState.CharSpacing;
}

void TPDFExtractor::ShowString(const std::string& bytes)
{
    if (Hidden()) {
        FState.X += StringAdvance(bytes);
        return;
    }
    const double startX = FState.X;
    const std::u16string text = ShownText(bytes, LettersSpaced());
    if (FOption == ExtractPlainText)
        AppendShown(FText, text);
    else if (FState.Font)
        AppendRecord(FState.X, text);
    FState.X += StringAdvance(bytes);
    Drew(startX);
}

void TPDFExtractor::ShowArray(const TPDFOperand& array)
{
    if (Hidden()) {
        for (const TPDFOperand& item : array.Items()) {
            if (item.IsString())
                FState.X += StringAdvance(item.Bytes);
            else if (item.IsNumber())
                FState.X -= item.Number * FState.Scale * FState.FontSize / 1000;
        }
        return;
    }
    const double startX = FState.X;
    const TPDFFontCollectionData* font = FState.Font;
    const bool spaced = LettersSpaced();
    // Plain text is written where it goes, so that a gap sees the blank before it.
    const bool plain = FOption == ExtractPlainText;
    std::u16string record;
    std::u16string& text = plain ? FText : record;
    if (!plain)
        FGapEnd = std::u16string::npos;
    for (const TPDFOperand& item : array.Items()) {
        if (record.size() + FText.size() > MaxExtractedText)
            break;
        if (item.IsString()) {
            // Each piece decodes on its own, so that a multi-byte code never
            // takes a byte of its neighbour.
            AppendShown(text, ShownText(item.Bytes, spaced));
            FState.X += StringAdvance(item.Bytes);
        } else if (item.IsNumber()) {
            FState.X -= item.Number * FState.Scale * FState.FontSize / 1000;
            if (-item.Number > FState.SpaceWidth / 2 && font)
                AppendGap(text);
        }
    }
    if (!plain && font)
        AppendRecord(startX, record);
    Drew(startX);
}

void TPDFExtractor::ReadForm(const std::string& name)
{
    const auto* xobjects =
        FResources ? PDFCast<TPDFDictionary>(PDFDereference(FResources->GetValue("XObject"))) : nullptr;
    const TPDFObject* entry = xobjects ? xobjects->GetValue(name) : nullptr;
    int64_t objectNumber = 0;
    if (const auto* reference = PDFCast<TPDFIndRef>(entry))
        objectNumber = reference->ReferencedNumber();
    const auto* form = PDFCast<TPDFStream>(PDFDereference(entry));
    const TPDFDictionary* dictionary = form ? form->GetDictionary() : nullptr;
    // A missing XObject and an image have no text; the renderer warns of the one.
    const auto* subtype = dictionary ? PDFCast<TPDFName>(PDFDereference(dictionary->GetValue("Subtype"))) : nullptr;
    if (!subtype || subtype->GetValue() != "Form" || !FOptional->Shows(*dictionary))
        return;
    if (objectNumber <= 0 && form->IsIndirect())
        objectNumber = form->ObjectNumber();
    ReadForm(*form, objectNumber, false);
}

void TPDFExtractor::ReadForm(const TPDFStream& form, int64_t objectNumber, bool fresh)
{
    const TPDFDictionary* dictionary = form.GetDictionary();
    // An annotation's appearance is read after the page's content, by no reader.
    const int64_t at = FReader ? int64_t(FReader->OperatorPosition()) : -1;
    const int64_t warnedNumber = objectNumber > 0 ? objectNumber : -1;
    if (FForms.size() >= std::size_t(FormNestingLimit)) {
        FContext.Warn("Forms nested more than " + std::to_string(FormNestingLimit) +
                          " deep; the deeper one's text is not read",
                      warnedNumber, at);
        return;
    }
    if (objectNumber > 0 && std::find(FForms.begin(), FForms.end(), objectNumber) != FForms.end()) {
        FContext.Warn("Form " + std::to_string(objectNumber) +
                          " is drawn inside itself; the inner one's text is not read",
                      objectNumber, at);
        return;
    }

    // The form's space is placed by its own matrix and the cm operators before Do.
    TPDFMatrix matrix;
    if (const auto* values = PDFCast<TPDFArray>(PDFDereference(dictionary->GetValue("Matrix")));
        values && values->Count() == 6) {
        double v[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; ++i)
            if (const auto* number = PDFCast<TPDFNumeric>(PDFDereference(values->GetItem(i))))
                v[i] = number->GetValue();
        matrix = TPDFMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    MatrixMultiply(matrix, matrix, FCTM);
    if (!MatrixIsFinite(matrix))
        return;

    // A form drawn again and again is decoded once.
    std::shared_ptr<const std::string> content;
    if (const auto found = FFormContents.find(objectNumber); objectNumber > 0 && found != FFormContents.end())
        content = found->second;
    if (!content) {
        content = std::make_shared<const std::string>(form.GetDecodedData(FContext.Limits().DecodedStreamLimit));
        if (objectNumber > 0 && FFormContentBytes + content->size() <= MaxFormContentBytes) {
            FFormContents.emplace(objectNumber, content);
            FFormContentBytes += content->size();
        }
    }
    const uint64_t limit = FContext.Limits().ContentOperatorLimit;
    // Reading content is work too: the budget counts its bytes as well.
    FWork += content->size() / ContentBytesPerOperator;
    if (FWork >= limit) {
        if (!FWarnedWork)
            FContext.Warn("The page's forms ran out of the content's operator budget; their text is not read",
                          warnedNumber, at);
        FWarnedWork = true;
        return;
    }

    // A form without resources of its own uses those of the content that draws it.
    const auto* ownResources = PDFCast<TPDFDictionary>(PDFDereference(dictionary->GetValue("Resources")));
    const TPDFDictionary* resources = ownResources ? ownResources : FResources;

    // The caller's state comes back however the form ends.
    struct TCallerScope {
        TPDFExtractor& Extractor;
        TTextState State;
        const TPDFDictionary* Resources;
        const TPDFDictionary* FontDict;
        TPDFMatrix CTM;
        std::vector<TPDFMatrix> Saved;
        std::size_t IgnoredSaves;
        TPDFMatrix Placement;
        TPDFContentReader* Reader;
        TPDFMarkedContent Marked;
        TCallerScope(TPDFExtractor& extractor, int64_t form)
            : Extractor(extractor), State(extractor.FState), Resources(extractor.FResources),
              FontDict(extractor.FFontDict), CTM(extractor.FCTM), Saved(std::move(extractor.FSaved)),
              IgnoredSaves(extractor.FIgnoredSaves), Placement(extractor.FPlacement), Reader(extractor.FReader),
              Marked(extractor.FMarked)
        {
            Extractor.FForms.push_back(form);
            // A form's sequences are its own: it is read only where it shows.
            Extractor.FMarked = TPDFMarkedContent();
        }
        ~TCallerScope()
        {
            Extractor.FState = std::move(State);
            Extractor.FResources = Resources;
            Extractor.FFontDict = FontDict;
            Extractor.FCTM = CTM;
            Extractor.FSaved = std::move(Saved);
            Extractor.FIgnoredSaves = IgnoredSaves;
            Extractor.FPlacement = Placement;
            Extractor.FReader = Reader;
            Extractor.FMarked = Marked;
            Extractor.FForms.pop_back();
        }
    };
    TCallerScope caller(*this, objectNumber);

    // The text state passes into the form; the text matrix and the
    // positions start where the caller stands, seen from the form's space.
    const double scale = LengthScale(matrix);
    const TPDFPoint start = InverseTransform(matrix, {FState.X, FState.Y});
    FState.DrawnX = InverseTransform(matrix, {FState.DrawnX, FState.Y}).x;
    FState.Scale = 1;
    FState.X = FState.PrevX = start.x;
    FState.Y = FState.PrevY = start.y;
    FState.LineX = FState.LineY = 0;
    // The form's lines are its own from its BT or Tm on.
    FState.Framed = false;
    if (FState.GapBlank >= 0) {
        FState.GapBlank /= scale;
        FState.GapSpacing /= scale;
    }
    const std::size_t textBefore = FText.size();
    if (fresh) {
        // An appearance starts from the default text state, at its origin
        // where BT puts its text, set apart from the text before by where
        // it stands.
        TTextState initial;
        initial.X = initial.PrevX = FState.X;
        initial.Y = initial.PrevY = FState.Y;
        initial.DrawnX = FState.DrawnX;
        initial.GapBlank = FState.GapBlank;
        initial.GapSpacing = FState.GapSpacing;
        initial.Trail = FState.Trail;
        initial.Framed = false;
        FState = std::move(initial);
        TestMove(TMove::Tm, 0, 0);
        FState.X = FState.PrevX = FState.Y = FState.PrevY = 0;
    }
    FCTM = TPDFMatrix();
    FSaved.clear();
    FIgnoredSaves = 0;
    MatrixMultiply(FPlacement, matrix, FPlacement);
    FResources = resources;
    FFontDict = resources ? PDFCast<TPDFDictionary>(PDFDereference(resources->GetValue("Font"))) : nullptr;

    const uint64_t shown = FShown;
    TPDFContentReader reader(FContext, *this);
    reader.SetObjectNumber(warnedNumber);
    reader.SetOperatorBudget(limit - FWork);
    FReader = &reader;
    reader.Run(*content);
    // An appearance that shows nothing adds no blank or line break either.
    if (fresh && FShown == shown)
        FText.resize(textBefore);

    // The next move is measured from where the form's text ended, by the font that drew it.
    if (FShown != shown) {
        const TPDFPoint end = TransformPoint(matrix, {FState.X, FState.Y});
        caller.State.X = end.x;
        caller.State.Y = end.y;
        caller.State.DrawnX = TransformPoint(matrix, {FState.DrawnX, FState.Y}).x;
        caller.State.GapBlank = FState.GapBlank * scale;
        caller.State.GapSpacing = FState.GapSpacing * scale;
        caller.State.Framed = false;
    }
}

void TPDFExtractor::ReadAnnotations()
{
    const auto* annotations = FPage ? PDFCast<TPDFArray>(PDFDereference(FPage->GetValue("Annots"))) : nullptr;
    if (!annotations)
        return;
    // Each appearance is read as a form drawn on the page with the page's
    // resources, against the page's budget, as the renderer draws it.
    FReader = nullptr;
    FResources = FPageResources;
    FFontDict = FResources ? PDFCast<TPDFDictionary>(PDFDereference(FResources->GetValue("Font"))) : nullptr;
    FPlacement = TPDFMatrix();
    for (int i = 0; i < annotations->Count(); ++i) {
        if (FFull || FWork >= FContext.Limits().ContentOperatorLimit)
            break;
        const TPDFObject* item = annotations->GetItem(i);
        // An annotation that cannot be read (a damaged object, say) leaves the others.
        try {
            TPDFShownAppearance shown;
            if (!PDFShownAppearance(item, *FOptional, shown))
                continue;
            FCTM = shown.Placement;
            FSaved.clear();
            FIgnoredSaves = 0;
            ReadForm(*shown.Form, shown.ObjectNumber, true);
        } catch (const std::exception& error) {
            const auto* reference = PDFCast<TPDFIndRef>(item);
            FContext.Warn(std::string("Annotation's text not read: ") + error.what(),
                          reference ? reference->ReferencedNumber() : -1);
        }
    }
}

void TPDFExtractor::AppendRecord(double x, const std::u16string& text)
{
    const TPDFPoint at = TransformPoint(FPlacement, {x, FState.Y});
    std::string head = FormatPDFNumber(2, at.x) + "," + FormatPDFNumber(2, at.y) + "," + FState.Color + "," +
                       FormatPDFNumber(2, FState.FontSize) + ",\"";
    FText += Widen(head);
    FText += Widen(FState.FontName);
    FText += u"\",\"";
    for (const char16_t unit : text) {
        if (unit == u'"')
            FText += u'\\';
        FText += unit;
    }
    FText += u"\"\r\n";
}

std::u16string TPDFExtractor::CleanUp(const std::u16string& text)
{
    // One pass: a run of line breaks is held back (with one blank after it)
    // until something else follows, so that a blank between two line breaks
    // goes with the first of them, and the run is then written reduced.
    std::u16string out;
    out.reserve(text.size());
    std::size_t breaks = 0;
    bool blank = false;
    const auto flush = [&] {
        const std::size_t kept = breaks < 3 ? breaks : 2 - breaks % 2;
        for (std::size_t i = 0; i < kept; ++i)
            out += u"\r\n";
        if (blank)
            out += u' ';
        breaks = 0;
        blank = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
            if (blank)
                blank = false;
            else
                ++breaks;
        } else if (unit == u' ' && breaks > 0 && !blank) {
            blank = true;
        } else {
            flush();
            out += unit == 0 ? u' ' : unit;
        }
    }
    flush();
    const std::size_t first = out.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    const std::size_t last = out.find_last_not_of(u' ');
    return out.substr(first, last - first + 1);
}

} // namespace pw::pdf
