#pragma once

// Holds the renderer to two other PDF renderers: a one-page file that a
// test describes is written, rendered by TPDFRenderer and by poppler's
// pdftoppm and MuPDF's mutool draw, and the three pictures are compared
// in grey after a 3 x 3 box blur, as a peak signal-to-noise ratio.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pw::test {

// One extra object of the file; with StreamData it is a stream and Body
// holds the entries of its dictionary besides /Length.
struct TRenderObject {
    int Number = 0;
    std::string Body;
    std::optional<std::string> StreamData;
};

// A one-page file: objects 1 (catalog, with CatalogEntries), 2 (the /Pages root, with
// ParentEntries), 3 (the page, with PageEntries and /Resources) and 4 (its
// content); Objects may use numbers from 10 on.
struct TRenderCase {
    std::string Name;
    std::string Content;
    std::string Resources;
    std::string PageEntries = "/MediaBox [0 0 150 120]";
    std::string ParentEntries;
    std::vector<TRenderObject> Objects;
    double Resolution = 96;
    std::string CatalogEntries;
    // Decibels by which the row may fall short of both bounds: a difference
    // known and not yet mended, which the row keeps from growing.
    double Shortfall = 0;
};

std::string RenderCaseFile(const TRenderCase& renderCase);

// An ICC profile that LittleCMS writes, the same bytes on every run: sRGB,
// or a grey one with gamma 2.2.
std::string TestProfile(bool rgb);

class TPDFFileBuilder;
// Writes each object into the file, streams as streams.
void WriteRenderObjects(TPDFFileBuilder& file, const std::vector<TRenderObject>& objects);

// Ratios in decibels; 99 for pictures that agree exactly.
struct TRenderComparison {
    bool Rendered = false; // all three renderers made a picture
    std::string Failure;   // why not
    double OursPoppler = 0;
    double OursMuPDF = 0;
    double PopplerMuPDF = 0;
    int Width = 0, Height = 0; // our picture's size
    int PopplerWidth = 0, PopplerHeight = 0, MuPDFWidth = 0, MuPDFHeight = 0;

    // At least Threshold against both; where the two others differ from each other by
    // more, no further from either than they are from each other. Either bound
    // gives TieMargin where the two others are near it: a picture that is one
    // of theirs to the pixel edge is as far from the other as they are, a few
    // tenths of a decibel either way.
    bool Agrees(double shortfall = 0) const;
    std::string Describe() const;
    static constexpr double Threshold = 31.0;
    static constexpr double TieMargin = 0.5;
};

// Whether pdftoppm and mutool can be run.
bool RenderOraclesPresent();

// Renders the file's first page, with the catalog's optional content
// configuration as pages are rendered for a book, at resolution (dots per inch) by the three
// renderers in folder. With PW_RENDER_COMPARE_KEEP naming a folder, the
// three pictures are also left there as <name>-ours.png, -poppler.png and -mupdf.png.
TRenderComparison CompareRenders(const std::string& pdf, const std::string& name, const std::filesystem::path& folder,
                                 double resolution = 96);

// A file that another program wrote: command is run and the file at output
// read; empty when the command fails. Ghostscript's file identifier, made
// from the time, is zeroed, so that the bytes stay the same from run to run.
std::string Produced(const std::string& command, const std::filesystem::path& output);

struct TProducedPage {
    std::string Name;
    std::string Pdf;
    // As TRenderCase::Shortfall.
    double Shortfall = 0;
};

} // namespace pw::test
