#pragma once

// A Type 3 font's glyphs: procedures of content, one per glyph name, drawn
// through the font's FontMatrix. The content run draws them itself, with
// its own operators and state; this keeps what it needs of the font.

#include "pdf/document/PDFColor.h"
#include "pdf/document/PDFMatrix.h"
#include "pdf/fonts/LeafPDFFontRasterizer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFDictionary;
class TPDFImageDecoder;
class TPDFStream;

class TPDFType3Rasterizer : public TPDFFontRasterizer {
public:
    TPDFType3Rasterizer();
    ~TPDFType3Rasterizer() override;
    // A glyph procedure as the font holds it.
    struct TProcedure {
        const TPDFStream* Stream = nullptr;
        // Of the procedure's indirect reference; -1 for a direct stream.
        int64_t ObjectNumber = -1;
    };

    // Reads FontMatrix (an array of six numbers, else the identity as the
    // font collection keeps it), /Resources and the CharProcs dictionary.
    void Load(const TPDFDictionary* fontDict);

    const TPDFDictionary* FontDictionary() const { return FFont; }
    // The font's own resources, none when it has none (the caller's apply).
    const TPDFDictionary* Resources() const { return FResources; }
    const TPDFMatrix& FontMatrix() const { return FFontMatrix; }
    // The CharProcs keys in dictionary order.
    const std::vector<std::string>& CharNames() const { return FCharNames; }
    // None when the font has no procedure of that name.
    const TProcedure* Procedure(std::string_view glyphName) const;
    // The procedure's content, decoded once and kept; empty when there is none.
    const std::string& GetCharProc(std::string_view glyphName, std::size_t limit);

    // The fill colour of the show operator being drawn.
    TColor FillColor = 0;

    // Inline images of the procedures, decoded once: by glyph name and
    // where the image stands in the procedure. None when not yet decoded.
    const TPDFImageDecoder* FindImage(std::string_view glyphName, std::size_t position) const;
    const TPDFImageDecoder& AddImage(std::string_view glyphName, std::size_t position,
                                     std::unique_ptr<TPDFImageDecoder> decoder);
    std::size_t ImageCount() const { return FImages.size(); }

    // Its procedures are content that the content run draws; as an outline
    // source this rasterizer has nothing, and answers 0.
    int DrawGlyph(TPDFGenericCanvas* canvas, const TPDFMatrix& matrix, const std::string& glyphKey, double offsetX,
                  double offsetY) override;

private:
    const TPDFDictionary* FFont = nullptr;
    const TPDFDictionary* FResources = nullptr;
    TPDFMatrix FFontMatrix{0.001, 0, 0, 0.001, 0, 0};
    std::vector<std::string> FCharNames;
    std::map<std::string, TProcedure, std::less<>> FProcedures;
    std::map<std::string, std::string, std::less<>> FTexts;
    std::map<std::pair<std::string, std::size_t>, std::unique_ptr<TPDFImageDecoder>> FImages;
};

} // namespace pw::pdf
