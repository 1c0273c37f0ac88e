/*
 * Checks how the renderer draws page annotations by comparing a recording canvas's call log, as
 * text, with the expected log. SetUp stores appearance streams and one optional content group
 * under object numbers 50 to 54, so annotations can point at them as "50 0 R" and so on. Draw
 * wraps one annotation in a fresh page, draws it with page resources that define the graphics
 * state /G, and returns the log. The tests cover fitting an appearance to its rectangle, choosing
 * an appearance state, the flags and optional content that hide an annotation, text in
 * appearances, and a failing annotation that must not stop the ones after it.
 */
#include "pdf/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::pdf::test;

class AnnotationsTest : public RendererTest {
protected:
    void SetUp() override
    {
        // BBox [0 0 2 1] into Rect [10 10 30 20] scales by 10 both ways, so this fill lands on
        // exactly the box that the `fill` expectation traces.
        Indirect(Stream("0 0 2 1 re f", "<< /BBox [0 0 2 1] >>"), 50);
        // Turned a quarter by its matrix: the turned box is what fits the rectangle.
        Indirect(Stream("0 0 1 1 re f", "<< /BBox [0 0 2 1] /Matrix [0 1 -1 0 0 0] >>"), 51);
        // Has no /Resources, so /G resolves only through the page resources that Draw passes,
        // which set line width 2.
        Indirect(Stream("/G gs 0 0 m 1 1 l S", "<< /BBox [0 0 1 1] >>"), 52);
        // Carries its optional content group inline, with the view state off.
        Indirect(Stream("0 0 1 1 re f", "<< /BBox [0 0 1 1] /OC << /Type /OCG /Usage << /View << /ViewState /OFF "
                                        ">> >> >> >>"),
                 53);
        // The same kind of group as a separate object, for annotations that name it through /OC 54
        // 0 R.
        Indirect(Dictionary("<< /Type /OCG /Usage << /View << /ViewState /OFF >> >> >>"), 54);
    }
    // Each call builds a new page and reuses object number 60 for the annotation, so cases do not
    // see each other.
    std::string Draw(const std::string& annotation)
    {
        TPDFDictionary* page = Dictionary("<< /Annots [] >>");
        PDFCast<TPDFArray>(page->GetValue("Annots"))->Add(Indirect(Dictionary(annotation), 60));
        const TPDFDictionary* resources = Dictionary("<< /ExtGState << /G << /LW 2 >> >> >>");
        TRecordingCanvas canvas;
        TPDFRenderer renderer(FContext);
        renderer.DrawAnnotations(canvas, *page, resources);
        // Every clip push must be popped again, including for annotations that end up drawing
        // nothing.
        EXPECT_EQ(canvas.Pushes, canvas.Pops);
        return canvas.Text();
    }
};

TEST_F(AnnotationsTest, NormalAppearancesFitTheirRectangle)
{
    // The outline of Rect [10 10 30 20], from its lower left corner and counter-clockwise.
    const std::string box = "BeginPath; MoveTo 10 10; LineTo 30 10; LineTo 30 20; LineTo 10 20; ClosePath; ";
    // An appearance is clipped to its rectangle and then drawn; for stream 50 the scaled box
    // equals the rectangle, so the same outline is both clipped and filled.
    const std::string fill = "PushClip; " + box + "Clip 1; EndPath; " + box + "Fill; PopClip";
    // For stream 51 the matrix maps the unit square to x from -1 to 0 and y from 0 to 2 inside the
    // turned box; fitting that 1 x 2 box to the 20 x 10 rectangle gives x' = 10 + 20(x + 1) and y'
    // = 10 + 5y, so (0,0) goes to (30,10) and (-1,1) to (10,15).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<< /Subtype /Square /Rect [10 10 30 20] /AP << /N 50 0 R >> >>", fill},
        // Corners in any order; the Print flag alone does not hide it.
        {"<< /Rect [30 20 10 10] /F 4 /AP << /N 50 0 R >> >>", fill},
        {"<< /Rect [10 10 30 20] /AP << /N 51 0 R >> >>",
         "PushClip; BeginPath; MoveTo 30 10; LineTo 30 20; LineTo 10 20; LineTo 10 10; ClosePath; Clip 1; EndPath; "
         "BeginPath; MoveTo 30 10; LineTo 30 15; LineTo 10 15; LineTo 10 10; ClosePath; Fill; PopClip"},
        // /AS picks the state's appearance; without it a set of states draws nothing.
        {"<< /Subtype /Widget /Rect [10 10 30 20] /AS /Off /AP << /N << /On 51 0 R /Off 50 0 R >> >> >>", fill},
        {"<< /Subtype /Widget /Rect [10 10 30 20] /AP << /N << /On 51 0 R /Off 50 0 R >> >> >>", ""},
        {"<< /Rect [10 10 30 20] /AS /Other /AP << /N << /On 51 0 R >> >> >>", ""},
        // Hidden and NoView flags, a zero-width rectangle, no rectangle, optional content off.
        {"<< /Rect [10 10 30 20] /F 2 /AP << /N 50 0 R >> >>", ""},
        {"<< /Rect [10 10 30 20] /F 32 /AP << /N 50 0 R >> >>", ""},
        {"<< /Rect [10 10 10 20] /AP << /N 50 0 R >> >>", ""},
        {"<< /AP << /N 50 0 R >> >>", ""},
        {"<< /Rect [10 10 30 20] /OC 54 0 R /AP << /N 50 0 R >> >>", ""},
        {"<< /Rect [10 10 30 20] /AP << /N 53 0 R >> >>", ""},
        // An appearance without resources uses the page's.
        {"<< /Rect [0 0 1 1] /AP << /N 52 0 R >> >>",
         "PushClip; BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; Clip 1; EndPath; "
         "BeginPath; MoveTo 0 0; LineTo 1 1; Width 2; Stroke; PopClip"},
    };
    // The annotation text is streamed on failure to name the case that differs.
    for (const auto& [annotation, expected] : cases)
        EXPECT_EQ(Draw(annotation), expected) << annotation;
}

