#pragma once

// One run of one content (a page's streams, a form, a glyph procedure, an
// appearance) on a canvas: the operators of the content-stream reader turned
// into canvas calls. It never touches pixels. Graphics state, paths and
// clipping are in PDFContentRunPaths.cpp, colour in PDFContentRunColor.cpp,
// nested contents and XObjects in PDFContentRunXObjects.cpp, text in
// PDFContentRunText.cpp, shadings and patterns in PDFContentRunPatterns.cpp.

#include "pdf/document/PDFContentReader.h"
#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFGenericShape.h"
#include "pdf/document/PDFMarkedContent.h"
#include "pdf/render/PDFGraphicsState.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFColorSpace;
class TPDFColorSpaceResolver;
class TPDFDictionary;
class TPDFFontCollection;
struct TPDFFontCollectionData;
class TPDFGlyphCache;
class TPDFImageCache;
class TPDFImageDecoder;
class TPDFObject;
class TPDFOptionalContent;
class TPDFPaint;
class TPDFStream;
class TPDFStructure;
class TPDFType3Rasterizer;

// Deepest q nesting a run keeps; deeper q and their Q are ignored.
inline constexpr std::size_t PDFStateStackLimit = 4096;

// What decoded content bytes and image pixels are worth in operators of the
// job's ContentOperatorLimit, which bounds the work of a page's runs.
inline constexpr uint64_t PDFContentBytesPerOperator = 256;
inline constexpr uint64_t PDFPixelsPerOperator = 64;
// A stroke hands its whole dash array to the canvas: so many entries are worth an operator.
inline constexpr uint64_t PDFDashEntriesPerOperator = 64;
// Outline commands that the clip of one text object (rendering modes 4 to 7) gathers at most.
inline constexpr std::size_t PDFTextClipCommandLimit = std::size_t(1) << 18;
// Decoded form contents kept for a page's runs.
inline constexpr std::size_t PDFFormContentCacheLimit = std::size_t(64) << 20;
// What a shading's colour samples are worth in operators.
inline constexpr uint64_t PDFShadingSamplesPerOperator = 4;
// Pictures of tiling patterns' cells kept for a page's runs, in bytes.
inline constexpr std::size_t PDFPatternCacheLimit = std::size_t(64) << 20;

class TPDFContentRun : public TPDFContentClient {
public:
    // The spaces come from resolver; scratch holds the objects made from operands.
    TPDFContentRun(TPDFContext& context, TPDFGenericCanvas& canvas, TPDFColorSpaceResolver& resolver,
                   TPDFStructure& scratch, const TPDFDictionary* resources, const TPDFMatrix& ctm);
    ~TPDFContentRun() override;
    TPDFContentRun(const TPDFContentRun&) = delete;
    TPDFContentRun& operator=(const TPDFContentRun&) = delete;

    // Runs the streams as one content (a line feed between each two). False
    // when the reader stopped early (its operator budget, damage it could
    // not pass). Exceptions of the operators reach the caller; the canvas's
    // clip stack is balanced again in any case.
    bool Run(const std::vector<std::string_view>& streams);
    // Where the reader stands in the content (after the current operator).
    std::size_t Position() const;
    // The fonts that text is drawn with, and the masks of its glyphs (none:
    // every glyph as an outline); both outlive the run and pass to nested
    // runs. Without fonts text draws nothing.
    void SetFonts(TPDFFontCollection* fonts, TPDFGlyphCache* glyphs);

    // Decoded image XObjects are kept here (not owned) for the runs of a
    // page; without one a run keeps its own. Nested runs share their caller's.
    void SetImageCache(TPDFImageCache* cache) { FImages = cache; }
    // The document's optional-content states (not owned); without them a
    // group shows unless its own viewing usage is OFF.
    void SetOptionalContent(const TPDFOptionalContent* optional) { FOptional = optional; }
    // Inside optional content that is hidden: nothing is painted, while the
    // state, clipping included, still changes.
    bool Hidden() const { return FHiddenByCaller || FMarked.Hidden(); }

    void Operator(TPDFContentOperator op, TPDFOperands& operands) override;
    void InlineImage(const TPDFInlineImage& image) override;

    // Contents run inside contents (forms, glyph procedures, appearances) at
    // most this deep below the page. The object parser's PDFNestingLimit of
    // the namespace is another limit; this one is meant inside the run.
    static constexpr int PDFNestingLimit = 32;

