/*
 * Keeps the selected page's content buffer: it loads the buffer, appends drawing text to it,
 * returns it ending in a line feed, and reports each change through the content-changed callback
 * unless reporting is suspended.
 */
#include "pdf/document/PDFPainter.h"

#include "pdf/document/LeafPDFUnicode.h"

namespace pw::pdf {

void TPDFPainter::Reset()
{
    FBuffer.clear();
    FFont = nullptr;
    FFontSize = 0;
    FFontText.clear();
    FStateDirty = true;
    FFontDirty = true;
    Changed();
}

void TPDFPainter::LoadContent(std::string_view text)
{
    FBuffer.assign(text);
    // The blank keeps appended operators apart from the last loaded one, so "Q" followed by "BT"
    // reads "Q BT".
    if (!FBuffer.ends_with(' '))
        FBuffer += ' ';
}

std::string TPDFPainter::GetContent() const
{
    std::string content = FBuffer;
    if (!content.ends_with('\n'))
        content += '\n';
    return content;
}

void TPDFPainter::AppendText(std::string_view text, char terminator)
{
    FBuffer.append(text);
    if (terminator != 0)
        FBuffer += terminator;
    Changed();
}

void TPDFPainter::SetFont(const TPDFDocumentFont* font, std::string_view resourceName, double size)
{
    if (size <= 0)
        size = 1;
    FFont = font;
    FFontSize = size;
    FFontText = "/" + std::string(resourceName) + " " + FormatPDFNumber(FDecimals, size) + " Tf";
    // Nothing is appended or reported here; the Tf text waits in FFontText until the next drawing
    // writes it.
    FFontDirty = true;
}

void TPDFPainter::Changed()
{
    if (!FSuspended && FContentChanged)
        FContentChanged();
}

} // namespace pw::pdf
