/*
 * Builds one-page test PDFs from render cases and compares a page drawn by TPDFRenderer with the
 * same page drawn by pdftoppm and by mutool. CompareRenders writes the file into the given folder,
 * renders it here, runs both tools, loads their PNGs and records three blurred grey PSNR figures.
 * Agrees and Describe then read that record. TestProfile makes the ICC bytes for embedding, and
 * Produced zeroes a generated PDF's /ID so that its bytes repeat from run to run.
 */
#include "pdf/render/RenderComparison.h"

#include "pdf/ReaderAgreement.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/render/PDFRenderer.h"

#include <QImage>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace pw::test {

namespace {

// One decimal place: 31.46 becomes "31.5 dB".
std::string Decibels(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", value);
    return text;
}

} // namespace

// With rgb, lcms2's built-in sRGB profile; otherwise a grey profile with a 2.2 gamma curve on the
// D50 white point. Any lcms2 failure gives an empty string.
std::string TestProfile(bool rgb)
{
    cmsHPROFILE profile = nullptr;
    if (rgb) {
        profile = cmsCreate_sRGBProfile();
    } else {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
    }
    cmsUInt32Number size = 0;
    std::string bytes;
    // The first save, with no buffer, only reports the size; the second fills the string.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    // A fixed creation date (2020-01-01), so the page is the same on every run.
    if (bytes.size() >= 36)
        bytes.replace(24, 12, std::string("\x07\xe4\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00", 12));
    return bytes;
}

// The case gets objects 1 to 4 (catalog, page tree, page, content). Its own Objects are written
// after these under their own numbers.
std::string RenderCaseFile(const TRenderCase& renderCase)
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R" +
                       (renderCase.CatalogEntries.empty() ? std::string() : " " + renderCase.CatalogEntries) + " >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + renderCase.ParentEntries + " >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R " + renderCase.PageEntries + " /Resources << " + renderCase.Resources +
                       " >> /Contents 4 0 R >>");
    file.Stream(4, renderCase.Content);
    WriteRenderObjects(file, renderCase.Objects);
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

// An object with StreamData becomes a stream, and Body is used as its dictionary.
void WriteRenderObjects(TPDFFileBuilder& file, const std::vector<TRenderObject>& objects)
{
    for (const TRenderObject& object : objects) {
        if (object.StreamData)
            file.Stream(object.Number, *object.StreamData, object.Body);
        else
            file.Object(object.Number, object.Body);
    }
}

// The bar is the threshold, lowered to the readers' own agreement less TieMargin when they
// disagree more. For example, with Threshold 30, PopplerMuPDF 25, TieMargin 2 and shortfall 1,
// both of our scores must reach 22.
bool TRenderComparison::Agrees(double shortfall) const
{
    if (!Rendered)
        return false;
    const double needed = std::min(Threshold, PopplerMuPDF - TieMargin) - shortfall;
    return OursPoppler >= needed && OursMuPDF >= needed;
}

// Without a render, only the failure text is returned.
std::string TRenderComparison::Describe() const
{
    if (!Rendered)
        return Failure;
    return "ours/pdftoppm " + Decibels(OursPoppler) + ", ours/mutool " + Decibels(OursMuPDF) + ", pdftoppm/mutool " +
           Decibels(PopplerMuPDF) + "; sizes " + std::to_string(Width) + "x" + std::to_string(Height) + ", " +
           std::to_string(PopplerWidth) + "x" + std::to_string(PopplerHeight) + ", " + std::to_string(MuPDFWidth) +
           "x" + std::to_string(MuPDFHeight);
}

// Both tools must answer their version option with exit status 0.
bool RenderOraclesPresent()
{
    return RunCommand("pdftoppm -v") == 0 && RunCommand("mutool -v") == 0;
}

