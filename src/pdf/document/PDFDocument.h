#pragma once

// One PDF document in memory: the file's bytes, its object store, the table
// of its indirect objects (parsed on demand, also out of object streams), its
// trailer and encryption, and the writer that saves it as a new file with a
// single cross-reference table.

#include "pdf/document/LeafPDFExtra.h"
#include "pdf/document/PDFDocumentFont.h"
#include "pdf/document/PDFIndObj.h"
#include "pdf/document/PDFSecurityHandler.h"
#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pw::pdf {

class TPDFForm;
class TPDFNameTree;
class TPDFPageTree;
class TPDFSaveWriter;

// The version in a PDF header ("%PDF-" or "%!PS-Adobe-... PDF-") within
// the first 1024 bytes; empty when there is none that reads as a number.
std::string ReadPDFHeaderVersion(std::string_view bytes);

// The parsed index of one object stream, cached on the stream object.
class TPDFObjectStream : public TPDFLinkedObject {
public:
    // Decodes the stream and reads its header: /First held to the data, /N
    // held to what the header can hold (N stays 0 when it is unreadable).
    static std::unique_ptr<TPDFObjectStream> Parse(TPDFStructure& store, const TPDFStream& stream);
    // Appends the text of the object at index when the header names
    // objectNumber there; its end is the next object's offset or the data's end.
    bool AppendObjectText(int64_t index, int32_t objectNumber, std::string& text) const;

    std::string Data;
    // Object number and offset (from /First) of each object, /N pairs.
    std::vector<std::pair<int32_t, int64_t>> Header;
    int64_t First = 0;
    int64_t N = 0;
};

// Permission bits of /P.
enum TPDFPermission : uint32_t {
    pdfPermPrint = 4,
    pdfPermModify = 8,
    pdfPermCopy = 16,
    pdfPermAnnotate = 32,
    pdfPermFillForms = 256,
    pdfPermExtract = 512,
    pdfPermAssemble = 1024,
    pdfPermPrintHigh = 2048,
};

class TPDFDocument : public TPDFIndObjOwner {
public:
    // Encryption states.
    static constexpr int EncryptionNone = 0;
    static constexpr int EncryptionSupported = 1;
    static constexpr int EncryptionUnsupported = 2;
    // Revision 5 or 6 (AES-256): a method of its own, not read by this library.
    static constexpr int EncryptionAES256 = 3;

    // A document of a job of its own.
    TPDFDocument();
    // A document of the given job, which must outlive it.
    explicit TPDFDocument(TPDFContext& context);
    ~TPDFDocument() override;
    TPDFDocument(const TPDFDocument&) = delete;
    TPDFDocument& operator=(const TPDFDocument&) = delete;

    // Forgets everything loaded: empty store, trailer, object list, fonts
    // and encryption state.
    void Clear();

    // The password to open the next file with (the whole file is then
    // decrypted at once); the empty user password is tried in any case.
    void SetOpenPassword(std::optional<std::string> password) { FOpenPassword = std::move(password); }

    // Opens a whole file; false (and a cleared document) when it is no
    // readable PDF. Never raises.
    bool LoadFromStream(TStream& stream);
    bool LoadFromString(std::string bytes);
    // Opens bytes that keeper keeps alive and unchanged, without copying
    // them: several documents may view one file's bytes at once.
    bool LoadFromShared(std::shared_ptr<const void> keeper, std::string_view bytes);
    // Opening failed because the catalog has no page tree.
    bool NoPageTree() const { return FNoPageTree; }
    // Opening failed for want of a page tree that a password may reveal: the
    // file is encrypted by the standard handler and no password opened it.
    // A damaged plain file or an unsupported method (EncryptionState, kept
    // after a failed open) never needs a password.
    bool NeedsPassword() const { return FNeedsPassword; }
    bool IsLinearized() const { return FLinearized; }
    const std::string& Version() const { return FVersion; }
    // The bytes opened, offsets counting from the header, and what keeps them.
    std::string_view Bytes() const { return FBytes; }
    const std::shared_ptr<const void>& BytesKeeper() const { return FBytesKeeper; }

    // A new one-page document (612 x 792 points) with an empty content stream.
    void NewDocument();