// The text of filled fields, FreeText notes and stamps is drawn with the
// render's fonts: from the appearance's own resources, or the page's.
TEST_F(AnnotationsTest, TextInAppearancesIsDrawn)
{
    // Stream 55 brings its own Helvetica under /Helv.
    Indirect(Stream("BT /Helv 10 Tf 2 4 Td (Hi) Tj ET", "<< /BBox [0 0 40 20] /Resources << /Font << /Helv "
                                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                                                        ">> >> >>"),
             55);
    // Stream 56 names /F1 but has no resources, so the font can come only from the page.
    Indirect(Stream("0 g BT /F1 10 Tf 2 4 Td (Note) Tj ET", "<< /BBox [0 0 40 20] >>"), 56);
    // Counts the GlyphMask entries in a log; the expected counts equal the number of characters
    // shown, "Hi" and "Note".
    const auto glyphs = [](const std::string& drawn) {
        std::size_t count = 0;
        for (std::size_t at = drawn.find("GlyphMask"); at != std::string::npos; at = drawn.find("GlyphMask", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(glyphs(Draw("<< /Subtype /Widget /FT /Tx /V (Hi) /Rect [10 10 50 30] /AP << /N 55 0 R >> >>")), 2u);

    // Built by hand rather than through Draw, because Draw's page resources hold no /F1 font.
    TPDFDictionary* page = Dictionary("<< /Annots [] >>");
    PDFCast<TPDFArray>(page->GetValue("Annots"))
        ->Add(Indirect(Dictionary("<< /Subtype /FreeText /Rect [10 10 50 30] /AP << /N 56 0 R >> >>"), 61));
    const TPDFDictionary* resources =
        Dictionary("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>");
    TRecordingCanvas canvas;
    TPDFRenderer renderer(FContext);
    renderer.DrawAnnotations(canvas, *page, resources);
    EXPECT_EQ(glyphs(canvas.Text()), 4u);
}

// Fails at the first fill only.
class TFailingOnceCanvas : public TRecordingCanvas {
public:
    // Throws from the first FillPath only; every later fill is recorded as usual.
    void FillPath() override
    {
        if (!FFailed) {
            FFailed = true;
            throw std::runtime_error("canvas failed");
        }
        TRecordingCanvas::FillPath();
    }

private:
    // Set before the throw, so the failure happens exactly once.
    bool FFailed = false;
};

// The first annotation's fill throws; the second, whose Rect [0 0 2 1] matches stream 50's box,
// must still be drawn in full, and the clip pushes must balance despite the exception.
TEST_F(AnnotationsTest, OneThatFailsLeavesTheOthersDrawn)
{
    TPDFDictionary* page = Dictionary("<< /Annots [] >>");
    auto* annotations = PDFCast<TPDFArray>(page->GetValue("Annots"));
    annotations->Add(Indirect(Dictionary("<< /Rect [0 0 1 1] /AP << /N 50 0 R >> >>"), 61));
    annotations->Add(Indirect(Dictionary("<< /Rect [0 0 2 1] /AP << /N 50 0 R >> >>"), 62));
    TFailingOnceCanvas canvas;
    TPDFRenderer renderer(FContext);
    // No page resources at all; stream 50 needs none.
    renderer.DrawAnnotations(canvas, *page, nullptr);
    EXPECT_EQ(canvas.Pushes, canvas.Pops);
    // The end of the second annotation's outline followed by its fill proves that it was drawn
    // after the failure.
    EXPECT_NE(canvas.Text().find("LineTo 2 1; LineTo 0 1; ClosePath; Fill; PopClip"), std::string::npos);
    // The warning carries the exception's message.
    EXPECT_TRUE(Warned("Annotation not drawn: canvas failed"));
}

} // namespace
} // namespace pw::pdf
