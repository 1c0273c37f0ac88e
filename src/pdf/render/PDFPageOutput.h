#pragma once

// A page rendered and written as a picture file in memory: what the façade
// stores in a file for each rendered page.

#include "pdf/render/PDFPicasso.h"

#include <string>

namespace pw::pdf {

class TPDFContext;
class TPDFDictionary;
class TPDFRenderCache;

// The picture kinds written here; the other kinds of the façade's output
// numbering (metafiles, EPS, GIF, TIFF) are not.
inline constexpr int PageOutputBMP = 0;
inline constexpr int PageOutputJPEG = 1;
inline constexpr int PageOutputPNG = 5;

// Renders page at resolution (dots per inch) and writes the picture of the
// output kind into out, with jpegQuality for JPEG. False, with errorText
// saying why and out left empty, when the page could not be drawn whole,
// the kind is not written here or writing the picture failed. The context
// gives the render its limits and takes its warnings.
// ocProperties, the catalog's /OCProperties when there is one, decides
// which optional content shows. cache, when given, holds the fonts and glyph
// masks of the document's pages rendered before on this thread.
bool RenderPageToBytes(TPDFContext& context, TPDFDictionary* page, const TPDFDictionary* ocProperties, int outputKind,
                       const TGDIPlusSettings& settings, int jpegQuality, double resolution, std::string& out,
                       std::string& errorText, TPDFRenderCache* cache = nullptr);

} // namespace pw::pdf
