/*
 * Reads and edits a PDF page tree. Pages are found by a lazy depth-first walk over /Kids that
 * stops once the requested page is reached and keeps its stack (FWalk) between calls. Each page
 * gets a TPDFPageLocation with its reference, the /Kids array holding it and the nodes above it,
 * which AddPages and DeletePages use to edit arrays and /Count values. Selecting a page turns its
 * /Contents into an array of indirect streams, reuses or appends the last stream, and loads it
 * into FPainter, whose change callback writes back through StoreContent. Edits that change the
 * page list call ResetWalk or Refresh, since cached locations, numbers and the selection go stale.
 */
#include "pdf/document/PDFPageTree.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pw::pdf {

namespace {

// Direct numbers only; a reference or a missing item reads as 0.
double NumberOr0(const TPDFArray& array, int index)
{
    const auto* number = PDFCast<TPDFNumeric>(array.GetItem(index));
    return number ? number->GetValue() : 0;
}

// Recognises the streams NewContentStream made, which carry the same /LC name, so SelectPage may
// keep drawing into them.
bool IsContentStream(const TPDFStream& stream)
{
    const auto* name = PDFCast<TPDFName>(stream.GetDictionary()->GetValue("LC"));
    return name && name->GetValue() == "iSQP";
}

void AddToCount(TPDFDictionary& node, int32_t delta)
{
    // Widened to 64 bits so the sum cannot overflow, and clamped at 0 so a damaged /Count never
    // goes negative.
    const int64_t count = std::max<int64_t>(0, int64_t(node.GetInteger("Count", 0)) + delta);
    node.SetValue("Count", node.Owner().NewNumeric(static_cast<double>(count)));
}

std::string ObjectName(const TPDFObject& object)
{
    return object.IsIndirect() ? "object " + std::to_string(object.ObjectNumber()) : "a direct object";
}

// The resource kinds whose values deleting pages may leave unused.
constexpr const char* ResourceKinds[] = {"Font", "XObject", "Properties", "ExtGState", "Shading", "ColorSpace"};

// Every value of the page's resources of those kinds, and the descriptors
// and programs of its fonts, as resolved objects.
void CollectResources(TPDFDictionary* page, std::unordered_set<TPDFObject*>& into)
{
    // Resources are looked up through /Parent, so inherited resources are collected for every page
    // that inherits them.
    auto* resources = PDFCast<TPDFDictionary>(InheritedPageValue(page, "Resources"));
    if (!resources)
        return;
    for (const char* kind : ResourceKinds) {
        auto* values = PDFCast<TPDFDictionary>(resources->GetValue(kind, true));
        if (!values)
            continue;
        for (int i = 0; i < values->Count(); ++i) {
            TPDFName* key = nullptr;
            TPDFObject* value = nullptr;
            if (!values->GetEntry(i, key, value))
                continue;
            // Values are resolved one hop, so the set holds the objects themselves and two pages
            // naming one font through separate references meet in one entry.
            if (auto* reference = PDFCast<TPDFIndRef>(value))
                value = reference->Resolve();
            if (!value)
                continue;
            into.insert(value);
            // Any dictionary value with a /FontDescriptor is treated as a font, whatever its
            // resource kind.
            auto* font = PDFCast<TPDFDictionary>(value);
            auto* descriptor = font ? PDFCast<TPDFDictionary>(font->GetValue("FontDescriptor", true)) : nullptr;
            if (!descriptor)
                continue;
            into.insert(descriptor);
            for (const char* file : {"FontFile", "FontFile2", "FontFile3"})
                if (TPDFObject* program = descriptor->GetValue(file, true))
                    into.insert(program);
        }
    }
}

} // namespace

