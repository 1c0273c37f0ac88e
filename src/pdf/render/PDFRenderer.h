#pragma once

// Turns one page of a PDF document into a picture: it sets up the page's
// output and base matrix, runs the page's content through TPDFContentRun
// onto a TPDFPicasso canvas, then draws the annotations' appearances
// (PDFRendererAnnotations.cpp). It is made for one page render.

#include "pdf/document/PDFMatrix.h"
#include "pdf/render/PDFPicasso.h"

#include <QImage>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFColorSpaceResolver;
class TPDFContentRun;
class TPDFContext;
class TPDFDictionary;
class TPDFFontCollection;
class TPDFGenericCanvas;
class TPDFGlyphCache;
class TPDFImageCache;
class TPDFObject;
class TPDFOptionalContent;
class TPDFRenderCache;
class TPDFStructure;

// Largest page bitmap: its side and its pixels. A larger page is rendered at a lower resolution.
inline constexpr int PDFMaxBitmapSide = 16384;
inline constexpr uint64_t PDFMaxBitmapPixels = uint64_t(64) << 20;

class TPDFRenderer {
public:
    // Limits and warnings come from the job's context, which must outlive the renderer.
    explicit TPDFRenderer(TPDFContext& context);
    ~TPDFRenderer();
    TPDFRenderer(const TPDFRenderer&) = delete;
    TPDFRenderer& operator=(const TPDFRenderer&) = delete;

    // Dots per inch; 0 (or anything not above 0) renders at 1.
    void SetResolution(double resolution) { FResolution = resolution; }
    double Resolution() const { return FResolution; }
    // The page dictionary to render, not owned.
    void SetPage(TPDFDictionary* page) { FPage = page; }
    void SetGDIPlusSettings(const TGDIPlusSettings& settings) { FSettings = settings; }
    // Whether small upright glyphs are drawn from cached coverage masks (the
    // default) or every glyph as an outline.
    void SetGlyphMasks(bool masks) { FGlyphMasks = masks; }
    // The fonts and glyph masks that the document's earlier pages on this
    // thread left (not owned); none: the renderer keeps its own for its page.
    void SetCache(TPDFRenderCache* cache);

    // The fonts, loaded with rasterizers as the content selects them.
    TPDFFontCollection& Fonts();
    const TPDFGlyphCache& Glyphs() const;
    // The render's colour spaces, made once for all its runs and images.
    const TPDFColorSpaceResolver& ColorSpaces() const { return *FResolver; }
    // The catalog's /OCProperties (not owned), whose default configuration
    // says which optional content shows; none: each group's own viewing usage.
    void SetOptionalContent(const TPDFDictionary* properties);

    // Renders the page into Bitmap(), white where nothing is drawn. ErrorText
    // is empty on success; what was drawn before a failure stays.
    void RenderPage();
    const QImage& Bitmap() const { return FBitmap; }
    // The resolution the page was rendered at, lower than asked when the bitmap would be too large.
    double RenderedResolution() const { return FRenderedResolution; }
    const std::string& ErrorText() const { return FErrorText; }

    // Runs one content (streams joined as one) on the canvas, starting from
    // CTM(). False, with ErrorText set, when an operator failed; a content
    // cut short by its operator budget is warned and drawn as far as read.
    bool RunContent(TPDFGenericCanvas& canvas, const std::vector<std::string_view>& streams,
                    const TPDFDictionary* resources);

    // Draws the normal appearances of the page's annotations that show, each
    // placed on its /Rect, starting from CTM(); the page's resources serve
    // appearances without their own. An appearance that fails is warned and
    // the others are drawn.
    void DrawAnnotations(TPDFGenericCanvas& canvas, const TPDFDictionary& page, const TPDFDictionary* resources);

    // The matrix a run starts from: after RenderPage, the page's base matrix.
    const TPDFMatrix& CTM() const { return FCTM; }
    void SetCTM(const TPDFMatrix& ctm) { FCTM = ctm; }
    TPDFPoint ToDevice(TPDFPoint point) const { return TransformPoint(FCTM, point); }

    // The value under key, resolved; when absent, that of the /Parent chain.
    static TPDFObject* InheritedValue(const TPDFDictionary& dictionary, std::string_view key);

private:
    // What every run of the render shares: fonts, glyph masks, decoded
    // images and the optional-content states.
    void Prepare(TPDFContentRun& run);

    TPDFContext& FContext;
    std::unique_ptr<TPDFColorSpaceResolver> FResolver;
    // Objects made from operands (colour-space names) live here for the render.
    std::unique_ptr<TPDFStructure> FScratch;
    // Fonts and glyph masks: the caller's, kept by one thread for a
    // document, or the renderer's own; renders on other threads share none.
    std::unique_ptr<TPDFRenderCache> FOwnCache;
    TPDFRenderCache* FCache;
    bool FGlyphMasks = true;
    // Image XObjects decoded for the page, shared by its runs.
    std::unique_ptr<TPDFImageCache> FImages;
    std::unique_ptr<TPDFOptionalContent> FOptional;
    TGDIPlusSettings FSettings;
    double FResolution = 72;
    double FRenderedResolution = 0;
    TPDFDictionary* FPage = nullptr;
    QImage FBitmap;
    TPDFMatrix FCTM;
    std::string FErrorText;
};

} // namespace pw::pdf
