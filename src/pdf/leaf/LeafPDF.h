#pragma once

// The one object through which the rest of the program uses the PDF library:
// a list of open documents with one selected, each with a job context of its
// own. Every call works on the selection, speaks UTF-8, answers 0 (failure),
// 1 (success) or 2 (a named failure), a handle or a text, and never raises;
// a handle is used only after it is found among the ones this object made.

#include "pdf/document/LeafPDFExtra.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFContext;
class TPDFDocument;
class TPDFFileMap;
class TPDFFont;
class TPDFFontCollection;
class TPDFIndRef;
class TPDFRenderCache;

// Why the last call that records errors failed.
constexpr int32_t LeafErrorNone = 0;
// The file is missing, cannot be opened or reading it raised an error.
constexpr int32_t LeafErrorFileUnreadable = 401;
// The file is encrypted and the password opens it neither as user nor as owner.
constexpr int32_t LeafErrorWrongPassword = 404;
// The file is encrypted by a method this library does not read (AES-256, other handlers).
constexpr int32_t LeafErrorUnsupportedEncryption = 405;
// The file cannot be read as a PDF.
constexpr int32_t LeafErrorNotPDF = 409;
// Copying pages into a new document failed.
constexpr int32_t LeafErrorCopyFailed = 412;

class TLeafPDF {
public:
    // The password text that means "none given".
    static constexpr std::string_view NoPasswordMarker = "%%JFLUBUTNRUPHEQLAKJDSIWROW%%";
    // Written to /Producer and /Creator of the documents made here.
    static constexpr std::string_view LibraryName = "Pagewright PDF Library 0.1";

    // Starts with one blank document, selected.
    TLeafPDF();
    ~TLeafPDF();
    TLeafPDF(const TLeafPDF&) = delete;
    TLeafPDF& operator=(const TLeafPDF&) = delete;

    int32_t LastError() const { return FLastError; }

    // Documents.
    // The password (8-bit, unchanged) that the following loads use.
    int SetLoadPassword(std::string password);
    // File name in UTF-8, or UTF-16BE led by FE FF. 1 loaded and selected;
    // 2 the file is encrypted and the password does not open it (404);
    // 0 missing (401), no readable PDF (409) or an unsupported encryption (405).
    int LoadFromFile(std::string_view fileName);
    int LoadFromStream(TStream& stream);
    // The same from bytes, but 0 in place of 2.
    int LoadFromString(std::string bytes);
    // Opens document of source once more, with objects of its own, from the
    // very bytes it was opened from (shared, not copied) and this object's
    // password; results as LoadFromFile. Source is only read, so that page
    // threads may each load their copy of one document at the same time.
    int LoadFromDocument(const TLeafPDF& source, const TPDFDocument* document);
    // A file that a document of this object views was cut, written or
    // replaced in place since it was opened: what was read from it since
    // may be zeros or another file's bytes.
    bool SourceFileChanged() const;
    // A new one-page document, selected with its page 1; none on failure.
    TPDFDocument* CreateBlankDocument();
    int MakeDocumentCurrent(TPDFDocument* document);
    TPDFDocument* CurrentDocument() const;
    // Frees the document; the last one is first replaced by a blank one,
    // the selected one by its neighbour.
    int DiscardDocument(TPDFDocument* document);
    int DocumentCount() const { return static_cast<int>(FDocuments.size()); }
    // The file a document was loaded from (UTF-8), empty otherwise.
    std::string DocumentFileName(TPDFDocument* document) const;
    bool SaveToFile(std::string_view fileName);
    // Empty on failure.
    std::string SaveToString();
    // Copies count pages from start into a new document, which is selected
    // on success (1); on failure (0, 412) the source stays selected. The
    // copy is plain, and views the source's stream data until it is saved.
    int CopyPagesToNewDocument(int32_t start, int32_t count);

    // Pages of the selected document.
    int32_t PageCount();
    // The root's /Count of its page tree when it can be believed, else 0.
    int32_t DeclaredPageCount();
    // How many pages its page tree declares or points to that do not read
    // (a damaged file); those that read are the PageCount pages.
    int32_t UnreadPageCount();
    // 1 when the page selected afterwards is the requested one.
    int MakePageCurrent(int32_t page);
    int32_t CurrentPageNumber();
    // In points, of the media box.
    double PageWidth();
    double PageHeight();
    // In points, the selected page as it is drawn: its crop box, turned by
    // its /Rotate.
    double DrawnPageWidth();
    double DrawnPageHeight();
    // Renders page (0 and below mean 1, past the end the last page) of the
    // selected document at resolution dots per inch into fileName, which is
    // created or emptied; outputKind 1 is JPEG, 5 PNG, 0 BMP, other kinds
    // fail. 1 rendered; 2 the file cannot be created; 0 rendering or
    // writing failed, the file removed. RenderErrorText says why. The
    // selected page stays.
    int RenderPageImageToFile(double resolution, int32_t page, int outputKind, std::string_view fileName);
    const std::string& RenderErrorText() const { return FRenderErrorText; }
    // The JPEG quality (1 to 100) of rendered pages; 75 unless set.
    void SetRenderJPEGQuality(int quality);
    int RenderJPEGQuality() const { return FRenderJPEGQuality; }
    // The text of the selected page in UTF-8 with layout option 0 to 2 (the
    // import uses 0); any other option gives the empty text.
    std::string ReadPageText(int options);