// The crop box clipped to the media box, both inherited through /Parent, with the default page
// size when neither reads, plus the page's rotation.
TPDFPageBox DrawnPageBox(TPDFDictionary* page)
{
    // Lower left and upper right corners; false when the box does not read.
    const auto readBox = [page](const char* key, double(&corners)[4]) {
        auto* array = PDFCast<TPDFArray>(InheritedPageValue(page, key));
        if (!array || array->Count() < 4)
            return false;
        double values[4];
        for (int i = 0; i < 4; ++i) {
            TPDFObject* item = array->GetItem(i);
            if (auto* reference = PDFCast<TPDFIndRef>(item))
                item = reference->Resolve();
            auto* number = PDFCast<TPDFNumeric>(item);
            // Items may be references; a box with a non-finite corner, or one of magnitude 1e7 or
            // more, is rejected whole.
            if (!number || !std::isfinite(number->GetValue()) || std::abs(number->GetValue()) >= 1e7)
                return false;
            values[i] = number->GetValue();
        }
        // Corners are normalised, so [612 792 0 0] reads as 0 0 612 792.
        corners[0] = std::min(values[0], values[2]);
        corners[1] = std::min(values[1], values[3]);
        corners[2] = std::max(values[0], values[2]);
        corners[3] = std::max(values[1], values[3]);
        return true;
    };
    double box[4] = {0, 0, DefaultPageWidth, DefaultPageHeight}, media[4] = {};
    const bool hasMedia = readBox("MediaBox", media);
    if (hasMedia)
        std::copy(media, media + 4, box);
    if (double crop[4] = {}; readBox("CropBox", crop)) {
        if (hasMedia) {
            // What lies outside the media is no part of the page; a crop box
            // beside the media leaves the media box.
            const double cut[4] = {std::max(crop[0], media[0]), std::max(crop[1], media[1]),
                                   std::min(crop[2], media[2]), std::min(crop[3], media[3])};
            // Example: media 0 0 612 792 with crop 500 0 700 792 gives 500 0 612 792; a crop at
            // 700 0 800 792 gives cut[0] 700 > cut[2] 612, so the media box stays.
            if (cut[0] <= cut[2] && cut[1] <= cut[3])
                std::copy(cut, cut + 4, box);
        } else {
            // Without a media box the crop box stands alone in place of the default size.
            std::copy(crop, crop + 4, box);
        }
    }
    TPDFPageBox result;
    result.Left = box[0];
    result.Bottom = box[1];
    // A zero width or height becomes 1, so callers may divide by it.
    result.Width = box[2] - box[0] == 0 ? 1 : box[2] - box[0];
    result.Height = box[3] - box[1] == 0 ? 1 : box[3] - box[1];
    // The 1e9 bound keeps the int conversion in range; the value truncates toward zero and wraps
    // by whole quarter turns: 450 gives 90, 45 gives 0, and -90 stays -90 until the next step
    // makes it 270.
    if (auto* number = PDFCast<TPDFNumeric>(InheritedPageValue(page, "Rotate"));
        number && std::isfinite(number->GetValue()) && std::abs(number->GetValue()) < 1e9)
        result.Rotate = (int(number->GetValue()) / 90 % 4) * 90;
    if (result.Rotate < 0)
        result.Rotate += 360;
    return result;
}

// Climbs /Parent from the page until a node has the key; resolve chooses between the resolved
// value and the entry as stored, which may be a reference.
TPDFObject* InheritedPageValue(TPDFDictionary* page, std::string_view key, bool resolve)
{
    if (!page)
        return nullptr;
    TPDFContext& context = page->Owner().Context();
    const int limit = context.Limits().PageTreeDepthLimit;
    std::unordered_set<const TPDFDictionary*> seen;
    TPDFDictionary* node = page;
    for (int depth = 0; node; ++depth) {
        // The nearest node with the key wins, so a page's own entry overrides its ancestors'.
        if (TPDFObject* value = node->GetValue(key, true))
            return resolve ? value : node->GetValue(key);
        // seen catches a /Parent loop and the depth limit catches a long chain without one; both
        // end with a warning and no value.
        if (!seen.insert(node).second) {
            context.Warn("The /Parent chain of a page leads back to " + ObjectName(*node), page->ObjectNumber());
            return nullptr;
        }
        if (depth >= limit) {
            context.Warn("The /Parent chain of a page is deeper than " + std::to_string(limit) + " levels",
                         page->ObjectNumber());
            return nullptr;
        }
        node = PDFCast<TPDFDictionary>(node->GetValue("Parent", true));
    }
    return nullptr;
}

// A fresh resources dictionary holding only /ProcSet with the five procedure set names.
TPDFDictionary* NewPageResources(TPDFStructure& store)
{
    TPDFDictionary* resources = store.NewDictionary();
    TPDFArray* procSet = store.NewArray();
    for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"})
        procSet->Add(store.NewName(name));
    resources->SetValue("ProcSet", procSet);
    return resources;
}

