/*
 * Renders a page with TPDFRenderer and encodes its bitmap as JPEG, PNG or BMP into a byte string.
 * RenderPageToBytes rejects other kinds before drawing, sets up the renderer, draws, and refuses a
 * page that reported any error or has no bitmap. WritePicture then encodes it. A std::bad_alloc or
 * other std::exception becomes error text, and every failure returns false with out empty.
 */
#include "pdf/render/PDFPageOutput.h"

#include "pdf/render/LeafPDFJPEG.h"
#include "pdf/render/LeafPDFPNG.h"
#include "pdf/render/PDFRenderer.h"

#include <QBuffer>

#include <cmath>
#include <exception>
#include <new>

namespace pw::pdf {

namespace {

// True only when the kind is one of the three and the encoder produced bytes.
bool WritePicture(TPDFContext& context, const QImage& bitmap, int outputKind, int jpegQuality, double resolution,
                  std::string& out)
{
    switch (outputKind) {
    case PageOutputJPEG:
        out = EncodePageJPEG(context, bitmap, jpegQuality);
        return !out.empty();
    case PageOutputPNG: {
        TPNGWriter writer(bitmap);
        // The resolution is rounded to whole dots per inch, so 149.6 becomes 150.
        writer.SetResolution(int(std::lround(resolution)));
        writer.SaveToStream(out);
        return !out.empty();
    }
    case PageOutputBMP: {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Qt's BMP writer goes into a buffer in memory, copied out once it succeeds.
        if (!bitmap.save(&buffer, "BMP"))
            return false;
        out.assign(buffer.data().constData(), std::size_t(buffer.data().size()));
        return !out.empty();
    }
    default:
        return false;
    }
}

} // namespace

bool RenderPageToBytes(TPDFContext& context, TPDFDictionary* page, const TPDFDictionary* ocProperties, int outputKind,
                       const TGDIPlusSettings& settings, int jpegQuality, double resolution, std::string& out,
                       std::string& errorText, TPDFRenderCache* cache)
{
    out.clear();
    errorText.clear();
    // Checked before any drawing, so an unknown kind costs no render.
    if (outputKind != PageOutputJPEG && outputKind != PageOutputPNG && outputKind != PageOutputBMP) {
        errorText = "Output kind " + std::to_string(outputKind) + " is not written";
        return false;
    }
    try {
        TPDFRenderer renderer(context);
        renderer.SetCache(cache);
        renderer.SetGDIPlusSettings(settings);
        renderer.SetResolution(resolution);
        renderer.SetPage(page);
        renderer.SetOptionalContent(ocProperties);
        renderer.RenderPage();
        // A page drawn in part is no page to show.
        if (!renderer.ErrorText().empty()) {
            errorText = renderer.ErrorText();
            return false;
        }
        if (renderer.Bitmap().isNull()) {
            errorText = "The page was not drawn";
            return false;
        }
        // The PNG records the resolution the renderer reports having used, not the one it was
        // asked for.
        if (!WritePicture(context, renderer.Bitmap(), outputKind, jpegQuality, renderer.RenderedResolution(), out)) {
            out.clear();
            errorText = "The page picture could not be written";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        errorText = "Out of memory while rendering the page";
    } catch (const std::exception& error) {
        errorText = std::string("Rendering exception: ") + error.what();
    }
    // A writer that threw after filling part of out leaves no bytes behind.
    out.clear();
    return false;
}

} // namespace pw::pdf