    // Runs another content on the same canvas from the current graphics
    // state, with matrix concatenated to the CTM, inside a save and restore
    // of its own (the canvas's clip balanced however it ends). Its resources
    // are resources, this run's when none. False, with a warning, when the
    // nesting limit is reached, when objectNumber (when above 0) is already
    // running in the chain of this run and its callers, or when the content
    // was cut short. Exceptions of the nested operators reach the caller.
    bool RunNested(const std::vector<std::string_view>& streams, const TPDFDictionary* resources,
                   const TPDFMatrix& matrix, int64_t objectNumber);
    // A Form XObject (its /Matrix, /BBox clip and /Resources) with placement
    // concatenated after its own matrix; objectNumber as for RunNested.
    bool DrawForm(const TPDFStream& form, const TPDFMatrix& placement, int64_t objectNumber);

private:
    // The corners of a clipping rectangle in the nested content's space.
    struct TClipBox {
        double X1, Y1, X2, Y2;
    };
    // Adds to the chain's work; false (the run stopped, with a warning) once it is over the limit.
    bool Charge(uint64_t work);
    // Charges what the canvas did beyond the calls (dashes cut) since its ExtraWork was before.
    bool ChargeCanvas(uint64_t before);
    // Whether a nested content may start: the depth, the chain's objects and its work allow it.
    bool MayNest(int64_t objectNumber);
    // A form's or a pattern's content decoded, once for the chain while the cache has room.
    std::shared_ptr<const std::string> DecodedContent(const TPDFStream& stream, int64_t objectNumber);
    bool RunNestedClipped(const std::vector<std::string_view>& streams, const TPDFDictionary* resources,
                          const TPDFMatrix& matrix, int64_t objectNumber, const TClipBox* clip);
    void ClipRectangle(const TClipBox& box);
    // Do: forms and images of the resources' /XObject dictionary.
    void DrawXObject(const std::string& name);
    void DrawImage(const TPDFStream& image, int32_t objectNumber, int32_t generation);
    void PaintImage(const TPDFImageDecoder& decoder);
    // Charges the work of a decoded picture; false when that is over the budget.
    bool ChargePicture(const TPDFImageDecoder& decoder);
    TPDFImageCache& Images();
    // Hands a nested run what the runs of a chain share: its place in the
    // chain, the budget, the caches, fonts and optional content.
    void Adopt(TPDFContentRun& nested, int64_t objectNumber);

    // Shadings and patterns (PDFContentRunPatterns.cpp). sh: the shading
    // over the current clip.
    void DrawShading(const std::string& name);
    // scn in a Pattern space: the named pattern's paint, in the colour of the
    // numbers before the name for an uncoloured one.
    void SetPattern(bool stroke, TPDFOperands& operands, TPDFColorSpace& space);
    std::shared_ptr<TPDFPaint> PatternPaint(const std::string& name, TColor color);
    // A tiling pattern placed on the device by toDevice (pattern space to device pixels).
    std::shared_ptr<TPDFPaint> TilePaint(const TPDFStream& pattern, int64_t objectNumber, const TPDFMatrix& toDevice,
                                         TColor color);
    // Draws a tiling pattern's cell as often as its picture needs, onto tile.
    bool DrawCells(const TPDFStream& pattern, int64_t objectNumber, TPDFGenericCanvas& tile,
                   const TPDFMatrix& cellToTile, const double* box, const double* steps, const double* area);
    void ForgetPatterns();
    // Charges the pixels that the paints of the current state have painted
    // since before; false once over the budget.
    bool ChargePaints(uint64_t before);
    uint64_t PaintedPixels() const;

    // Marked content (BMC, BDC, EMC) and optional content.
    void BeginMarkedContent(const std::string& tag, const TPDFOperand* properties);
    void EndMarkedContent();
    // Whether an object with an /OC entry (an XObject, an annotation) shows.
    bool OptionalVisible(const TPDFDictionary& dictionary) const;
    const TPDFOptionalContent& Optional() const;
    // Graphics state, paths and clipping.
    void SaveState();
    void RestoreState();
    void ConcatMatrix(TPDFOperands& operands);
    void SetDash(const TPDFOperand& array, double phase);
    void SetDashArray(std::vector<double> dash, double phase);
    void ApplyExtGState(const std::string& name);
    TPDFPoint ToDevice(double x, double y) const;
    void OpenPath();
    void MoveTo(TPDFPoint point);
    void LineTo(TPDFPoint point);
    // False (with a warning) for points beyond the number range, which are left out.
    bool Usable(std::initializer_list<TPDFPoint> points);
    void Rectangle(TPDFOperands& operands);
    // Closes the path first when close is set; fill 0 none, 1 nonzero, 2 even-odd.
    void Paint(bool stroke, int fill, bool close);
    void ApplyStrokeState();
    // A path's fill snaps a rectangle along the pixel grid to whole pixels; a glyph's does not.
    void ApplyFillState(int rule, bool snapRectangles);
    void EndPath();