    // Objects.
    TPDFIndObj* FindIndObj(int32_t objectNumber) const;
    // The object of that number, loaded when needed; none when unknown.
    TPDFObject* GetObject(int32_t objectNumber);
    std::size_t IndObjCount() const { return FObjects.size(); }
    TPDFIndObj* IndObjAt(std::size_t index) const { return index < FObjects.size() ? FObjects[index].get() : nullptr; }
    int32_t HighestObjectNumber() const;
    // Makes the object a new indirect object numbered one above the highest.
    TPDFIndObj* AddIndirectObject(TPDFObject* object);
    TPDFIndRef* AddIndirectRef(TPDFObject* object);
    void DeleteIndObj(int32_t objectNumber, int32_t generation);

    TPDFDictionary* Trailer() const { return FTrailer; }
    TPDFDictionary* GetCatalog();
    TPDFDictionary* GetPagesRoot();
    TPDFDictionary* GetInfo();
    TPDFDictionary* GetNamesTree(std::string_view name);
    // A document information entry as a PDF text string; nothing while the
    // document is encrypted.
    void SetInfoText(std::string_view key, const std::u16string& text);
    void SetInfoBytes(std::string_view key, std::string bytes);
    // The /ID array, made when the trailer has none.
    TPDFArray* EnsureID();

    // Pages (PDFDocumentPages.cpp). The tree is empty until a document is
    // opened or made; opening selects no page, so nothing changes unasked.
    TPDFPageTree& PageTree() { return *FPageTree; }
    int32_t PageCount();
    // The 1-based number of the page with the same object and generation numbers; 0 when none.
    int32_t PageNumberOfPage(const TPDFDictionary* page);

    // Outlines and destinations (PDFDocumentOutlines.cpp). An outline item
    // is the reference through which it is reached. FirstOutline starts a
    // walk: within it an item reached a second time through another link (a
    // /First or /Next cycle), or more items than the job's outline limit,
    // give none with a warning.
    TPDFIndRef* GetOutlinesRoot();
    TPDFIndRef* FirstOutline();
    TPDFIndRef* FirstChildOutline(TPDFIndRef* item);
    TPDFIndRef* NextOutline(TPDFIndRef* item);
    std::u16string OutlineTitle(TPDFIndRef* item);
    TPDFObject* OutlineDest(TPDFIndRef* item);
    TPDFDictionary* OutlineAction(TPDFIndRef* item);
    // The 1-based page the item's /Dest, else its action's /D, points to; 0 when none.
    int32_t OutlineItemPage(TPDFIndRef* item);
    // The action's /D (reference followed).
    TPDFObject* ActionDestination(TPDFDictionary* action);
    // The destination array of an explicit, named or dictionary destination.
    TPDFArray* ResolveDestination(TPDFObject* destination);
    // The 1-based page of a destination, 0 when none; a page index in it is
    // replaced by a reference to that page.
    int32_t DestinationPage(TPDFObject* destination);
    // How many pages come before the page (0-based index; 0 also for no
    // page), counted in the walked tree so that a /Count that lies cannot
    // misplace it.
    int32_t PageIndexOfPageRef(TPDFIndRef* page);
    TPDFObject* FindNamedDestination(std::string_view name);

    // The interactive form (PDFDocumentOutlines.cpp): LoadForm reads it once
    // and tells whether there is one; CreateForm gives a document without
    // one an empty /AcroForm, which the next LoadForm reads.
    bool LoadForm();
    void CreateForm();
    TPDFForm* Form() const { return FForm.get(); }

    // Copies the pages of source that range selects ("1-3,7", page order)
    // after this document's pages and deletes its last page before them: made
    // for a fresh one-page document, whose blank page the copies replace.
    // Inherited boxes, rotation and resources become the copies' own; every
    // object a page reaches is copied once (PDFDocumentCopy.cpp); stream data
    // that lies in the source's bytes is viewed there, with a share in what
    // keeps them, not copied. False when the range selects nothing or this
    // document has no page tree.
    bool CopyPages(TPDFDocument& source, std::string_view range);

    // Fonts, made by the fonts layer (AddStandardFont there) and kept here in creation order.
    TPDFDocumentFont* AddFont(std::unique_ptr<TPDFDocumentFont> font);
    int FontCount() const { return static_cast<int>(FFonts.size()); }
    TPDFDocumentFont* GetFont(int index) const;
    bool HasFont(const TPDFDocumentFont* font) const;
    // How many fonts were added since the document was made or cleared.
    int AddedFontCount() const { return FAddedFonts; }

    // Saving: the whole document as a new file, written as it is made, with
    // stream data written from where it lies; the pages of a mapped file
    // that were written from leave memory as they pass. False on failure,
    // when the stream may hold part of the file; SaveToFile then leaves no
    // file behind and an existing file untouched.
    bool SaveToStream(TStream& stream);
    bool SaveToFile(const std::u16string& fileName);
    std::string SaveToString();

