/*
 * Keeps the list of open documents and routes every call to the selected one. The load functions
 * turn a file, stream, string or an already open document into a TSource (the bytes plus the
 * shared owner that keeps them alive) and pass it to Load. Load adds the document and selects it
 * only once it has opened with an accepted password. Select keeps FFont tied to the selected
 * document. Outline item handles and probe lists are recorded as they are handed out, so later
 * calls can check a handle by its address before using it.
 */
#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/LeafPDFSmartAccess.h"
#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFileMap.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFPainter.h"
#include "pdf/fonts/LeafPDFFont.h"
#include "pdf/fonts/LeafPDFFontCollection.h"
#include "pdf/render/LeafPDFJPEG.h"
#include "pdf/render/PDFRenderCache.h"

#include <algorithm>

namespace pw::pdf {

namespace {

// Opened for reading; others may read the file but not write it meanwhile.
constexpr uint32_t ReadShared = 0x20;

} // namespace

// The blank document gives every later call a selected document to work on from the start.
TLeafPDF::TLeafPDF() : FRenderJPEGQuality(PageJPEGQuality)
{
    CreateBlankDocument();
}

TLeafPDF::~TLeafPDF() = default;

// --- documents ---

int TLeafPDF::IndexOf(const void* document) const
{
    // Compared by address only: a handle is never followed before it is found here.
    for (std::size_t i = 0; i < FDocuments.size(); ++i)
        if (FDocuments[i].Document.get() == document)
            return static_cast<int>(i);
    return -1;
}

TPDFDocument* TLeafPDF::CurrentDocument() const
{
    return FSelected;
}

void TLeafPDF::Select(TPDFDocument* document)
{
    // The font follows the document, so that it never names a font of another one.
    FSelected = document;
    // Font 0 of the new document, or none when it has no fonts or font 0 is not a TPDFFont.
    FFont = document ? dynamic_cast<TPDFFont*>(document->GetFont(0)) : nullptr;
}

int TLeafPDF::SetLoadPassword(std::string password)
{
    FPassword = std::move(password);
    return 1;
}

std::optional<std::string> TLeafPDF::LoadPassword() const
{
    // The marker is the initial value of FPassword, so loads before any SetLoadPassword call pass
    // no password rather than the marker text.
    if (FPassword == NoPasswordMarker)
        return std::nullopt;
    return FPassword;
}

TLeafPDF::TSource TLeafPDF::OwnedSource(std::string bytes)
{
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    // The view points into the heap string that the shared_ptr owns. Moving the pointer into the
    // result does not move that string, so the view stays valid for as long as any copy of the
    // keeper lives.
    const std::string_view view = *owned;
    return {std::move(owned), view, nullptr};
}

int TLeafPDF::LoadFromFile(std::string_view fileName)
{
    FLastError = LeafErrorNone;
    try {
        const std::u16string wide = UTF16BEOrUTF8ToWide(fileName);
        // An empty result means the name could not be converted; it is reported as unreadable,
        // like a missing file.
        if (wide.empty() || !WideFileExists(wide)) {
            FLastError = LeafErrorFileUnreadable;
            return 0;
        }
        // Mapped once per process and shared with every other document of
        // the file; read into memory when it cannot be mapped.
        TSource source;
        if (std::shared_ptr<const TPDFFileMap> map = TPDFFileMap::Open(wide)) {
            source.Bytes = map->Bytes();
            // The map serves as both the byte keeper and the change watcher; SourceFileChanged
            // later asks it whether the file was altered.
            source.Keeper = map;
            source.Map = std::move(map);
        } else {
            TLeafPDFWideFileStream stream(wide, ReadShared);
            source = OwnedSource(stream.ReadAll());
        }
        return Load(std::move(source), LoadPassword(), wide);
    } catch (...) {
        FLastError = LeafErrorFileUnreadable;
        return 0;
    }
}

int TLeafPDF::LoadFromDocument(const TLeafPDF& source, const TPDFDocument* document)
{
    FLastError = LeafErrorNone;
    try {
        const int index = source.IndexOf(document);
        // The lookup by address comes first, so the pointer is dereferenced only when it belongs
        // to source. A document without a keeper has no shared bytes to reopen from.
        if (index < 0 || !document->BytesKeeper()) {
            FLastError = LeafErrorFileUnreadable;
            return 0;
        }
        const TEntry& entry = source.FDocuments[static_cast<std::size_t>(index)];
        // The new document shares the source's bytes and map, so SourceFileChanged on this object
        // also covers the copy. The file name is carried over so DocumentFileName gives the same
        // answer.
        return Load({document->BytesKeeper(), document->Bytes(), entry.Map}, LoadPassword(), entry.FileName);
    } catch (...) {
        FLastError = LeafErrorFileUnreadable;
        return 0;
    }
}

bool TLeafPDF::SourceFileChanged() const
{
    return std::any_of(FDocuments.begin(), FDocuments.end(),
                       [](const TEntry& entry) { return entry.Map && entry.Map->Changed(); });
}

int TLeafPDF::LoadFromStream(TStream& stream)
{
    FLastError = LeafErrorNone;
    try {
        return Load(OwnedSource(stream.ReadAll()), LoadPassword(), {});
    } catch (...) {
        FLastError = LeafErrorFileUnreadable;
        return 0;
    }
}

int TLeafPDF::LoadFromString(std::string bytes)
{
    FLastError = LeafErrorNone;
    try {
        const int result = Load(OwnedSource(std::move(bytes)), LoadPassword(), {});
        // Load can return 2 for a wrong password. This call reports only 0 or 1, and FLastError
        // still holds 404 in that case.
        return result == 1 ? 1 : 0;
    } catch (...) {
        FLastError = LeafErrorNotPDF;
        return 0;
    }
}

int TLeafPDF::Load(TSource source, const std::optional<std::string>& password, std::u16string fileName)
{
    TEntry entry;
    // The context is made first because the document is built on a reference to it.
    entry.Context = std::make_unique<TPDFContext>();
    entry.Document = std::make_unique<TPDFDocument>(*entry.Context);
    TPDFDocument& document = *entry.Document;
    document.SetOpenPassword(password);
    const bool opened = document.LoadFromShared(std::move(source.Keeper), source.Bytes);
    const int state = document.EncryptionState();
    // AES-256 is grouped with unknown methods. Both end in 405 whether or not the document opened.
    const bool unsupported = state == TPDFDocument::EncryptionUnsupported || state == TPDFDocument::EncryptionAES256;
    if (!opened) {
        // A password is asked for only when one may open the file; an
        // unreadable method or a damaged file is an error of its own.
        if (document.NeedsPassword()) {
            FLastError = LeafErrorWrongPassword;
            return 2;
        }
        FLastError = unsupported ? LeafErrorUnsupportedEncryption : LeafErrorNotPDF;
        return 0;
    }
    // A file whose catalog lies open still opens without its password, but
    // its texts and contents would read as noise.
    if (unsupported) {
        FLastError = LeafErrorUnsupportedEncryption;
        return 0;
    }
    // A supported encryption whose password opened the file but was not accepted counts as wrong.
    // The caller gets 2, as it would for a failed open that needs a password.
    if (state == TPDFDocument::EncryptionSupported && !document.PasswordAccepted()) {
        FLastError = LeafErrorWrongPassword;
        return 2;
    }
    // Name and map are stored only on success. The source's Keeper was already moved into the
    // document, which holds the bytes from here on.
    entry.FileName = std::move(fileName);
    entry.Map = std::move(source.Map);
    FDocuments.push_back(std::move(entry));
    Select(FDocuments.back().Document.get());
    return 1;
}

TPDFDocument* TLeafPDF::CreateBlankDocument()
{
    FLastError = LeafErrorNone;
    try {
        TEntry entry;
        entry.Context = std::make_unique<TPDFContext>();
        entry.Document = std::make_unique<TPDFDocument>(*entry.Context);
        TPDFDocument& document = *entry.Document;
        document.NewDocument();
        const std::u16string name = UTF8ToWide(LibraryName);
        const std::u16string now = UTF8ToWide(PDFDateNow());
        document.SetInfoText("Producer", name);
        document.SetInfoText("Creator", name);
        document.SetInfoText("CreationDate", now);
        document.SetInfoText("ModDate", now);
        // A new document has one page, so selecting page 1 gives the painter and font calls a page
        // to write to.
        document.PageTree().SelectPage(1);
        FDocuments.push_back(std::move(entry));
        // The entry now lives in FDocuments. The document keeps its address because it is owned
        // through a unique_ptr, even if the vector reallocates.
        Select(&document);
        return &document;
    } catch (...) {
        return nullptr;
    }
}

int TLeafPDF::MakeDocumentCurrent(TPDFDocument* document)
{
    // The handle is checked by address before it is selected.
    if (IndexOf(document) < 0)
        return 0;
    Select(document);
    return 1;
}

void TLeafPDF::Remove(int index)
{
    const TPDFDocument* document = FDocuments[static_cast<std::size_t>(index)].Document.get();
    // Its outline items die with it: their handles must not be found again.
    std::erase_if(FOutlineHandles, [document](const auto& handle) { return handle.second == document; });
    FDocuments.erase(FDocuments.begin() + index);
}

int TLeafPDF::DiscardDocument(TPDFDocument* document)
{
    try {
        int index = IndexOf(document);
        if (index < 0)
            return 0;
        // The last document is replaced first, and CreateBlankDocument selects the replacement. If
        // that fails, nothing is removed and 0 is returned.
        if (FDocuments.size() == 1) {
            if (!CreateBlankDocument())
                return 0;
        } else if (document == FSelected) {
            // The neighbour is the previous document, or the second one when index 0 is discarded.
            // For example, discarding index 0 of three selects index 1.
            Select(FDocuments[static_cast<std::size_t>(index == 0 ? 1 : index - 1)].Document.get());
        }
        // The index is looked up again before removal. If the blank document could not be added,
        // nothing is removed.
        index = IndexOf(document);
        Remove(index);
        return 1;
    } catch (...) {
        return 0;
    }
}

std::string TLeafPDF::DocumentFileName(TPDFDocument* document) const
{
    const int index = IndexOf(document);
    if (index < 0)
        return {};
    return WideToUTF8(FDocuments[static_cast<std::size_t>(index)].FileName);
}

void TLeafPDF::StampModDate()
{
    // Called before each save, so the written file carries the time of saving.
    FSelected->SetInfoText("ModDate", UTF8ToWide(PDFDateNow()));
}

bool TLeafPDF::SaveToFile(std::string_view fileName)
{
    FLastError = LeafErrorNone;
    try {
        const std::u16string wide = UTF16BEOrUTF8ToWide(fileName);
        if (wide.empty())
            return false;
        StampModDate();
        return FSelected->SaveToFile(wide);
    } catch (...) {
        return false;
    }
}

std::string TLeafPDF::SaveToString()
{
    FLastError = LeafErrorNone;
    try {
        StampModDate();
        return FSelected->SaveToString();
    } catch (...) {
        return {};
    }
}

int TLeafPDF::CopyPagesToNewDocument(int32_t start, int32_t count)
{
    FLastError = LeafErrorNone;
    TPDFDocument* source = FSelected;
    TPDFDocument* blank = nullptr;
    int result = 0;
    try {
        const int32_t pages = source->PageCount();
        // Start and count are 1-based. A start past the end is clamped to the last page, and a
        // count that runs past the end stops at the last page. For example, with 10 pages: start
        // 3, count 2 gives "3-4"; start 8, count 5 gives "8-10"; start 15, count 1 gives "10-10".
        if (count < 1 || start < 1 || pages < 1) {
            FLastError = LeafErrorCopyFailed;
            return 0;
        }
        start = std::min(start, pages);
        const int32_t last = count > pages - start ? pages : start + count - 1;
        // Creating the blank document selects it. On failure the source is selected again below,
        // and the blank is discarded.
        blank = CreateBlankDocument();
        // The copy is the new document, plain whatever the source's
        // protection: its streams view the source's bytes until it is saved.
        if (blank && blank->CopyPages(*source, std::to_string(start) + "-" + std::to_string(last))) {
            result = 1;
            // Clearing blank keeps the new document, which stays selected.
            blank = nullptr;
        }
    } catch (...) {
        result = 0;
    }
    if (result != 1) {
        FLastError = LeafErrorCopyFailed;
        Select(source);
    }
    // DiscardDocument goes through the full removal path, so any outline handles of the blank go
    // with it.
    if (blank)
        DiscardDocument(blank);
    return result;
}

// --- pages ---

int32_t TLeafPDF::PageCount()
{
    try {
        return FSelected->PageCount();
    } catch (...) {
        return 0;
    }
}

int32_t TLeafPDF::DeclaredPageCount()
{
    try {
        return FSelected->PageTree().DeclaredPageCount();
    } catch (...) {
        return 0;
    }
}

int32_t TLeafPDF::UnreadPageCount()
{
    try {
        return FSelected->PageTree().UnreadPageCount();
    } catch (...) {
        return 0;
    }
}

int TLeafPDF::MakePageCurrent(int32_t page)
{
    try {
        // A protected document's objects decrypt as they load, so the page
        // needs no preparing before it is selected.
        TPDFPageTree& tree = FSelected->PageTree();
        // Taken before the page changes, which starts the painter afresh.
        const double size = tree.Painter().FontSize();
        tree.SelectPage(page);
        // The selected font goes into the page's resources, at the size it had.
        if (MakeFontCurrent(FFont) == 1 && size > 0)
            SetFontSize(size);
        // The page actually selected is compared with the request instead of trusting SelectPage.
        return tree.SelectedPage() == page ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t TLeafPDF::CurrentPageNumber()
{
    try {
        return FSelected->PageTree().SelectedPage();
    } catch (...) {
        return 0;
    }
}

double TLeafPDF::PageWidth()
{
    try {
        return FSelected->PageTree().PageWidth();
    } catch (...) {
        return 0;
    }
}

double TLeafPDF::PageHeight()
{
    try {
        return FSelected->PageTree().PageHeight();
    } catch (...) {
        return 0;
    }
}

double TLeafPDF::DrawnPageWidth()
{
    try {
        // DrawnPageBox works from the selected page's dictionary; it differs from PageWidth when
        // the crop box is smaller than the media box or the page is rotated.
        return DrawnPageBox(FSelected->PageTree().SelectedPageDictionary()).DrawnWidth();
    } catch (...) {
        return 0;
    }
}

double TLeafPDF::DrawnPageHeight()
{
    try {
        return DrawnPageBox(FSelected->PageTree().SelectedPageDictionary()).DrawnHeight();
    } catch (...) {
        return 0;
    }
}

// --- fonts ---

TPDFFont* TLeafPDF::AddBase14Font(int index)
{
    try {
        // Indexes outside 0 to 13 return none before the document is touched.
        if (index < 0 || index > 13)
            return nullptr;
        TPDFFont* font = AddStandardFont(*FSelected, index);
        // The document changed: the fonts its text was read with are let go.
        FDocuments[static_cast<std::size_t>(IndexOf(FSelected))].TextFonts.reset();
        MakeFontCurrent(font);
        return font;
    } catch (...) {
        return nullptr;
    }
}

int TLeafPDF::MakeFontCurrent(TPDFFont* font)
{
    // Found by address among the document's own fonts before it is used.
    if (!font || !FSelected->HasFont(font))
        return 0;
    try {
        FFont = font;
        TPDFPageTree& tree = FSelected->PageTree();
        // The font goes into the page's resources under its resource name, then the painter takes
        // it at the default size 12.
        tree.SelectFont(font->ResourceName(), font->Reference());
        tree.Painter().SetFont(font, font->ResourceName(), 12);
        return 1;
    } catch (...) {
        return 0;
    }
}

void TLeafPDF::EnsureFont()
{
    if (!FFont || FSelected->FontCount() == 0)
        AddBase14Font(4);
}

int TLeafPDF::SetFontSize(double size)
{
    try {
        EnsureFont();
        if (!FFont)
            return 0;
        // The resource name is passed again so the painter's font selection names the same
        // resource as the page dictionary.
        FSelected->PageTree().Painter().SetFont(FFont, FFont->ResourceName(), size);
        return 1;
    } catch (...) {
        return 0;
    }
}

double TLeafPDF::FontSize()
{
    try {
        return FSelected->PageTree().Painter().FontSize();
    } catch (...) {
        return 0;
    }
}

// --- outlines ---

TPDFIndRef* TLeafPDF::Hand(TPDFIndRef* item)
{
    // Each handle is recorded with the document selected at hand-out. A null item is passed
    // through without being recorded.
    if (item)
        FOutlineHandles[item] = FSelected;
    return item;
}

bool TLeafPDF::OwnedItem(const TPDFIndRef* item) const
{
    const auto found = FOutlineHandles.find(item);
    // A handle counts only when it is known and belongs to the currently selected document. After
    // switching documents, the earlier document's items give none.
    return found != FOutlineHandles.end() && found->second == FSelected;
}

bool TLeafPDF::IsValidOutline(const void* handle) const
{
    return handle && OwnedItem(static_cast<const TPDFIndRef*>(handle));
}

bool TLeafPDF::IsValidDictionary(const void* handle) const
{
    if (!handle || !FSelected)
        return false;
    const TPDFStructure& store = FSelected->ObjectStore();
    // The address is compared against each object in turn, so the handle is cast only once it is
    // found among the document's own objects. This scan costs time in proportion to the object
    // count.
    for (std::size_t i = 0; i < store.ObjectCount(); ++i)
        if (const TPDFObject* object = store.GetObject(i); object == handle)
            return PDFCast<TPDFDictionary>(object) != nullptr;
    return false;
}

TPDFIndRef* TLeafPDF::FirstOutlineItem()
{
    try {
        return Hand(FSelected->FirstOutline());
    } catch (...) {
        return nullptr;
    }
}

TPDFIndRef* TLeafPDF::FirstChildOutlineItem(TPDFIndRef* item)
{
    if (!IsValidOutline(item))
        return nullptr;
    try {
        return Hand(FSelected->FirstChildOutline(item));
    } catch (...) {
        return nullptr;
    }
}

TPDFIndRef* TLeafPDF::NextOutlineItem(TPDFIndRef* item)
{
    if (!IsValidOutline(item))
        return nullptr;
    try {
        return Hand(FSelected->NextOutline(item));
    } catch (...) {
        return nullptr;
    }
}

std::string TLeafPDF::OutlineItemTitle(TPDFIndRef* item)
{
    if (!IsValidOutline(item))
        return {};
    try {
        return WideToUTF8(FSelected->OutlineTitle(item));
    } catch (...) {
        return {};
    }
}

int32_t TLeafPDF::OutlineItemPage(TPDFIndRef* item)
{
    if (!IsValidOutline(item))
        return 0;
    try {
        return FSelected->OutlineItemPage(item);
    } catch (...) {
        return 0;
    }
}

// --- probing ---

// The list holds, in order: full path, file size, Author, Title, Subject,
// Keywords, Creator, Producer, version, page count, CreationDate, ModDate,
// the password, "None"/"Owner"/"User", "Yes"/"No" and the usage-rights
// name, four empty items, the eleven encryption status codes and the number
// of form fields.
TLeafPDFStringList* TLeafPDF::ProbeFile(std::string_view fileName, std::string_view password)
{
    FLastError = LeafErrorNone;
    try {
        const std::u16string wide = UTF16BEOrUTF8ToWide(fileName);
        if (wide.empty() || !WideFileExists(wide)) {
            FLastError = LeafErrorFileUnreadable;
            return nullptr;
        }
        // The file's map when it can be mapped: the probe reads little of it.
        std::shared_ptr<const TPDFFileMap> map = TPDFFileMap::Open(wide);
        std::unique_ptr<TLeafPDFWideFileStream> stream;
        if (!map)
            stream = std::make_unique<TLeafPDFWideFileStream>(wide, ReadShared);
        const int64_t size = map ? static_cast<int64_t>(map->Bytes().size()) : stream->Size();
        TPDFContext context;
        // The reader and context are local: the probe loads no document, and nothing of the file
        // stays open after return.
        const std::unique_ptr<TSmartPDFReader> opened =
            map ? std::make_unique<TSmartPDFReader>(context, map, map->Bytes())
                : std::make_unique<TSmartPDFReader>(context, *stream);
        TSmartPDFReader& reader = *opened;
        if (reader.Status() != TSmartPDFReader::StatusReadable) {
            FLastError = LeafErrorNotPDF;
            return nullptr;
        }
        TSmartPDFInfo info(reader, password);
        const int state = info.EncryptionState();
        // Only state 0, which the list reports as "None", and state 1, which is checked against
        // the password, are probed further. Any other state ends with 405.
        if (state != 0 && state != 1) {
            FLastError = LeafErrorUnsupportedEncryption;
            return nullptr;
        }
        if (state == 1 && !info.PasswordOK(password)) {
            FLastError = LeafErrorWrongPassword;
            return nullptr;
        }
        // The password is set only after PasswordOK accepts it, so encrypted info strings are
        // decrypted before they are read below.
        if (state == 1)
            info.SetPassword(password);

        auto list = std::make_unique<TLeafPDFStringList>();
        list->Add(WideToUTF8(FullPathW(wide)));
        list->Add(std::to_string(size));
        for (const char* key : {"Author", "Title", "Subject", "Keywords", "Creator", "Producer"})
            list->Add(WideToUTF8(info.InfoText(key)));
        list->Add(info.Version());
        list->Add(std::to_string(info.PageCount()));
        list->Add(WideToUTF8(info.InfoText("CreationDate")));
        list->Add(WideToUTF8(info.InfoText("ModDate")));
        // The password is listed as given, even for a file with no encryption.
        list->Add(std::string(password));
        list->Add(state == 0 ? "None" : info.IsOwner() ? "Owner" : "User");
        if (info.HasUsageRights()) {
            list->Add("Yes");
            list->Add(WideToUTF8(info.UsageRightsName()));
        } else {
            list->Add("No");
            list->Add("");
        }
        for (int i = 0; i < 4; ++i)
            list->Add("");
        // The eleven status codes are queried by kind, 0 to 10, in order.
        for (int kind = 0; kind <= 10; ++kind)
            list->Add(info.QueryText(kind));
        list->Add(std::to_string(info.FormFieldCount()));
        // The list stays owned by this object until FreeProbe; the raw pointer returned is the
        // handle that IsValidProbe and FreeProbe look for.
        FProbes.push_back(std::move(list));
        return FProbes.back().get();
    } catch (...) {
        FLastError = LeafErrorFileUnreadable;
        return nullptr;
    }
}

bool TLeafPDF::IsValidProbe(const void* handle) const
{
    // The handle is compared by address only and never dereferenced here.
    return handle &&
           std::any_of(FProbes.begin(), FProbes.end(), [handle](const auto& probe) { return probe.get() == handle; });
}

int TLeafPDF::FreeProbe(TLeafPDFStringList* probe)
{
    const auto found =
        std::find_if(FProbes.begin(), FProbes.end(), [probe](const auto& item) { return item.get() == probe; });
    // A null probe, or one not made here or already freed, returns 0; only a listed one is
    // destroyed.
    if (!probe || found == FProbes.end())
        return 0;
    FProbes.erase(found);
    return 1;
}

} // namespace pw::pdf
