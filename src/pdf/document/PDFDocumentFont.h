#pragma once

namespace pw::pdf {

// A font that a document keeps for the fonts layer, which makes it; the
// document only owns it and hands it back, so it needs nothing of fonts.
class TPDFDocumentFont {
public:
    virtual ~TPDFDocumentFont() = default;
};

} // namespace pw::pdf