TPDFPageTree::TPDFPageTree(TPDFDictionary* root, TPDFStructure& store, TCallbacks callbacks)
    : FRoot(root), FStore(&store), FCallbacks(std::move(callbacks))
{
    // The painter's changes are written into the selected page's last content stream.
    FPainter.SetDecimals(store.NumberDecimals());
    FPainter.SetContentChanged([this] { StoreContent(); });
}

// --- finding pages ---

void TPDFPageTree::ResetWalk()
{
    // Drops every cached location, page number and total, so the next query walks again from the
    // root.
    FPages.clear();
    FWalk.clear();
    FVisited.clear();
    FNumberOf.clear();
    FWalkStarted = false;
    FWalkDone = false;
    FDeclared = 0;
    FUnread = 0;
}

// A /Count is believed only when finite, positive and at most limit; anything else reads as 0,
// meaning unknown.
int64_t TPDFPageTree::BelievedCount(const TPDFDictionary& node, int64_t limit)
{
    auto* count = PDFCast<TPDFNumeric>(node.GetValue("Count", true));
    if (!count || !std::isfinite(count->GetValue()))
        return 0;
    const int64_t value = count->GetInt64();
    return value > 0 && value <= limit ? value : 0;
}

int64_t TPDFPageTree::LostToKid(const TPDFDictionary* node, int64_t limit)
{
    // A lost kid stands for its believed count of pages, or for one page when that is unknown.
    const int64_t believed = node ? BelievedCount(*node, limit) : 0;
    return believed > 0 ? believed : 1;
}

void TPDFPageTree::CloseFrame()
{
    // Copied, because pop_back destroys the frame.
    const TFrame frame = FWalk.back();
    FWalk.pop_back();
    const auto found = static_cast<int64_t>(FPages.size() - frame.FirstPage);
    const int64_t believed = BelievedCount(*frame.Node, frame.CountLimit);
    // A /Count below the pages found is wrong, so it tells nothing of the rest.
    const int64_t lost = believed > 0 && believed >= found ? believed - found : frame.Unread;
    // Example: a node whose /Count is 10 where the walk found 7 passes 3 unread pages to its
    // parent; with /Count 5 it passes its own Unread tally instead.
    if (!FWalk.empty()) {
        FWalk.back().Unread += lost;
        return;
    }
    // Only the root frame sets the totals: its believed /Count and the pages it could not read.
    FDeclared = static_cast<int32_t>(std::min<int64_t>(believed, INT32_MAX));
    FUnread = static_cast<int32_t>(std::min<int64_t>(lost, INT32_MAX));
}

