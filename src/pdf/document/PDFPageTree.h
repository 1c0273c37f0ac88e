#pragma once

// The page tree of one document: it counts and finds pages, keeps one
// selected page with its size, content streams, content buffer and
// annotations, and adds and deletes pages. Drawing a page and reading its
// text belong to the layers above (pdf/render, pdf/fonts); they start from
// JoinedContent and GetResources of the selected page.

#include "pdf/document/PDFAnnots.h"
#include "pdf/document/PDFPainter.h"
#include "pdf/document/PDFStructure.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pw::pdf {

// Default page size in points.
inline constexpr double DefaultPageWidth = 612;
inline constexpr double DefaultPageHeight = 792;
// A reused content stream grows up to this many bytes before a new one starts.
inline constexpr std::size_t ContentReuseLimit = 500000;

// The value of key on the page or, failing that, on its /Parent chain
// (references followed); none when no node has it. A chain that loops or
// runs deeper than the job's page-tree limit ends with a warning. Without
// resolve the value comes as the node holds it, a reference as a reference.
TPDFObject* InheritedPageValue(TPDFDictionary* page, std::string_view key, bool resolve = true);

// A page's box as it is drawn: its crop box cut to its media box (the
// media box when the two do not meet, a letter page when no box reads), and
// its /Rotate as 0, 90, 180 or 270.
struct TPDFPageBox {
    double Left = 0;
    double Bottom = 0;
    double Width = DefaultPageWidth;
    double Height = DefaultPageHeight;
    int Rotate = 0;

    // The size on screen: a quarter turn swaps width and height.
    double DrawnWidth() const { return Rotate % 180 == 0 ? Width : Height; }
    double DrawnHeight() const { return Rotate % 180 == 0 ? Height : Width; }
};
// Boxes and /Rotate are looked up through the /Parent chain; an empty box
// side counts as one point, so that a drawing never divides by zero.
TPDFPageBox DrawnPageBox(TPDFDictionary* page);

// The resources of a new page: /ProcSet [/PDF /Text /ImageB /ImageC /ImageI].
TPDFDictionary* NewPageResources(TPDFStructure& store);

// Where the walk found a page.
struct TPDFPageLocation {
    TPDFDictionary* Page = nullptr;
    // The item of Kids through which the page was reached.
    TPDFIndRef* Reference = nullptr;
    TPDFArray* Kids = nullptr;
    // The Pages nodes from the root down to the one that holds the page.
    std::vector<TPDFDictionary*> Path;
};

class TPDFPageTree {
public:
    // What the document does for the tree. A protected document decrypts
    // each object as it loads, so selecting a page needs nothing of it.
    struct TCallbacks {
        // Told the number of each page selected.
        std::function<void(int32_t page)> PageSelected;
        // How many indirect objects the document holds. Each page is an
        // object of its own, so no /Count above it is believed.
        std::function<std::size_t()> ObjectCount;
    };

    // A tree over the Pages root (none for an empty document) whose objects
    // live in store. No page is selected until one is asked for.
    TPDFPageTree(TPDFDictionary* root, TPDFStructure& store, TCallbacks callbacks = {});
    TPDFPageTree(const TPDFPageTree&) = delete;
    TPDFPageTree& operator=(const TPDFPageTree&) = delete;

    TPDFDictionary* Root() const { return FRoot; }

    // The pages the tree really holds. Walking the whole tree once, it warns
    // when the root's /Count says otherwise, and never trusts /Count for sizes.
    int32_t PageCount();
    // The root's /Count when it can be believed (above 0 and no more than
    // the document's objects), else 0.
    int32_t DeclaredPageCount();
    // The pages that the tree declares or points to but that do not read.
    // Under a node whose /Count is believed and not below the pages found,
    // that /Count less the pages found; under any other node, one for each
    // kid that reads as neither page nor node (a missing or damaged object,
    // another type, a repeat, a run of direct items where references
    // belong) and what its child nodes lost.
    int32_t UnreadPageCount();
    // Page n (1-based) or none; the walk goes only as far as n.
    TPDFDictionary* GetPageDictionary(int32_t n);
    // The reference through which page n is held; none when there is no page n.
    TPDFIndRef* PageRef(int32_t n);
    const TPDFPageLocation* PageLocation(int32_t n);
    // The 1-based number of the page with this dictionary; 0 when the tree does not hold it.
    int32_t PageNumberOf(const TPDFDictionary* page);

