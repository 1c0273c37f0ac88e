/*
 * Renders one page of the selected document to an image file and returns 1 on success, 2 when the
 * file cannot be created, and 0 on any other failure, with the reason left in FRenderErrorText.
 * The file name is converted to wide text and the page number is held to the page range. The page
 * is then rendered in memory, using the document's optional content and its render cache, before
 * the bytes are written. A file left by a failed render or write is removed, and the page that was
 * current on entry is made current again.
 */
#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/LeafPDFJPEG.h"
#include "pdf/render/PDFPageOutput.h"
#include "pdf/render/PDFRenderCache.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace pw::pdf {

namespace {

// The resolution asked for is used as it is.
constexpr double ResolutionScale = 1.0;

} // namespace

void TLeafPDF::SetRenderJPEGQuality(int quality)
{
    // Out-of-range qualities are held rather than refused: 0 becomes 1 and 150 becomes 100.
    FRenderJPEGQuality = std::clamp(quality, 1, 100);
}

int TLeafPDF::RenderPageImageToFile(double resolution, int32_t page, int outputKind, std::string_view fileName)
{
    FRenderErrorText.clear();
    const int index = IndexOf(FSelected);
    if (index < 0) {
        FRenderErrorText = "No document is selected";
        return 0;
    }
    TEntry& entry = FDocuments[static_cast<std::size_t>(index)];
    const int32_t selected = CurrentPageNumber();
    std::u16string wide;
    bool created = false;
    int result = 0;
    try {
        wide = UTF16BEOrUTF8ToWide(fileName);
        TPDFPageTree& tree = FSelected->PageTree();
        const int32_t pages = tree.PageCount();
        // Page 0 or below becomes 1, and one past the last page becomes the last; a document with
        // no pages still asks for page 1.
        page = std::clamp(page, 1, std::max(pages, 1));

        std::unique_ptr<TLeafPDFWideFileStream> file;
        try {
            if (!wide.empty())
                file = OpenWideFileStream(wide, fmCreateWide);
        } catch (const std::exception&) {
            file.reset();
        }
        // An empty name and an open that throws both leave no stream, so the later removal step
        // has no file to delete.
        created = file != nullptr;
        if (!created) {
            FRenderErrorText = "The file cannot be created";
            result = 2;
        } else {
            std::string picture;
            // Kept with the document, so its fonts are parsed once for all its pages.
            if (!entry.RenderCache)
                entry.RenderCache = std::make_unique<TPDFRenderCache>(*entry.Context);
            bool written = RenderPageToBytes(*entry.Context, tree.GetPageDictionary(page),
                                             PDFOptionalContentProperties(FSelected->GetCatalog()), outputKind,
                                             TGDIPlusSettings{}, FRenderJPEGQuality, resolution * ResolutionScale,
                                             picture, FRenderErrorText, entry.RenderCache.get());
            if (written) {
                const auto size = static_cast<int64_t>(picture.size());
                written = file->Write(picture.data(), size) == size;
                if (!written)
                    FRenderErrorText = "The picture could not be written to the file";
            }
            result = written ? 1 : 0;
        }
    } catch (const std::exception& error) {
        FRenderErrorText = std::string("Rendering exception: ") + error.what();
        result = 0;
    }
    // No half-written picture is left behind for the caller to show.
    if (created && result != 1)
        RemoveFile(wide);
    if (selected > 0)
        MakePageCurrent(selected);
    return result;
}

} // namespace pw::pdf