TRenderComparison CompareRenders(const std::string& pdf, const std::string& name, const std::filesystem::path& folder,
                                 double resolution)
{
    TRenderComparison result;
    const std::filesystem::path file = folder / (name + ".pdf");
    WriteBytes(file, pdf);

    pw::pdf::TPDFContext context;
    pw::pdf::TPDFDocument document(context);
    // A file with no pages fails like one that does not load.
    if (!document.LoadFromString(pdf) || document.PageCount() < 1) {
        result.Failure = "the file does not open";
        return result;
    }
    document.PageTree().SelectPage(1);
    pw::pdf::TPDFRenderer renderer(context);
    renderer.SetResolution(resolution);
    // Passes the catalog's OCProperties so optional content is shown or hidden as the readers
    // would.
    if (pw::pdf::TPDFDictionary* catalog = document.GetCatalog())
        renderer.SetOptionalContent(pw::pdf::PDFCast<pw::pdf::TPDFDictionary>(catalog->GetValue("OCProperties", true)));
    renderer.SetPage(document.PageTree().SelectedPageDictionary());
    renderer.RenderPage();
    const QImage ours = renderer.Bitmap();
    // Any error text counts as a failure, even when a bitmap was produced.
    if (ours.isNull() || !renderer.ErrorText().empty()) {
        result.Failure = "TPDFRenderer: " + renderer.ErrorText();
        return result;
    }

    // pdftoppm draws the media box unless told to take the crop box, as the others do.
    const std::string dpi = std::to_string(int(std::lround(resolution)));
    const std::filesystem::path popplerBase = folder / (name + "-poppler");
    const std::filesystem::path mupdfFile = folder / (name + "-mupdf.png");
    // -singlefile makes pdftoppm write popplerBase plus ".png", which is the name loaded below.
    std::string output;
    if (RunCommand("pdftoppm -r " + dpi + " -cropbox -png -singlefile " + Quoted(file) + " " + Quoted(popplerBase),
                   &output) != 0) {
        result.Failure = "pdftoppm failed: " + output;
        return result;
    }
    if (RunCommand("mutool draw -q -r " + dpi + " -o " + Quoted(mupdfFile) + " " + Quoted(file) + " 1", &output) != 0) {
        result.Failure = "mutool draw failed: " + output;
        return result;
    }
    const QImage poppler(QString::fromStdString(popplerBase.string() + ".png"));
    const QImage mupdf(QString::fromStdString(mupdfFile.string()));
    if (poppler.isNull() || mupdf.isNull()) {
        result.Failure = "an oracle's picture does not load";
        return result;
    }
    result.Rendered = true;
    result.Width = ours.width();
    result.Height = ours.height();
    result.PopplerWidth = poppler.width();
    result.PopplerHeight = poppler.height();
    result.MuPDFWidth = mupdf.width();
    result.MuPDFHeight = mupdf.height();
    // The readers' score against each other feeds the bar that Agrees lowers.
    result.OursPoppler = BlurredGreyPSNR(ours, poppler);
    result.OursMuPDF = BlurredGreyPSNR(ours, mupdf);
    result.PopplerMuPDF = BlurredGreyPSNR(poppler, mupdf);

    // When the environment variable is set and not empty, all three pictures are copied there for
    // inspection.
    if (const char* keep = std::getenv("PW_RENDER_COMPARE_KEEP"); keep && *keep) {
        const std::filesystem::path into(keep);
        std::filesystem::create_directories(into);
        ours.save(QString::fromStdString((into / (name + "-ours.png")).string()));
        poppler.save(QString::fromStdString((into / (name + "-poppler.png")).string()));
        mupdf.save(QString::fromStdString((into / (name + "-mupdf.png")).string()));
    }
    return result;
}

// A failing command gives an empty string, not a partial file.
std::string Produced(const std::string& command, const std::filesystem::path& output)
{
    std::string printed;
    if (RunCommand(command, &printed) != 0)
        return {};
    std::string pdf = ReadBytes(output);
    static const std::regex identifier("/ID ?\\[ ?<([0-9A-Fa-f]+)> ?<([0-9A-Fa-f]+)> ?\\]");
    std::smatch found;
    // Only the first /ID is changed. Each hex string is replaced by zeros of the same length, so
    // the second match's position stays valid after the first replacement and no byte offsets in
    // the file move.
    if (std::regex_search(pdf, found, identifier))
        for (int part = 1; part <= 2; ++part)
            pdf.replace(std::size_t(found.position(part)), std::size_t(found.length(part)),
                        std::string(std::size_t(found.length(part)), '0'));
    return pdf;
}

} // namespace pw::test