void TPDFPageTree::WalkTo(std::size_t n)
{
    // n is a number of pages: the walk stops once n are found, and later calls resume from the
    // saved stack.
    if (FWalkDone || FPages.size() >= n)
        return;
    if (!FWalkStarted) {
        FWalkStarted = true;
        // The store's object count bounds any believable /Count at the root; without the callback
        // the bound is INT32_MAX.
        const auto objects =
            static_cast<int64_t>(FCallbacks.ObjectCount ? FCallbacks.ObjectCount() : std::size_t(INT32_MAX));
        auto* kids = FRoot ? PDFCast<TPDFArray>(FRoot->GetValue("Kids", true)) : nullptr;
        if (!kids) {
            if (FRoot) {
                Context().Warn("The page tree's root has no /Kids array", FRoot->ObjectNumber());
                // With no /Kids every page the root's /Count claims is unread.
                FDeclared = static_cast<int32_t>(std::min<int64_t>(BelievedCount(*FRoot, objects), INT32_MAX));
                FUnread = FDeclared;
            }
            FWalkDone = true;
            return;
        }
        // The root is marked visited, so a /Kids entry pointing back at it is passed over as a
        // repeat.
        FVisited.insert(FRoot);
        FWalk.push_back({FRoot, kids, 0, 0, objects});
    }
    const int depthLimit = Context().Limits().PageTreeDepthLimit;
    // Each node and page is entered once, so the walk is bounded by the objects it meets.
    while (FPages.size() < n && !FWalk.empty()) {
        TFrame& frame = FWalk.back();
        // A finished node closes its frame and hands its unread tally to the parent.
        if (frame.Index >= frame.Kids->Count()) {
            CloseFrame();
            continue;
        }
        TPDFObject* item = frame.Kids->GetItem(frame.Index++);
        auto* reference = PDFCast<TPDFIndRef>(item);
        // Only references are followed, since a page's location keeps the reference itself, which
        // DeletePages later finds in /Kids by identity.
        if (!reference) {
            Context().Warn("A direct item of a /Kids array is passed over", frame.Node->ObjectNumber());
            // A damaged reference reads as a few direct items: together they
            // stand for one kid.
            if (!frame.InDirectRun)
                frame.Unread += LostToKid(PDFCast<TPDFDictionary>(item), frame.CountLimit);
            // The flag is cleared by the next reference, so each run of consecutive direct items
            // adds to Unread once.
            frame.InDirectRun = true;
            continue;
        }
        frame.InDirectRun = false;
        auto* node = PDFCast<TPDFDictionary>(reference->Resolve());
        if (!node) {
            Context().Warn("A /Kids item is no dictionary", reference->ReferencedNumber());
            ++frame.Unread;
            continue;
        }
        // Each dictionary is taken once, which stops cycles and keeps a shared page from being
        // listed twice.
        if (!FVisited.insert(node).second) {
            Context().Warn("The page tree reaches object " + std::to_string(reference->ReferencedNumber()) +
                               " a second time; the repeat is passed over",
                           reference->ReferencedNumber());
            ++frame.Unread;
            continue;
        }
        const std::string type = node->GetTypeName();
        auto* kids = PDFCast<TPDFArray>(node->GetValue("Kids", true));
        // An untyped dictionary with /Kids is a node; one typed Page is a page even with /Kids.
        if (type == "Pages" || (type != "Page" && kids)) {
            if (!kids) {
                Context().Warn("A Pages node has no /Kids array", reference->ReferencedNumber());
                frame.Unread += LostToKid(node, frame.CountLimit);
                continue;
            }
            // FWalk.size() is the depth the node would have; past the limit its whole subtree
            // counts as lost.
            if (static_cast<int>(FWalk.size()) >= depthLimit) {
                Context().Warn("The page tree is deeper than " + std::to_string(depthLimit) +
                                   " levels; the deeper part is passed over",
                               reference->ReferencedNumber());
                frame.Unread += LostToKid(node, frame.CountLimit);
                continue;
            }
            // No kid holds more pages than its parent believably says.
            const int64_t parentCount = BelievedCount(*frame.Node, frame.CountLimit);
            const int64_t limit = parentCount > 0 ? parentCount : frame.CountLimit;
            // FirstPage records where this node's pages start, so CloseFrame can count what it
            // found.
            FWalk.push_back({node, kids, 0, FPages.size(), limit});
            continue;
        }
        // An untyped leaf without /Kids is taken as a page.
        if (!type.empty() && type != "Page") {
            Context().Warn("A /Kids item of type " + type + " is passed over", reference->ReferencedNumber());
            ++frame.Unread;
            continue;
        }
        TPDFPageLocation location;
        location.Page = node;
        location.Reference = reference;
        location.Kids = frame.Kids;
        // Path lists every node from the root down to the page's parent, the nodes whose /Count
        // changes when the page is added or removed.
        for (const TFrame& level : FWalk)
            location.Path.push_back(level.Node);
        FPages.push_back(std::move(location));
        // Page numbers are 1-based: the page just pushed gets the new size.
        FNumberOf.emplace(node, static_cast<int32_t>(FPages.size()));
    }
    // Runs once, when the stack empties, to compare the root's /Count with the pages found.
    if (FWalk.empty() && !FWalkDone) {
        FWalkDone = true;
        const int32_t claimed = FRoot ? FRoot->GetInteger("Count", 0) : 0;
        if (claimed != static_cast<int32_t>(FPages.size()))
            Context().Warn("The page tree's /Count says " + std::to_string(claimed) + " pages; it holds " +
                               std::to_string(FPages.size()),
                           FRoot ? FRoot->ObjectNumber() : -1);
    }
}