    // Fonts of the selected document. Index 0 to 13: Courier, Courier-Bold,
    // Courier-BoldOblique, Courier-Oblique, Helvetica, Helvetica-Bold,
    // Helvetica-BoldOblique, Helvetica-Oblique, Times-Roman, Times-Bold,
    // Times-Italic, Times-BoldItalic, Symbol, ZapfDingbats. The new font is
    // made current; none for another index.
    TPDFFont* AddBase14Font(int index);
    // 0 unless the font is one of the selected document's: it then goes
    // into the selected page's resources and the painter takes it at size 12.
    int MakeFontCurrent(TPDFFont* font);
    TPDFFont* CurrentFont() const { return FFont; }
    // Adds Helvetica when no font is selected or the document has none.
    void EnsureFont();
    // 0 when there is still no font.
    int SetFontSize(double size);
    double FontSize();

    // Outline of the selected document; an item handle of another document,
    // or one never handed out here, gives none, 0 or the empty text.
    TPDFIndRef* FirstOutlineItem();
    TPDFIndRef* FirstChildOutlineItem(TPDFIndRef* item);
    TPDFIndRef* NextOutlineItem(TPDFIndRef* item);
    std::string OutlineItemTitle(TPDFIndRef* item);
    // 1-based page of the item's destination; 0 when none.
    int32_t OutlineItemPage(TPDFIndRef* item);
    bool IsValidOutline(const void* handle) const;
    // True when the handle is a dictionary that the selected document holds;
    // it is looked for among that document's objects, never used before.
    bool IsValidDictionary(const void* handle) const;

    // Probing a file without loading it: a list of its facts (see the
    // source for the order), or none with 401, 404 or 409.
    TLeafPDFStringList* ProbeFile(std::string_view fileName, std::string_view password);
    int FreeProbe(TLeafPDFStringList* probe);
    bool IsValidProbe(const void* handle) const;

private:
    struct TEntry {
        // Declared first so that it outlives the document that refers to it.
        std::unique_ptr<TPDFContext> Context;
        std::unique_ptr<TPDFDocument> Document;
        std::u16string FileName;
        // The map of the file the document views; none when it holds its bytes.
        std::shared_ptr<const TPDFFileMap> Map;
        // The fonts and glyph masks of the pages rendered so far, made by the
        // first render; declared after the document, whose objects it holds,
        // so that it goes first.
        std::unique_ptr<TPDFRenderCache> RenderCache;
        // The fonts of the pages whose text was read so far, made by the
        // first read; goes before the document for the same reason.
        std::unique_ptr<TPDFFontCollection> TextFonts;
        // The fonts' load count when their memory was last weighed.
        uint64_t TextFontsWeighedAt = 0;
    };

    // The position of a document in the list, -1 when it is not there.
    int IndexOf(const void* document) const;
    // Bytes kept alive by keeper, from the file of map when there is one.
    struct TSource {
        std::shared_ptr<const void> Keeper;
        std::string_view Bytes;
        std::shared_ptr<const TPDFFileMap> Map;
    };
    static TSource OwnedSource(std::string bytes);
    int Load(TSource source, const std::optional<std::string>& password, std::u16string fileName);
    std::optional<std::string> LoadPassword() const;
    void Select(TPDFDocument* document);
    void Remove(int index);
    TPDFIndRef* Hand(TPDFIndRef* item);
    bool OwnedItem(const TPDFIndRef* item) const;
    void StampModDate();

    std::vector<TEntry> FDocuments;
    std::string FRenderErrorText;
    int FRenderJPEGQuality;
    TPDFDocument* FSelected = nullptr;
    // A font of the selected document, or none.
    TPDFFont* FFont = nullptr;
    // Outline items handed out, with the document they belong to.
    std::unordered_map<const void*, const TPDFDocument*> FOutlineHandles;
    std::vector<std::unique_ptr<TLeafPDFStringList>> FProbes;
    std::string FPassword{NoPasswordMarker};
    int32_t FLastError = LeafErrorNone;
};

} // namespace pw::pdf