    // Selects page n; a number with no page keeps the selected page.
    void SelectPage(int32_t n);
    // The selected page's number (page 1 is selected on first need; 0 when
    // the tree has no page).
    int32_t SelectedPage();
    TPDFDictionary* SelectedPageDictionary();
    const std::vector<TPDFStream*>& ContentStreams();

    // The selected page's size in points, from its inherited /MediaBox.
    double PageWidth();
    double PageHeight();
    // The selected page's resources, made when it has none.
    TPDFDictionary* GetResources();
    // Puts a font into the selected page's /Resources /Font under its name.
    void SelectFont(std::string_view resourceName, TPDFIndRef* fontReference);
    // The decoded data of every content stream of the selected page, each
    // preceded by a blank: what the renderer and the text extractor read.
    std::string JoinedContent();

    // Adds count pages of the given size at position (1 to page count + 1)
    // and selects the first of them.
    void AddPages(int32_t position, int32_t count, double width, double height);
    // Deletes count pages from first; their resources that no kept page uses are emptied.
    void DeletePages(int32_t first, int32_t count);
    // Forgets the walk and the selection, after the pages were changed from outside.
    void Refresh();
    // Joins the selected page's content streams into its first one.
    void CombineContents();
    // Writes the content buffer into the selected page's last content stream.
    void StoreContent();

    TPDFPainter& Painter() { return FPainter; }
    TPDFAnnots& Annots() { return FAnnots; }

private:
    TPDFContext& Context() const { return FStore->Context(); }
    // Walks on until n pages are known or the tree ends.
    void WalkTo(std::size_t n);
    void ResetWalk();
    void EnsureSelected();
    TPDFIndRef* MakeIndirect(TPDFObject* object);
    TPDFStream* NewContentStream();
    void ComputeSize();
    void DefaultSize(double& width, double& height) const;

    struct TFrame {
        TPDFDictionary* Node;
        TPDFArray* Kids;
        int Index;
        // The pages found before this node.
        std::size_t FirstPage = 0;
        // The most /Count this node may believably say: its parent's believed
        // /Count, or the document's objects.
        int64_t CountLimit = 0;
        // Pages lost among the kids walked so far.
        int64_t Unread = 0;
        // The last kid walked was a direct item.
        bool InDirectRun = false;
    };
    // The node's /Count when it is above 0 and at most limit, else 0.
    static int64_t BelievedCount(const TPDFDictionary& node, int64_t limit);
    // Pages lost to a kid that cannot be walked: its believed /Count when
    // it is a node, else one.
    static int64_t LostToKid(const TPDFDictionary* node, int64_t limit);
    // Ends the top frame: what its node lost goes to its parent's, or is
    // recorded for the root.
    void CloseFrame();

    TPDFDictionary* FRoot;
    TPDFStructure* FStore;
    TCallbacks FCallbacks;

    // Pages found so far, in order; filled as pages are asked for.
    std::vector<TPDFPageLocation> FPages;
    std::vector<TFrame> FWalk;
    std::unordered_set<const TPDFObject*> FVisited;
    std::unordered_map<const TPDFObject*, int32_t> FNumberOf;
    bool FWalkStarted = false;
    bool FWalkDone = false;
    int32_t FDeclared = 0;
    int32_t FUnread = 0;

    int32_t FSelected = 0;
    TPDFDictionary* FPage = nullptr;
    std::vector<TPDFStream*> FContents;
    bool FSizeValid = false;
    double FWidth = 0;
    double FHeight = 0;
    // Set once contents were combined: the last stream is then reused whatever its size.
    bool FLiftLimit = false;

    TPDFPainter FPainter;
    TPDFAnnots FAnnots;
};

} // namespace pw::pdf