int32_t TPDFPageTree::PageCount()
{
    // SIZE_MAX walks the whole tree, so the counts are final.
    WalkTo(SIZE_MAX);
    return static_cast<int32_t>(FPages.size());
}

int32_t TPDFPageTree::DeclaredPageCount()
{
    WalkTo(SIZE_MAX);
    return FDeclared;
}

int32_t TPDFPageTree::UnreadPageCount()
{
    WalkTo(SIZE_MAX);
    // Pages the tree claims but the walk could not reach.
    return FUnread;
}

const TPDFPageLocation* TPDFPageTree::PageLocation(int32_t n)
{
    // Pages are 1-based; 0 and negative numbers give none without walking.
    if (n < 1)
        return nullptr;
    WalkTo(static_cast<std::size_t>(n));
    // A number past the end gives none, after the whole tree has been walked.
    return static_cast<std::size_t>(n) <= FPages.size() ? &FPages[static_cast<std::size_t>(n) - 1] : nullptr;
}

int32_t TPDFPageTree::PageNumberOf(const TPDFDictionary* page)
{
    WalkTo(SIZE_MAX);
    // Dictionaries that are no page of this tree give 0.
    auto found = FNumberOf.find(page);
    return found == FNumberOf.end() ? 0 : found->second;
}

TPDFDictionary* TPDFPageTree::GetPageDictionary(int32_t n)
{
    const TPDFPageLocation* location = PageLocation(n);
    return location ? location->Page : nullptr;
}

TPDFIndRef* TPDFPageTree::PageRef(int32_t n)
{
    const TPDFPageLocation* location = PageLocation(n);
    return location ? location->Reference : nullptr;
}

// --- the selected page ---

TPDFIndRef* TPDFPageTree::MakeIndirect(TPDFObject* object)
{
    // An object with no number gets one through the store's IdentityLookup; without a lookup, or
    // when it fails, PDFError is thrown.
    int32_t number = object->ObjectNumber();
    int32_t generation = object->Generation();
    if (!object->IsIndirect() && !(FStore->IdentityLookup && FStore->IdentityLookup(object, number, generation)))
        throw PDFError("The page tree cannot make an indirect object");
    return FStore->NewIndRef(number, generation);
}

TPDFStream* TPDFPageTree::NewContentStream()
{
    // The /LC marker lets SelectPage recognise the stream later as one it may reuse.
    TPDFStream* stream = FStore->NewStream({}, false);
    stream->GetDictionary()->SetValue("LC", FStore->NewName("iSQP"));
    return stream;
}

void TPDFPageTree::EnsureSelected()
{
    // Selects page 1 on first use, so the getters that depend on the selection work without a
    // prior SelectPage.
    if (FSelected == 0 && FRoot)
        SelectPage(1);
}

int32_t TPDFPageTree::SelectedPage()
{
    EnsureSelected();
    return FSelected;
}

TPDFDictionary* TPDFPageTree::SelectedPageDictionary()
{
    EnsureSelected();
    return FPage;
}

const std::vector<TPDFStream*>& TPDFPageTree::ContentStreams()
{
    EnsureSelected();
    return FContents;
}

