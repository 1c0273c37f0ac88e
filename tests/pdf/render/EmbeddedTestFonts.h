#pragma once

// Installed fonts embedded as a producer would embed them, for pages of
// text in tests: DejaVu Sans as TrueType (/TT) and as a composite
// Identity-H font (/CID), URW's Nimbus Sans as Type 1 (/T1), Nimbus Roman
// as CFF in an OpenType wrapper (/CF), a Type 3 font of a box and a
// triangle (/T3) and Liberation Sans's widths under a font that is not
// embedded, /Arial, to be substituted (/Sub).

#include "pdf/render/RenderComparison.h"

#include <string>
#include <vector>

namespace pw::test {

struct TEmbeddedTestFonts {
    bool Usable = false; // the installed font files were found
    // "/TT 10 0 R ..." for a /Font resource dictionary.
    std::string Resources;
    // Objects numbered 10 to 32.
    std::vector<TRenderObject> Objects;
    // The names of the six fonts, in the order above.
    std::vector<std::string> Names;

    // The string operand that shows text (letters and spaces) in the
    // named font: glyph numbers for /CID, and the Type 3 font's own
    // letters a and b in place of the text for /T3.
    std::string Shown(const std::string& font, const std::string& text) const;

    std::vector<int> CIDGlyphs; // glyph numbers by character code below 128
};

const TEmbeddedTestFonts& EmbeddedTestFonts();

} // namespace pw::test