    // Encryption.
    int EncryptionState();
    const TPDFEncryptionParams& EncryptionParams();
    uint32_t Permissions();
    bool CheckUserPassword(std::string_view password);
    bool CheckOwnerPassword(std::string_view password);
    // User check, else owner check; on success the file key is kept and every
    // object loaded so far is decrypted, else any password is forgotten.
    void SetPassword(std::string_view password);
    // A password opened the document: its objects come out decrypted.
    bool PasswordAccepted() const { return !FAcceptedPassword.empty(); }
    // Decrypts every object, removes /Encrypt and makes the document plain.
    bool DecryptDocument();
    std::string ObjectKey(int32_t objectNumber, int32_t generation) const;
    // Decrypts the object and everything it leads to, each once.
    void PrepareObject(int32_t objectNumber);

    // TPDFIndObjOwner.
    TPDFStructure& ObjectStore() override { return *FStore; }
    TPDFContext& Context() override { return *FContext; }
    std::string_view GetObjectText(const TPDFIndObj& object, std::string& storage) override;
    void ObjectLoaded(TPDFIndObj& object) override;

private:
    void Init();
    bool Open();
    bool OpenFromHeader();
    bool ReadHeader();
    void BuildObjectList(const class TPDFXRefTable& table);
    void RebuildIndex();
    void CheckLinearized();
    TPDFObject* LookupObject(int32_t objectNumber);
    bool IdentifyObject(TPDFObject* object, int32_t& objectNumber, int32_t& generation);
    const TPDFObjectStream* ObjectStream(int32_t streamNumber);
    void ReadEncryption();
    void DecryptOnce(TPDFIndObj& object);
    bool IsEncryptionObject(const TPDFIndObj& object) const;
    // Writes "n g obj ... endobj" of the object; false when it has no text.
    bool WriteObject(TPDFIndObj& object, bool encrypt, TPDFSaveWriter& writer);
    // Moves the object's span to its own header and "endobj" when a stale
    // cross-reference offset cut it short or started it elsewhere.
    void CheckObjectSpan(TPDFIndObj& object);
    bool RawTextMatches(const TPDFIndObj& object) const;

    void MakePageTree(TPDFDictionary* root);
    TPDFIndRef* LinkedOutline(TPDFIndRef* item, char link);

    std::unique_ptr<TPDFContext> FOwnContext;
    TPDFContext* FContext;
    // Declared before the store, whose streams view these bytes, so that it outlives them.
    std::shared_ptr<const void> FBytesKeeper;
    std::string_view FBytes;
    std::unique_ptr<TPDFStructure> FStore;
    std::string FVersion = "1.4";
    TPDFDictionary* FTrailer = nullptr;
    std::vector<std::unique_ptr<TPDFIndObj>> FObjects;
    // Object number and position in FObjects, by number.
    std::vector<std::pair<int32_t, std::size_t>> FIndex;
    std::unique_ptr<TPDFPageTree> FPageTree;
    std::unique_ptr<TPDFForm> FForm;
    bool FFormLookedFor = false;
    // The /Dests name tree's index, made at the first named destination
    // looked up there. Nothing here writes to that tree; code that does
    // must drop the index.
    std::unique_ptr<TPDFNameTree> FDestsTree;
    // The outline walk: each item handed out, with the item and link
    // (F first child, N next) it was reached through.
    std::unordered_map<int32_t, std::pair<int32_t, char>> FOutlineLinks;
    bool FOutlineLimitWarned = false;
    std::vector<std::unique_ptr<TPDFDocumentFont>> FFonts;
    int FAddedFonts = 0;
    bool FNoPageTree = false;
    bool FNeedsPassword = false;
    bool FLinearized = false;
    // Object streams being parsed: one that leads back to itself reads as nothing.
    std::unordered_set<int32_t> FLoadingObjectStreams;
    std::unordered_set<int64_t> FSectionOffsets;
    // Bytes searched for objects whose offsets were wrong.
    int64_t FSpanSearchWork = 0;

    std::optional<std::string> FOpenPassword;
    bool FEncryptionRead = false;
    int FEncryptionState = EncryptionNone;
    TPDFSecurityHandler FSecurity;
    // "!" and the password that opened the document; empty when none did.
    std::string FAcceptedPassword;
    std::string FFileKey;
    int32_t FEncryptObjectNumber = -1;
};

} // namespace pw::pdf