void TPDFPageTree::SelectPage(int32_t n)
{
    // The size is recomputed for whatever page ends up selected.
    FSizeValid = false;
    TPDFDictionary* page = GetPageDictionary(n);
    // An invalid number keeps and reloads the current selection; with none, nothing is selected
    // and only the callback runs, with 0.
    if (!page) {
        n = FSelected;
        page = FSelected > 0 ? GetPageDictionary(FSelected) : nullptr;
    }
    if (page) {
        FSelected = n;
        FPage = page;
        // The annotation list follows the page; a page without /Annots clears it.
        if (auto* annots = PDFCast<TPDFArray>(page->GetValue("Annots", true)))
            FAnnots.SetArray(annots);
        else
            FAnnots.Clear();

        TPDFArray* contents = nullptr;
        // Read unresolved, so a reference to a single stream can become the new array's first
        // item.
        TPDFObject* value = page->GetValue("Contents");
        auto* reference = PDFCast<TPDFIndRef>(value);
        contents = reference ? PDFCast<TPDFArray>(reference->Resolve()) : PDFCast<TPDFArray>(value);
        // Anything other than an array, including a missing entry, is replaced by an array on the
        // page.
        if (!contents) {
            contents = FStore->NewArray();
            if (reference)
                contents->Add(reference);
            else if (auto* stream = PDFCast<TPDFStream>(value))
                // A stream written in place still counts.
                contents->Add(MakeIndirect(stream));
            else if (value)
                Context().Warn("A page's /Contents is neither a stream nor an array", page->ObjectNumber());
            page->SetValue("Contents", contents);
        }

        TPDFObject* lastItem = contents->Count() > 0 ? contents->GetItem(contents->Count() - 1) : nullptr;
        if (auto* lastReference = PDFCast<TPDFIndRef>(lastItem))
            lastItem = lastReference->Resolve();
        auto* last = PDFCast<TPDFStream>(lastItem);
        // The last stream is reused only when this tree made it and it is at most
        // ContentReuseLimit bytes, unless CombineContents lifted the limit; otherwise a fresh
        // stream is appended.
        const bool reuse =
            last && IsContentStream(*last) && (FLiftLimit || last->GetRawData().size() <= ContentReuseLimit);
        if (!reuse)
            contents->Add(MakeIndirect(NewContentStream()));

        FContents.clear();
        // Every item ends up an indirect stream: direct streams are made indirect in place, and
        // items that are no stream are replaced by an empty stream.
        for (int i = 0; i < contents->Count(); ++i) {
            TPDFObject* item = contents->GetItem(i);
            auto* itemReference = PDFCast<TPDFIndRef>(item);
            auto* stream = PDFCast<TPDFStream>(itemReference ? itemReference->Resolve() : item);
            const bool held = itemReference && stream;
            if (!stream)
                stream = FStore->NewStream({}, false);
            // Streams are written only as indirect objects.
            if (!held)
                contents->SetItem(i, MakeIndirect(stream));
            FContents.push_back(stream);
        }

        FPainter.SetDecimals(FStore->NumberDecimals());
        FPainter.SetSuspended(true);
        FPainter.Reset();
        // The painter holds the last stream, the same one StoreContent writes back to.
        FPainter.LoadContent(FContents.back()->GetDecodedData());
        FPainter.SetSuspended(false);
    }
    if (FCallbacks.PageSelected)
        FCallbacks.PageSelected(FSelected);
}

void TPDFPageTree::DefaultSize(double& width, double& height) const
{
    width = DefaultPageWidth;
    height = DefaultPageHeight;
    if (auto* box = FRoot ? PDFCast<TPDFArray>(FRoot->GetValue("MediaBox", true)) : nullptr) {
        // Missing corners read as 0, so a short /MediaBox gives sides measured from 0.
        width = std::fabs(NumberOr0(*box, 2) - NumberOr0(*box, 0));
        height = std::fabs(NumberOr0(*box, 3) - NumberOr0(*box, 1));
    }
}

void TPDFPageTree::ComputeSize()
{
    EnsureSelected();
    if (FSizeValid)
        return;
    // Set before the work, so the size is computed once per selection.
    FSizeValid = true;
    if (!FPage) {
        DefaultSize(FWidth, FHeight);
        return;
    }
    if (auto* box = PDFCast<TPDFArray>(InheritedPageValue(FPage, "MediaBox"))) {
        FWidth = std::fabs(NumberOr0(*box, 2) - NumberOr0(*box, 0));
        FHeight = std::fabs(NumberOr0(*box, 3) - NumberOr0(*box, 1));
        return;
    }
    DefaultSize(FWidth, FHeight);
    // A page without any inherited /MediaBox gets one, so the size it was given stays in the file.
    FPage->SetValue("MediaBox", FStore->NewRealArray({0, 0, FWidth, FHeight}));
}

double TPDFPageTree::PageWidth()
{
    ComputeSize();
    return FWidth;
}

double TPDFPageTree::PageHeight()
{
    ComputeSize();
    return FHeight;
}