    // Colour.
    void SetColorSpace(bool stroke, const std::string& name);
    void SetDeviceColor(bool stroke, int components, TPDFOperands& operands);
    void SetColor(bool stroke, TPDFOperands& operands);
    std::shared_ptr<TPDFColorSpace> FindColorSpace(const std::string& name);
    // The colour of values in the space; false when the space gives none (Pattern).
    static bool ColorOf(TPDFColorSpace& space, const std::vector<double>& values, TColor& color);
    bool Paints(const TPDFColorSpace* space) const;

    // Text.
    void TextOperator(TPDFContentOperator op, TPDFOperands& operands);
    void SelectFont(const std::string& name, double size);
    void SelectFontObject(TPDFObject* font);
    void NextLine(double tx, double ty);
    // Shows the strings of one operator; numbers between them (TJ) move back
    // by thousandths of text space.
    void ShowText(const TPDFOperand& operand);
    // Draws one glyph of a Type 3 font by running its procedure nested,
    // glyphToUser taking glyph space to the current user space.
    void DrawType3Glyph(TPDFFontCollectionData& font, uint32_t code, const TPDFMatrix& glyphToUser);
    // ET: the glyph outlines of the clipping modes become the clip.
    void EndText();
    // False, with a warning, when a point of the shape lies beyond the number range.
    bool Finite(const TPDFGenericShape& shape);
    // Adds a glyph's outline to the text object's clip while the clip is within its limit.
    void AddToTextClip(const TPDFGenericShape& outline);

    void WarnOnce(bool& warned, const std::string& message);

    TPDFContext& FContext;
    TPDFGenericCanvas& FCanvas;
    TPDFColorSpaceResolver& FResolver;
    TPDFStructure& FScratch;
    const TPDFDictionary* FResources;
    TPDFContentReader FReader;
    TPDFGraphicsState FState;
    std::vector<TPDFGraphicsState> FStack;
    // q beyond the limit, whose Q are ignored in turn.
    std::size_t FIgnoredSaves = 0;
    bool FPathOpen = false;
    TPDFPoint FCurrent;
    // Set by d1: a cached glyph's procedure sets no colour of its own.
    bool FColorLocked = false;
    // Spaces by resource name, made once per run.
    std::unordered_map<std::string, std::shared_ptr<TPDFColorSpace>> FSpaces;
    TPDFFontCollection* FFonts = nullptr;
    TPDFGlyphCache* FGlyphs = nullptr;
    // Glyph outlines of the text object in device pixels, clipped to at ET.
    TPDFGenericShape FTextClip;
    bool FTextClipPending = false;
    // The clip reached PDFTextClipCommandLimit; it grows no further in this text object.
    bool FTextClipFull = false;
    // The run that started this one, none for a page's; how deep this one
    // lies and the object whose content it runs (0 none).
    const TPDFContentRun* FParent = nullptr;
    int FDepth = 0;
    int64_t FObjectNumber = 0;
    TPDFImageCache* FImages = nullptr;
    std::unique_ptr<TPDFImageCache> FOwnImages;
    // The matrix this run started from: the space that its patterns' matrices map to.
    TPDFMatrix FBaseCTM;
    // Tiling patterns' cells that this run is drawn inside.
    int FPatternDepth = 0;
    const TPDFOptionalContent* FOptional = nullptr;
    // Open marked-content sequences and the hidden optional content among them.
    TPDFMarkedContent FMarked;
    // Started from hidden content: this whole run is.
    bool FHiddenByCaller = false;
    // What the runs of one chain share, held by the first: the work done so
    // far, in operators and their worth in decoded image pixels and content
    // bytes, which the job's ContentOperatorLimit bounds for all together;
    // and the decoded contents of forms by object number.
    struct TShared {
        uint64_t Work = 0;
        bool WarnedWork = false;
        std::unordered_map<int64_t, std::shared_ptr<const std::string>> Contents;
        std::size_t ContentBytes = 0;
        // Patterns made so far, by object and placement: a tiling's drawn
        // cell (repeated in each colour asked for) or a shading's paint.
        struct TPattern {
            std::shared_ptr<TPDFTile> Tile;
            // Pattern space to the tile's pixels; a placement moved by whole pixels keeps it.
            TPDFMatrix CellToTile;
            std::shared_ptr<TPDFPaint> Paint;
            std::size_t Bytes = 0;
        };
        std::unordered_map<std::string, TPattern> Patterns;
        std::size_t PatternBytes = 0;
    };
    std::unique_ptr<TShared> FOwnShared;
    TShared* FShared;
    bool FWarnedDepth = false;
    bool FWarnedFont = false;
    // The Type 3 font and glyph whose procedure runs nested in this run now,
    // so that the procedure's inline images are decoded once per font.
    TPDFType3Rasterizer* FType3Showing = nullptr;
    std::string FType3Glyph;
    bool FWarnedUnmatched = false;
    bool FWarnedMatrix = false;
    bool FWarnedPoint = false;
    bool FWarnedMarked = false;
    bool FWarnedShading = false;
};

} // namespace pw::pdf
