#pragma once

// The content buffer of the selected page: the text of its last content
// stream, to which drawing operators are appended. Every change is handed to
// the content-changed callback, which writes the buffer back to the stream.

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFDocumentFont.h"

#include <functional>
#include <string>
#include <string_view>

namespace pw::pdf {

class TPDFPainter {
public:
    using TContentChanged = std::function<void()>;

    // Default graphics and text state texts, written before the first use.
    static constexpr const char* FillBlack = "0 0 0 rg";
    static constexpr const char* FillWhite = "1 1 1 rg";
    static constexpr const char* StrokeBlack = "0 0 0 RG";
    static constexpr const char* LineWidth = "1 w";
    static constexpr const char* SolidDash = "[] 0 d";
    static constexpr const char* HorizontalScale = "100 Tz";
    static constexpr const char* TextRise = "0 Ts";
    static constexpr const char* Spacing = "0 Tw 0 Tc";
    static constexpr const char* FillGrey = "0.5 0.5 0.5 rg";

    // Default state, no font, size 0, empty buffer; then the change notice.
    void Reset();
    // The buffer becomes the text, followed by a blank when it does not end with one.
    void LoadContent(std::string_view text);
    // The buffer, with a line feed when it does not end with one.
    std::string GetContent() const;
    // Appends the text and, unless it is 0, the terminator byte.
    void AppendText(std::string_view text, char terminator = '\n');

    // A size of 0 or less becomes 1; the pending "Tf" text names the font's resource.
    void SetFont(const TPDFDocumentFont* font, std::string_view resourceName, double size);
    const TPDFDocumentFont* Font() const { return FFont; }
    double FontSize() const { return FFontSize; }
    const std::string& PendingFontText() const { return FFontText; }
    // Whether the state parts must be written again before the next drawing.
    bool StateDirty() const { return FStateDirty; }
    bool FontDirty() const { return FFontDirty; }

    int Decimals() const { return FDecimals; }
    void SetDecimals(int decimals) { FDecimals = decimals; }

    void SetContentChanged(TContentChanged callback) { FContentChanged = std::move(callback); }
    // While suspended, changes are not reported.
    void SetSuspended(bool suspended) { FSuspended = suspended; }
    bool Suspended() const { return FSuspended; }

private:
    void Changed();

    std::string FBuffer;
    const TPDFDocumentFont* FFont = nullptr;
    double FFontSize = 0;
    std::string FFontText;
    bool FStateDirty = true;
    bool FFontDirty = true;
    int FDecimals = ExactDecimals;
    TContentChanged FContentChanged;
    bool FSuspended = false;
};

} // namespace pw::pdf