TPDFDictionary* TPDFPageTree::GetResources()
{
    EnsureSelected();
    if (!FPage)
        return nullptr;
    TPDFObject* value = InheritedPageValue(FPage, "Resources");
    // Inherited resources are returned as they are, so additions land in the ancestor's dictionary
    // and reach every page that shares it.
    if (auto* resources = PDFCast<TPDFDictionary>(value))
        return resources;
    if (value)
        Context().Warn("A page's /Resources is no dictionary; an empty one takes its place", FPage->ObjectNumber());
    // A missing or malformed /Resources is replaced on the page itself.
    TPDFDictionary* resources = FStore->NewDictionary();
    FPage->SetValue("Resources", resources);
    return resources;
}

void TPDFPageTree::SelectFont(std::string_view resourceName, TPDFIndRef* fontReference)
{
    TPDFDictionary* resources = GetResources();
    if (!resources || !fontReference)
        return;
    auto* fonts = PDFCast<TPDFDictionary>(resources->GetValue("Font", true));
    if (!fonts) {
        fonts = FStore->NewDictionary();
        resources->SetValue("Font", fonts);
    }
    auto* held = PDFCast<TPDFIndRef>(fonts->GetValue(resourceName));
    // The entry is written when the name is new or names another object; an existing value under
    // that name that is no reference is left as it is.
    if (fonts->IndexOfKey(resourceName) < 0 ||
        (held && (held->ReferencedNumber() != fontReference->ReferencedNumber() ||
                  held->ReferencedGeneration() != fontReference->ReferencedGeneration())))
        fonts->SetValue(resourceName,
                        FStore->NewIndRef(fontReference->ReferencedNumber(), fontReference->ReferencedGeneration()));
}

std::string TPDFPageTree::JoinedContent()
{
    EnsureSelected();
    std::string text;
    for (TPDFStream* stream : FContents) {
        // A space before each stream's text keeps tokens at stream boundaries apart.
        text += ' ';
        text += stream->GetDecodedData();
    }
    return text;
}

void TPDFPageTree::StoreContent()
{
    // Only the last stream takes the painter's text, uncompressed; earlier streams keep theirs.
    if (FPage && !FContents.empty())
        FContents.back()->SetData(FPainter.GetContent(), false);
}

// --- changing the tree ---

void TPDFPageTree::AddPages(int32_t position, int32_t count, double width, double height)
{
    // position is where the first new page lands, 1 to PageCount()+1; other positions and
    // non-positive counts do nothing.
    if (!FRoot || count <= 0)
        return;
    const int32_t pages = PageCount();
    if (position < 1 || position > pages + 1)
        return;
    TPDFArray* kids = nullptr;
    int insertAt = 0;
    std::vector<TPDFDictionary*> path;
    // At either end the pages go into the root's /Kids, front or back; in between they follow page
    // position-1 in its own /Kids array.
    if (position == 1 || position == pages + 1) {
        kids = PDFCast<TPDFArray>(FRoot->GetValue("Kids", true));
        if (!kids) {
            kids = FStore->NewArray();
            FRoot->SetValue("Kids", kids);
        }
        insertAt = position == 1 ? 0 : kids->Count();
        path.push_back(FRoot);
    } else {
        // position-1 lies between 1 and pages-1 here, so the location exists.
        const TPDFPageLocation& before = *PageLocation(position - 1);
        kids = before.Kids;
        path = before.Path;
        insertAt = kids->Count();
        for (int i = 0; i < kids->Count(); ++i)
            if (kids->GetItem(i) == before.Reference) {
                insertAt = i + 1;
                break;
            }
    }
    TPDFDictionary* holder = path.back();
    kids->Reserve(count);
    // Every node on the path gains count, keeping /Count equal to the pages beneath it.
    for (TPDFDictionary* node : path)
        AddToCount(*node, count);
    FStore->Reserve(26 * static_cast<std::size_t>(count));

    for (int32_t i = 0; i < count; ++i) {
        TPDFDictionary* page = FStore->NewDictionary();
        page->SetValue("Type", FStore->NewName("Page"));
        // /Parent is set only when the holder is indirect, since a reference needs its object
        // number.
        if (holder->IsIndirect())
            page->SetValue("Parent", FStore->NewIndRef(holder->ObjectNumber(), holder->Generation()));
        page->SetValue("MediaBox", FStore->NewRealArray({0, 0, width, height}));
        page->SetValue("CropBox", FStore->NewRealArray({0, 0, width, height}));
        page->SetValue("Rotate", FStore->NewNumeric(0));
        page->SetValue("Resources", NewPageResources(*FStore));
        // Inserting at insertAt + i keeps the new pages in order.
        kids->Insert(insertAt + i, MakeIndirect(page));
        TPDFArray* contents = FStore->NewArray();
        contents->Add(MakeIndirect(NewContentStream()));
        page->SetValue("Contents", contents);
    }
    // The tree changed, so the walk is redone before the first new page is selected.
    ResetWalk();
    SelectPage(position);
}

