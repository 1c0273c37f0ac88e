#include "pdf/fonts/LeafPDFExtractor.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/fonts/LeafPDFFontCollection.h"

#include <cmath>
#include <exception>

namespace pw::pdf {

namespace {

// The most text one extraction gives, in UTF-16 units; a content that would
// give more (a ToUnicode map of long texts, say) is cut there.
constexpr std::size_t MaxExtractedText = 32u << 20;
// The width that stands for "no width given" in a font's table.
constexpr double NoWidth = 750;
// SpaceWidth when the font names no blank of its own.
constexpr double DefaultSpaceWidth = 280;

std::u16string Widen(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.push_back(char16_t(uint8_t(byte)));
    return text;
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

} // namespace

TPDFExtractor::TPDFExtractor(TPDFContext& context, const TPDFDictionary* resources, TPDFFontCollection& fonts)
    : FContext(context), FResources(resources), FFonts(fonts)
{
    BuildEncodingGlyphNames(ENCODING_STANDARD, FStandardNames);
    GlyphNamesToAnsiText(FStandardNames, FStandardTexts);
}

TPDFExtractor::~TPDFExtractor() = default;

void TPDFExtractor::Reset()
{
    FText.clear();
    FFull = false;
    FFontSelected = false;
    FComposite = false;
    FFontName.clear();
    FColor = "#000000";
    FScale = 1;
    FFontSize = 12;
    FX = FY = FLineX = FLineY = FPrevX = FPrevY = 0;
    FLeading = FCharSpacing = FWordSpacing = 0;
    FWidths.fill(NoWidth);
    FAnsiTexts = FStandardTexts;
    FSpaceCode = 32;
    FSpaceWidth = DefaultSpaceWidth;
}

std::u16string TPDFExtractor::ExtractText(std::string_view content, int option)
{
    if (option != ExtractPlainText && option != ExtractTextRecords)
        return {};
    Reset();
    FOption = option;
    FFontDict = FResources ? PDFCast<TPDFDictionary>(PDFDereference(FResources->GetValue("Font"))) : nullptr;
    TPDFContentReader reader(FContext, *this);
    FReader = &reader;
    reader.Run(content);
    FReader = nullptr;
    std::u16string text = CleanUp(FText);
    FText.clear();
    return text;
}

void TPDFExtractor::Operator(TPDFContentOperator op, TPDFOperands& operands)
{
    // A token that cannot be handled (a damaged font, say) has no effect.
    try {
        switch (op) {
        case TPDFContentOperator::BeginText:
            FLineX = FLineY = 0;
            break;
        case TPDFContentOperator::SetFont:
            SetFont(operands[0].IsName() ? operands.Bytes(0) : std::string(), operands[1]);
            break;
        case TPDFContentOperator::SetCharSpacing:
            FCharSpacing = operands.Number(0) * FScale;
            break;
        case TPDFContentOperator::SetWordSpacing:
            FWordSpacing = operands.Number(0) * FScale;
            break;
        case TPDFContentOperator::SetLeading:
            FLeading = operands.Number(0) * FScale;
            break;
        case TPDFContentOperator::SetTextMatrix: {
            const TPDFOperand& a = operands[0];
            const TPDFOperand& d = operands[3];
            const bool upright =
                operands[1].IsNumber() && operands.Number(1) == 0 && operands[2].IsNumber() && operands.Number(2) == 0;
            if (upright && a.IsNumber() && d.IsNumber() && a.Number == d.Number)
                FScale = a.Number;
            else if (upright && !a.IsNumber() && !d.IsNumber())
                FScale = 1;
            const double x = operands.Number(4);
            const double y = operands.Number(5);
            TestMove(TMove::Tm, x, y);
            FX = FLineX = x;
            FY = FLineY = y;
            break;
        }
        case TPDFContentOperator::MoveText:
            FX = FLineX = operands.Number(0) * FScale + FLineX;
            FY = FLineY = operands.Number(1) * FScale + FLineY;
            TestMove(TMove::Td, FX, FY);
            break;
        case TPDFContentOperator::MoveTextSetLeading:
            FX = FLineX = operands.Number(0) * FScale + FLineX;
            FLeading = -operands.Number(1) * FScale;
            FY = FLineY = FLineY - FLeading;
            TestMove(TMove::TD, FX, FY);
            break;
        case TPDFContentOperator::NextLine:
            FX = FLineX;
            FY = FLineY = FY - FLeading;
            if (FOption == ExtractPlainText)
                AppendLineBreak();
            break;
        case TPDFContentOperator::NextLineShowSpaced:
            FWordSpacing = operands.Number(0) * FScale;
            FCharSpacing = operands.Number(1) * FScale;
            [[fallthrough]];
        case TPDFContentOperator::NextLineShow: {
            // T* and Tj: the string starts the next line.
            FX = FLineX;
            FY = FLineY = FY - FLeading;
            if (FOption == ExtractPlainText && !EndsWithLineBreak())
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
        default:
            break;
        }
    } catch (const std::exception&) {
    }
    FPrevX = FX;
    FPrevY = FY;
    if (FText.size() > MaxExtractedText && !FFull) {
        FFull = true;
        FContext.Warn("The page's text is longer than " + std::to_string(MaxExtractedText) +
                          " characters; the rest is left out",
                      -1);
        if (FReader)
            FReader->Stop();
    }
}

void TPDFExtractor::InlineImage(const TPDFInlineImage& /*image*/)
{
}

void TPDFExtractor::SetFont(const std::string& resourceName, const TPDFOperand& size)
{
    if (FOption == ExtractTextRecords)
        FFontName = BaseFontName(resourceName);
    const TPDFObject* entry = FFontDict && !resourceName.empty() ? FFontDict->GetValue(resourceName) : nullptr;
    TPDFFontCollectionData* data = nullptr;
    if (const auto* reference = PDFCast<TPDFIndRef>(entry))
        data = FFonts.SelectFont(reference);
    else if (const auto* dict = PDFCast<TPDFDictionary>(entry))
        data = FFonts.SelectDirectFont(dict);
    if (!data)
        return;

    FFontSelected = true;
    FComposite = data->Composite;
    FAnsiTexts = data->AnsiTexts;
    FFontSize = size.IsNumber() ? size.Number : 12;
    // Type 3 widths are in glyph space, which FontMatrix maps to text space.
    double factor = 1;
    if (data->Type3) {
        factor = std::fabs(data->FontMatrix.a) * 1000;
        if (!std::isfinite(factor) || factor == 0)
            factor = 1;
    }
    for (std::size_t code = 0; code < 256; ++code)
        FWidths[code] = data->Widths[code] * factor;

    FSpaceCode = 32;
    if (FAnsiTexts[32] != " ") {
        if (data->LastChar < 255)
            FAnsiTexts[255] = " ";
        for (int code = 0; code < 256; ++code)
            if (FAnsiTexts[std::size_t(code)] == " ") {
                FSpaceCode = code;
                break;
            }
    }
    const double raw = data->Widths[std::size_t(FSpaceCode)];
    FSpaceWidth = FAnsiTexts[std::size_t(FSpaceCode)] == " " && raw != NoWidth ? raw * factor : DefaultSpaceWidth;
    if (FComposite) {
        // The byte table of a composite font holds only its default width:
        // the blank's own width is that of the code its text maps to a blank.
        FSpaceWidth = DefaultSpaceWidth;
        for (uint32_t code = 0; code < 256; ++code)
            if (data->UnicodeTexts[code] == u" ") {
                FSpaceWidth = data->CIDWidth(data->CodeToCID(code));
                break;
            }
    }
}

std::string TPDFExtractor::BaseFontName(const std::string& resourceName)
{
    if (const auto it = FBaseFontNames.find(resourceName); it != FBaseFontNames.end())
        return it->second;
    std::string name;
    const auto* font = FFontDict ? PDFCast<TPDFDictionary>(PDFDereference(FFontDict->GetValue(resourceName))) : nullptr;
    if (const auto* base = font ? PDFCast<TPDFName>(PDFDereference(font->GetValue("BaseFont"))) : nullptr)
        name = base->GetValue();
    FBaseFontNames.emplace(resourceName, name);
    return name;
}

void TPDFExtractor::SetColor(double r, double g, double b)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    FColor = "#";
    for (const double value : {r, g, b}) {
        const int byte = ColorByte(value);
        FColor += Digits[byte >> 4];
        FColor += Digits[byte & 15];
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

void TPDFExtractor::TestMove(TMove kind, double x, double y)
{
    if (FOption != ExtractPlainText || EndsWithLineBreak())
        return;
    const double size = std::fabs(FFontSize * FScale);
    bool blank = false;
    double dy = 0;
    switch (kind) {
    case TMove::Tm:
        blank = std::fabs(x - FX) >= FSpaceWidth / 2 * size / 1000;
        dy = std::fabs(y - FY);
        break;
    case TMove::Td:
        blank = std::fabs(x - FPrevX) >= FSpaceWidth / 2 * size / 1000;
        dy = std::fabs(y - FPrevY);
        break;
    case TMove::TD:
        blank = x - FPrevX >= StringAdvance(std::string(1, char(FSpaceCode)), false);
        dy = std::fabs(y - FPrevY);
        break;
    }
    if (blank)
        FText += u' ';
    if (dy >= size * 0.85)
        AppendLineBreak();
    if (dy >= size * 1.7)
        AppendLineBreak();
}

std::u16string TPDFExtractor::CodesToUnicodeText(std::string_view bytes) const
{
    std::u16string text;
    if (!FFontSelected)
        return text;
    if (FComposite) {
        for (const uint32_t code : FFonts.SplitCharCodes(bytes)) {
            text += FFonts.CodeToUnicode(code);
            if (text.size() + FText.size() > MaxExtractedText)
                break;
        }
    } else {
        for (const char byte : bytes) {
            text += FFonts.CodeToUnicode(uint8_t(byte));
            if (text.size() + FText.size() > MaxExtractedText)
                break;
        }
    }
    return text;
}

double TPDFExtractor::StringAdvance(std::string_view bytes, bool spaced) const
{
    const double unit = FFontSize * FScale / 1000;
    double advance = 0;
    std::size_t count = 0;
    const TPDFFontCollectionData* data = FFonts.Selected();
    if (FComposite && FFontSelected && data) {
        for (const uint32_t code : FFonts.SplitCharCodes(bytes)) {
            advance += data->CIDWidth(data->CodeToCID(code)) * unit + FCharSpacing;
            ++count;
        }
    } else {
        for (const char byte : bytes) {
            const uint8_t code = uint8_t(byte);
            advance += FWidths[code] * unit + FCharSpacing + (code == FSpaceCode ? FWordSpacing : 0);
        }
        count = bytes.size();
    }
    if (spaced && count > 1)
        advance += double(count - 1) * (FWidths[std::size_t(FSpaceCode)] * unit + FCharSpacing + FWordSpacing);
    return advance;
}

void TPDFExtractor::ShowString(const std::string& bytes)
{
    const std::u16string text = CodesToUnicodeText(bytes);
    if (FOption == ExtractPlainText)
        FText += text;
    else if (FFontSelected)
        AppendRecord(FX, text);
    FX += StringAdvance(bytes, false);
}

void TPDFExtractor::ShowArray(const TPDFOperand& array)
{
    const double startX = FX;
    const bool spaced = FCharSpacing > FSpaceWidth * FScale * FFontSize / 1000;
    std::u16string text;
    for (const TPDFOperand& item : array.Items()) {
        if (text.size() + FText.size() > MaxExtractedText)
            break;
        if (item.IsString()) {
            // Each piece decodes on its own, so that a multi-byte code never
            // takes a byte of its neighbour.
            if (!spaced) {
                text += CodesToUnicodeText(item.Bytes);
            } else if (FComposite) {
                const std::vector<uint32_t> codes = FFonts.SplitCharCodes(item.Bytes);
                for (std::size_t i = 0; FFontSelected && i < codes.size(); ++i) {
                    if (i > 0)
                        text += u' ';
                    text += FFonts.CodeToUnicode(codes[i]);
                }
            } else {
                for (std::size_t i = 0; i < item.Bytes.size(); ++i) {
                    if (i > 0 && FFontSelected)
                        text += u' ';
                    text += CodesToUnicodeText(std::string_view(item.Bytes).substr(i, 1));
                }
            }
            FX += StringAdvance(item.Bytes, spaced);
        } else if (item.IsNumber()) {
            FX -= item.Number * FScale * FFontSize / 1000;
            if (-item.Number > FSpaceWidth / 2 && FFontSelected)
                text += u' ';
        }
    }
    if (FOption == ExtractPlainText)
        FText += text;
    else if (FFontSelected)
        AppendRecord(startX, text);
}

void TPDFExtractor::AppendRecord(double x, const std::u16string& text)
{
    std::string head = FormatPDFNumber(2, x) + "," + FormatPDFNumber(2, FY) + "," + FColor + "," +
                       FormatPDFNumber(2, FFontSize) + ",\"";
    FText += Widen(head);
    FText += Widen(FFontName);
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