void TPDFPageTree::Refresh()
{
    // Forgets the walk and the selection; the next query walks and selects anew.
    ResetWalk();
    FSelected = 0;
    FPage = nullptr;
    FContents.clear();
    FAnnots.Clear();
    FSizeValid = false;
}

void TPDFPageTree::CombineContents()
{
    EnsureSelected();
    // Set before the early returns, so from now on SelectPage reuses the last stream whatever its
    // size.
    FLiftLimit = true;
    if (!FPage)
        return;
    auto* contents = PDFCast<TPDFArray>(FPage->GetValue("Contents", true));
    if (!contents || FContents.empty())
        return;
    std::string joined;
    for (TPDFStream* stream : FContents) {
        joined += ' ';
        joined += stream->GetDecodedData();
    }
    // Every stream is emptied, then the first takes the joined text wrapped in q and Q, so
    // graphics state it changes is restored after it.
    for (TPDFStream* stream : FContents)
        stream->SetData({}, false);
    TPDFStream* first = FContents.front();
    first->SetData("q\n" + joined + "\nQ\n", false);
    // The marker makes the combined stream count as this tree's own, so it is reused.
    first->GetDictionary()->SetValue("LC", FStore->NewName("iSQP"));
    // Only the first item stays in /Contents, matching FContents resized to one.
    while (contents->Count() > 1)
        contents->Delete(contents->Count() - 1);
    FContents.resize(1);
    FPainter.SetSuspended(true);
    FPainter.Reset();
    FPainter.LoadContent(first->GetDecodedData());
    FPainter.SetSuspended(false);
}

void TPDFPageTree::DeletePages(int32_t first, int32_t count)
{
    const int32_t pages = PageCount();
    if (first < 1 || count <= 0 || first > pages)
        return;
    // The range is clamped to the last page; the 64-bit sum keeps first + count from overflowing.
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t(first) + count - 1, pages));
    // The locations are copied before any page is selected or removed; the removal loop below uses
    // only this copy.
    std::vector<TPDFPageLocation> locations = FPages;

    // A resource is dropped only when no kept page uses it, so shared fonts and images stay.
    std::unordered_set<TPDFObject*> kept;
    std::unordered_set<TPDFObject*> dropped;
    for (int32_t n = 1; n <= pages; ++n)
        if (n < first || n > last)
            CollectResources(locations[static_cast<std::size_t>(n) - 1].Page, kept);
    for (int32_t n = first; n <= last; ++n)
        CollectResources(locations[static_cast<std::size_t>(n) - 1].Page, dropped);
    // Only streams that deleted pages alone use have their data replaced; dictionaries and other
    // values are left.
    for (TPDFObject* object : dropped)
        if (auto* stream = PDFCast<TPDFStream>(object); stream && !kept.contains(object))
            stream->SetData("123", false);

    // Each deleted page's contents are combined into one stream, which is then emptied.
    for (int32_t n = first; n <= last; ++n) {
        SelectPage(n);
        CombineContents();
        if (!FContents.empty())
            FContents.front()->SetData({}, false);
    }
    // Each page leaves its /Kids array by reference identity, and every node above it loses one
    // from /Count.
    for (int32_t n = first; n <= last; ++n) {
        const TPDFPageLocation& location = locations[static_cast<std::size_t>(n) - 1];
        for (int i = 0; i < location.Kids->Count(); ++i)
            if (location.Kids->GetItem(i) == location.Reference) {
                location.Kids->Delete(i);
                break;
            }
        for (TPDFDictionary* node : location.Path)
            AddToCount(*node, -1);
    }
    // Refresh discards the stale walk; the selection then moves to the page now at first, or to
    // the last page when first is past the end.
    Refresh();
    if (PageCount() > 0)
        SelectPage(std::min(first, PageCount()));
}

} // namespace pw::pdf
