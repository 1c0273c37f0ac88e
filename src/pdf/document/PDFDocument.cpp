/*
 * Loads, holds and saves one PDF document. Loading keeps the file's bytes alive through a shared
 * keeper and finds the header, cutting off anything in front of it. It reads the cross-reference
 * and builds one TPDFIndObj per entry, each with a text span that ends at the next known offset.
 * The store resolves references back through LookupObject, so objects are parsed only when first
 * reached; CheckObjectSpan repairs a span on first use, and compressed objects get their text from
 * an object stream parsed once and cached on that stream. FIndex, a list of (number, position)
 * pairs sorted by number, must be rebuilt whenever FObjects loses members or changes order.
 */
#include "pdf/document/PDFDocument.h"

#include "pdf/document/LeafPDFEncrypt.h"
#include "pdf/document/PDFFileMap.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFNameTree.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFXRef.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <new>

namespace pw::pdf {

namespace {

// Both the header search and CheckLinearized look only at this many leading bytes.
constexpr std::size_t HeaderWindow = 1024;

// A shorter input is returned whole, so the prefix never reaches past the end.
std::string_view Window(std::string_view bytes, std::size_t size)
{
    return bytes.substr(0, std::min(bytes.size(), size));
}

// The run of digits and dots at the start of text, at most 10 characters.
std::string VersionRun(std::string_view text)
{
    std::size_t end = 0;
    // For "1.7\r%..." the loop stops at '\r' and yields "1.7"; the cap keeps a long run of digits
    // from becoming the version.
    while (end < text.size() && end < 10 && (IsDecimalDigit(text[end]) || text[end] == '.'))
        ++end;
    return std::string(text.substr(0, end));
}

// A key that is missing or not a number yields null, and Parse then treats /First and /N as 0.
const TPDFNumeric* DirectNumber(const TPDFDictionary& dictionary, std::string_view key)
{
    return PDFCast<TPDFNumeric>(dictionary.GetValue(key));
}

// Removes a value from a set when the scope ends.
class TEraseOnExit {
public:
    // ObjectStream uses this so that the stream number leaves FLoadingObjectStreams on every
    // return path, exceptions included.
    TEraseOnExit(std::unordered_set<int32_t>& set, int32_t value) : FSet(set), FValue(value) {}
    ~TEraseOnExit() { FSet.erase(FValue); }
    TEraseOnExit(const TEraseOnExit&) = delete;
    TEraseOnExit& operator=(const TEraseOnExit&) = delete;

private:
    std::unordered_set<int32_t>& FSet;
    int32_t FValue;
};

} // namespace

// Takes the version after "%PDF-" in the first 1024 bytes; failing that, it looks for "PDF-" in
// the 20 characters after a "%!PS-Adobe-" header. For "%PDF-1.7\n" the result is "1.7".
std::string ReadPDFHeaderVersion(std::string_view bytes)
{
    const std::string_view head = Window(bytes, HeaderWindow);
    std::string version;
    if (std::size_t at = head.find("%PDF-"); at != std::string_view::npos) {
        version = VersionRun(head.substr(at + 5));
    } else if (std::size_t ps = head.find("%!PS-Adobe-"); ps != std::string_view::npos) {
        // Only the search for "PDF-" is bounded to these 20 characters; the version run is then
        // read from the whole head, so it may reach past them.
        const std::string_view after = head.substr(ps + 11, 20);
        if (std::size_t pdf = after.find("PDF-"); pdf != std::string_view::npos)
            version = VersionRun(head.substr(ps + 11 + pdf + 4));
    }
    // An empty run, or a run that IsPDFNumber rejects, gives an empty string, which ReadHeader
    // treats as no header.
    return !version.empty() && IsPDFNumber(version) ? version : std::string();
}

// Decodes the stream, clamps /First into the data, then parses the text before /First as one array
// of number and offset pairs. For /N 2 /First 10 with header "12 0 13 25", Header becomes
// {(12,0),(13,25)}. Every failure returns before N is set, which ObjectStream reports as no
// readable header.
std::unique_ptr<TPDFObjectStream> TPDFObjectStream::Parse(TPDFStructure& store, const TPDFStream& stream)
{
    auto parsed = std::make_unique<TPDFObjectStream>();
    const TPDFDictionary& dictionary = *stream.GetDictionary();
    const TPDFNumeric* first = DirectNumber(dictionary, "First");
    const TPDFNumeric* count = DirectNumber(dictionary, "N");
    parsed->Data = stream.GetDecodedData();
    const int64_t dataSize = static_cast<int64_t>(parsed->Data.size());
    // Clamping keeps the substring below and every later offset inside Data even when /First is
    // negative or past the end.
    parsed->First = std::clamp<int64_t>(first ? first->GetInt64() : 0, 0, dataSize);
    // With /First 10 at most 10/4+1 = 3 pairs can fit, so an /N of a million is refused before any
    // array is built.
    const int64_t n = count ? count->GetInt64() : 0;
    // Each pair of the header takes at least four characters ("1 0 ").
    if (n <= 0 || n > parsed->First / 4 + 1)
        return parsed;
    // Wrapping the header in brackets lets the store's parser read all the pairs as a single
    // array.
    auto* header = PDFCast<TPDFArray>(
        store.ParseObject("[ " + parsed->Data.substr(0, static_cast<std::size_t>(parsed->First)) + " ]"));
    if (!header || header->Count() < 2 * n)
        return parsed;
    parsed->N = n;
    for (int64_t i = 0; i < n; ++i) {
        auto* number = PDFCast<TPDFNumeric>(header->GetItem(static_cast<int>(2 * i)));
        auto* offset = PDFCast<TPDFNumeric>(header->GetItem(static_cast<int>(2 * i + 1)));
        // A number that is not numeric becomes -1, which never matches in AppendObjectText;
        // offsets are clamped to the data like First.
        parsed->Header.emplace_back(number ? number->GetInteger() : -1,
                                    std::clamp<int64_t>(offset ? offset->GetInt64() : 0, 0, dataSize));
    }
    return parsed;
}

// Appends the text from First plus this entry's offset to First plus the next entry's offset, or
// to the data's end for the last entry. With First 10 and offsets 0 and 25, index 0 gives bytes 10
// to 35. It refuses an index out of range or a header that names another object there.
bool TPDFObjectStream::AppendObjectText(int64_t index, int32_t objectNumber, std::string& text) const
{
    if (index < 0 || index >= N || Header[static_cast<std::size_t>(index)].first != objectNumber)
        return false;
    const int64_t dataSize = static_cast<int64_t>(Data.size());
    const int64_t start = std::min(First + Header[static_cast<std::size_t>(index)].second, dataSize);
    // The end is never before the start, so offsets that run backwards give empty text rather than
    // a negative length.
    const int64_t end =
        std::max(start, index + 1 < N ? std::min(First + Header[static_cast<std::size_t>(index) + 1].second, dataSize)
                                      : dataSize);
    text.append(Data, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    return true;
}

// Owns a fresh context with default limits.
TPDFDocument::TPDFDocument() : FOwnContext(std::make_unique<TPDFContext>()), FContext(FOwnContext.get())
{
    Init();
}

// Borrows the caller's context, which must outlive the document.
TPDFDocument::TPDFDocument(TPDFContext& context) : FContext(&context)
{
    Init();
}

TPDFDocument::~TPDFDocument()
{
    // Fonts and the page tree refer to objects of the store; they go first.
    FFonts.clear();
    FPageTree.reset();
    FForm.reset();
    FObjects.clear();
}

void TPDFDocument::Init()
{
    FStore = std::make_unique<TPDFStructure>(*FContext);
    // References are resolved by object number alone; the reference and its generation are
    // ignored, and the target is loaded on first use.
    FStore->ReferenceLookup = [this](TPDFIndRef*, int32_t objectNumber, int32_t) { return LookupObject(objectNumber); };
    // Each call registers the object as a new indirect object through AddIndirectObject.
    FStore->IdentityLookup = [this](TPDFObject* object, int32_t& objectNumber, int32_t& generation) {
        return IdentifyObject(object, objectNumber, generation);
    };
    // Clear also makes an empty trailer and page tree, so the document is usable before anything
    // is loaded.
    Clear();
}

void TPDFDocument::Clear()
{
    FFonts.clear();
    FAddedFonts = 0;
    FPageTree.reset();
    FForm.reset();
    FFormLookedFor = false;
    FDestsTree.reset();
    FOutlineLinks.clear();
    FOutlineLimitWarned = false;
    FObjects.clear();
    FIndex.clear();
    // The store is reset only after everything holding its objects has been dropped, and before
    // the new trailer is made from it.
    FStore->Reset();
    FTrailer = FStore->NewDictionary();
    MakePageTree(nullptr);
    // The view is emptied before its keeper is released, so it never points at freed memory.
    FBytes = {};
    FBytesKeeper.reset();
    FVersion = "1.4";
    FNoPageTree = false;
    FNeedsPassword = false;
    FLinearized = false;
    FLoadingObjectStreams.clear();
    FSectionOffsets.clear();
    FSpanSearchWork = 0;
    FEncryptionRead = false;
    FEncryptionState = EncryptionNone;
    FSecurity = TPDFSecurityHandler();
    FAcceptedPassword.clear();
    FFileKey.clear();
    FEncryptObjectNumber = -1;
}

// --- opening ---

bool TPDFDocument::LoadFromStream(TStream& stream)
{
    // Read errors and running out of memory become a warning and false, with the document cleared.
    std::string bytes;
    try {
        bytes = stream.ReadAll();
    } catch (const PDFError& error) {
        FContext->Warn(std::string("PDF file not read: ") + error.what());
        Clear();
        return false;
    } catch (const std::bad_alloc&) {
        FContext->Warn("PDF file not read: out of memory");
        Clear();
        return false;
    }
    return LoadFromString(std::move(bytes));
}

bool TPDFDocument::LoadFromString(std::string bytes)
{
    // The shared string becomes the keeper of the view, so FBytes stays valid for as long as the
    // document holds it.
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view view = *owned;
    return LoadFromShared(std::move(owned), view);
}

// The keeper owns the memory that bytes points into; only PDFError and bad_alloc thrown while
// opening are caught and turned into a warning and false.
bool TPDFDocument::LoadFromShared(std::shared_ptr<const void> keeper, std::string_view bytes)
{
    Clear();
    FBytesKeeper = std::move(keeper);
    FBytes = bytes;
    bool ok = false;
    try {
        ok = Open();
    } catch (const PDFError& error) {
        FContext->Warn(std::string("PDF file not opened: ") + error.what());
    } catch (const std::bad_alloc&) {
        FContext->Warn("PDF file not opened: out of memory");
    }
    if (!ok) {
        // What failed and how the file is protected outlive the cleared document,
        // so that the caller tells a wrong password from an unreadable method.
        const bool noPageTree = FNoPageTree;
        const bool encryptionRead = FEncryptionRead;
        const int encryptionState = FEncryptionState;
        // A password is reported as needed only when the page tree could not be reached, the
        // encryption was read and is supported, and no password, not even the empty one tried on
        // opening, was accepted.
        const bool needsPassword =
            noPageTree && encryptionRead && encryptionState == EncryptionSupported && !PasswordAccepted();
        TPDFSecurityHandler security = std::move(FSecurity);
        Clear();
        FNoPageTree = noPageTree;
        FNeedsPassword = needsPassword;
        FEncryptionRead = encryptionRead;
        FEncryptionState = encryptionState;
        FSecurity = std::move(security);
    }
    return ok;
}

// Tries the bytes as given first; only when that fails and "%PDF-" appears later in the file, not
// necessarily within the header window, is the file opened again from there.
bool TPDFDocument::Open()
{
    if (OpenFromHeader())
        return true;
    // A header at position 0 has already failed, so there is no second try.
    const std::size_t header = FBytes.find("%PDF-");
    if (header == std::string_view::npos || header == 0)
        return false;
    // Offsets of a file with something in front of its header count from the header.
    std::shared_ptr<const void> keeper = FBytesKeeper;
    const std::string_view bytes = FBytes.substr(header);
    // Clear releases FBytesKeeper; the copy taken just before keeps the memory behind the cut view
    // alive.
    Clear();
    FBytesKeeper = std::move(keeper);
    FBytes = bytes;
    FContext->Warn(std::to_string(header) + " bytes in front of \"%PDF-\" were cut off", -1, int64_t(header));
    return OpenFromHeader();
}

// Order matters: header, cross-reference, object list, password, then catalog; each step needs the
// ones before it.
bool TPDFDocument::OpenFromHeader()
{
    if (!ReadHeader()) {
        FContext->Warn("No PDF header in the first 1024 bytes");
        return false;
    }
    // The table parses through the document's store, so the trailer it returns belongs to that
    // store.
    TPDFXRefTable table(*FStore);
    if (!table.Read(FBytes) || !table.Trailer()) {
        FContext->Warn("The cross-reference cannot be read");
        return false;
    }
    FTrailer = table.Trailer();
    // The object list must exist before a password is tried, since the encryption dictionary and
    // the catalog are reached through it.
    BuildObjectList(table);

    // A password given before loading is tried first; the document is decrypted only when it is
    // accepted.
    if (FOpenPassword) {
        SetPassword(*FOpenPassword);
        if (PasswordAccepted())
            DecryptDocument();
    }
    // Documents whose user password is empty read without asking.
    if (!PasswordAccepted() && EncryptionState() == EncryptionSupported)
        SetPassword("");

    auto* catalog = PDFCast<TPDFDictionary>(FTrailer->GetValue("Root", true));
    // Without a catalog whose /Pages is a dictionary the load fails with FNoPageTree set, which
    // LoadFromShared uses to tell a missing password.
    if (!catalog || !PDFCast<TPDFDictionary>(catalog->GetValue("Pages", true))) {
        FContext->Warn("The catalog has no page tree");
        FNoPageTree = true;
        return false;
    }
    FNoPageTree = false;
    // Runs after the object list exists because it loads its candidate dictionary by number.
    CheckLinearized();
    MakePageTree(PDFCast<TPDFDictionary>(catalog->GetValue("Pages", true)));
    return true;
}

bool TPDFDocument::ReadHeader()
{
    std::string version = ReadPDFHeaderVersion(FBytes);
    if (version.empty())
        return false;
    FVersion = std::move(version);
    return true;
}

// Each plain object's text runs from its offset to the next larger known offset, of any object or
// cross-reference section, or to the file's end. With objects at 15 and 120 and a section at 300
// in a 400-byte file, the object at 120 gets 180 bytes. Entries with a negative generation or a
// number of 0 or less are dropped.
void TPDFDocument::BuildObjectList(const TPDFXRefTable& table)
{
    const int64_t size = static_cast<int64_t>(FBytes.size());
    std::vector<int64_t> ends;
    for (int64_t section : table.SectionOffsets())
        if (section > 0) {
            // Section offsets also mark where cross-reference streams begin, which SaveToStream
            // uses to leave them out.
            ends.push_back(section);
            FSectionOffsets.insert(section);
        }
    for (const TPDFXRefEntry& entry : table.Entries())
        if (!entry.Compressed && entry.Offset > 0)
            ends.push_back(entry.Offset);
    std::sort(ends.begin(), ends.end());
    // Duplicates are removed so that upper_bound finds the next distinct offset and never the
    // object's own.
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

    std::vector<const TPDFXRefEntry*> entries;
    for (const TPDFXRefEntry& entry : table.Entries())
        if (entry.Generation >= 0 && entry.ObjectNumber > 0)
            entries.push_back(&entry);
    // In file order; compressed objects after the plain ones.
    std::stable_sort(entries.begin(), entries.end(), [](const TPDFXRefEntry* a, const TPDFXRefEntry* b) {
        // Plain entries sort before compressed ones and by offset among themselves; compressed
        // entries compare equal, so the stable sort keeps their table order.
        if (a->Compressed != b->Compressed)
            return !a->Compressed;
        return !a->Compressed && a->Offset < b->Offset;
    });

    FObjects.reserve(entries.size());
    for (const TPDFXRefEntry* entry : entries) {
        auto object = std::make_unique<TPDFIndObj>(*this, entry->ObjectNumber, entry->Generation);
        object->Compressed = entry->Compressed;
        object->ObjectStreamNumber = entry->ObjectStreamNumber;
        object->ObjectStreamIndex = entry->ObjectStreamIndex;
        // An offset of 0 or one past the file gives a plain object no span; compressed objects
        // take their text from their object stream instead.
        if (!entry->Compressed && entry->Offset > 0 && entry->Offset < size) {
            auto next = std::upper_bound(ends.begin(), ends.end(), entry->Offset);
            object->TextStart = entry->Offset;
            // Section offsets may lie beyond the file, so the end is clamped to the file size.
            object->TextLength = (next == ends.end() ? size : std::min(*next, size)) - entry->Offset;
        } else if (!entry->Compressed) {
            FContext->Warn("Cross-reference offset " + std::to_string(entry->Offset) + " lies outside the file",
                           entry->ObjectNumber);
        }
        FObjects.push_back(std::move(object));
    }
    // FObjects is in file order, not number order, so lookups need the index.
    RebuildIndex();
}

// The stable sort keeps objects with the same number in file order, so FindIndObj's lower_bound
// returns the one earliest in the file.
void TPDFDocument::RebuildIndex()
{
    FIndex.clear();
    FIndex.reserve(FObjects.size());
    for (std::size_t i = 0; i < FObjects.size(); ++i)
        FIndex.emplace_back(FObjects[i]->ObjectNumber(), i);
    std::stable_sort(FIndex.begin(), FIndex.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Takes the first " obj" in the header window as the header of the linearization dictionary, for
// example "1 0 obj" gives 1.
void TPDFDocument::CheckLinearized()
{
    const std::string_view head = Window(FBytes, HeaderWindow);
    if (head.find("/Linearized") == std::string_view::npos)
        return;
    const std::size_t obj = head.find(" obj");
    if (obj == std::string_view::npos)
        return;
    // "n g obj": step back over the generation to the object number.
    std::size_t p = obj;
    auto skipBack = [&](auto predicate) {
        while (p > 0 && predicate(head[p - 1]))
            --p;
    };
    // For "12 0 obj" the steps skip the "0", the space, then "12", leaving p at its first digit
    // and numberEnd just after it.
    skipBack([](char c) { return IsDecimalDigit(c); });
    skipBack([](char c) { return IsPDFWhiteSpace(c); });
    const std::size_t numberEnd = p;
    skipBack([](char c) { return IsDecimalDigit(c); });
    // An empty digit run gives -1, and no object is loaded.
    const int32_t number = TextToIntDef(head.substr(p, numberEnd - p), -1);
    auto* dictionary = PDFCast<TPDFDictionary>(number > 0 ? GetObject(number) : nullptr);
    // Only a parameter dictionary is set aside: a catalog or page tree node
    // that happens to carry the key is part of the document.
    if (dictionary && dictionary->GetValue("Linearized") && !dictionary->GetValue("Type") &&
        !dictionary->GetValue("Pages")) {
        FLinearized = true;
        // Its parameters would be wrong in a saved file.
        dictionary->Clear();
    }
}

// --- objects ---

TPDFIndObj* TPDFDocument::FindIndObj(int32_t objectNumber) const
{
    // Binary search; FIndex must be sorted by number, which AddIndirectObject keeps by always
    // appending the highest number.
    auto it = std::lower_bound(FIndex.begin(), FIndex.end(), objectNumber,
                               [](const auto& item, int32_t number) { return item.first < number; });
    if (it == FIndex.end() || it->first != objectNumber)
        return nullptr;
    return FObjects[it->second].get();
}

// The object is loaded and parsed on first use; null when the number is not in the
// cross-reference.
TPDFObject* TPDFDocument::GetObject(int32_t objectNumber)
{
    return LookupObject(objectNumber);
}

TPDFObject* TPDFDocument::LookupObject(int32_t objectNumber)
{
    TPDFIndObj* object = FindIndObj(objectNumber);
    return object ? object->GetObject() : nullptr;
}

int32_t TPDFDocument::HighestObjectNumber() const
{
    // FIndex is sorted, so its last entry holds the highest number; an empty document gives 0.
    return FIndex.empty() ? 0 : FIndex.back().first;
}

// The new object takes the highest number plus one and generation 0: with 12 as the highest, it
// becomes 13 and /Size becomes 14.
TPDFIndObj* TPDFDocument::AddIndirectObject(TPDFObject* object)
{
    if (!PDFCast<TPDFNumeric>(FTrailer->GetValue("Size")))
        FTrailer->SetValue("Size", FStore->NewNumeric(1));
    const int32_t number = HighestObjectNumber() + 1;
    auto indirect = std::make_unique<TPDFIndObj>(*this, number, 0);
    indirect->SetObject(object);
    // Made in memory, so plain: a protected document encrypts it on saving.
    indirect->Decrypted = true;
    object->SetIndirect(number, 0);
    TPDFIndObj* raw = indirect.get();
    FObjects.push_back(std::move(indirect));
    // Appending keeps FIndex sorted, since no number is higher, so no rebuild is needed.
    FIndex.emplace_back(number, FObjects.size() - 1);
    FTrailer->SetValue("Size", FStore->NewNumeric(number + 1));
    return raw;
}

TPDFIndRef* TPDFDocument::AddIndirectRef(TPDFObject* object)
{
    TPDFIndObj* indirect = AddIndirectObject(object);
    return FStore->NewIndRef(indirect->ObjectNumber(), indirect->Generation());
}

// Called by the store through IdentityLookup; a null object is refused and gets no number.
bool TPDFDocument::IdentifyObject(TPDFObject* object, int32_t& objectNumber, int32_t& generation)
{
    if (!object)
        return false;
    TPDFIndObj* indirect = AddIndirectObject(object);
    objectNumber = indirect->ObjectNumber();
    generation = indirect->Generation();
    return true;
}

// Removes the first object with both this number and this generation; other generations of the
// number stay.
void TPDFDocument::DeleteIndObj(int32_t objectNumber, int32_t generation)
{
    auto it = std::find_if(FObjects.begin(), FObjects.end(), [&](const auto& object) {
        return object->ObjectNumber() == objectNumber && object->Generation() == generation;
    });
    if (it == FObjects.end())
        return;
    FObjects.erase(it);
    // Erasing shifts the positions of every later object, so the whole index is rebuilt.
    RebuildIndex();
}

namespace {

// How far from a stale offset an object's header is looked for, and how far
// past its span its "endobj".
constexpr std::size_t HeaderSearchBound = 4096;
constexpr std::size_t EndSearchBound = 64 * 1024;

// Position after "n g obj" when it starts at pos (no digit before it).
std::size_t ObjectHeaderEnd(std::string_view bytes, std::size_t pos, int32_t number, int32_t generation)
{
    // A digit before pos means pos lies inside a longer number, for example at "12" within "112 0
    // obj".
    if (pos > 0 && IsDecimalDigit(bytes[pos - 1]))
        return std::string_view::npos;
    auto readNumber = [&](int32_t expected) {
        std::size_t end = pos;
        // At most 11 digits are read, enough for any int32, which keeps a long run of digits from
        // being scanned in full.
        while (end < bytes.size() && end - pos < 11 && IsDecimalDigit(bytes[end]))
            ++end;
        const bool ok = end > pos && TextToIntDef(bytes.substr(pos, end - pos), -1) == expected;
        pos = end;
        return ok;
    };
    auto skipSpace = [&] {
        const std::size_t before = pos;
        while (pos < bytes.size() && IsPDFWhiteSpace(bytes[pos]))
            ++pos;
        return pos > before;
    };
    // Whitespace is required between the two numbers but optional before "obj", so "12 0obj" is
    // accepted.
    if (!readNumber(number) || !skipSpace() || !readNumber(generation))
        return std::string_view::npos;
    skipSpace();
    // Returns the position just after "obj", where the object's body starts.
    return bytes.substr(pos).starts_with("obj") ? pos + 3 : std::string_view::npos;
}

// Where "n g obj" starts when "obj" stands at pos; npos when it is no such header.
std::size_t ObjectHeaderBefore(std::string_view bytes, std::size_t pos, int32_t number, int32_t generation)
{
    // Walks back at most 32 characters over whitespace, digits, whitespace and digits, then
    // confirms the header forward with ObjectHeaderEnd. For "7 0 obj" with pos at the 'o', the
    // result is the position of the '7'.
    std::size_t p = pos;
    auto back = [&](auto predicate) {
        while (p > 0 && pos - p < 32 && predicate(bytes[p - 1]))
            --p;
    };
    back([](char c) { return IsPDFWhiteSpace(c); });
    back([](char c) { return IsDecimalDigit(c); });
    back([](char c) { return IsPDFWhiteSpace(c); });
    back([](char c) { return IsDecimalDigit(c); });
    return ObjectHeaderEnd(bytes, p, number, generation) == pos + 3 ? p : std::string_view::npos;
}

// True when text holds an "obj" that is not the tail of "endobj": another object's header.
bool HoldsObjectHeader(std::string_view text)
{
    // "endobj" alone gives false; "endobj\n9 0 obj" gives true. An "obj" in the first three
    // characters always counts as a header.
    for (std::size_t at = text.find("obj"); at != std::string_view::npos; at = text.find("obj", at + 3))
        if (at < 3 || text.substr(at - 3, 3) != "end")
            return true;
    return false;
}

} // namespace

// Repairs a plain object's span once, on first use. When the header does not stand at the offset,
// the matching "n g obj" nearest to it within 4096 bytes either way is taken instead. The end is
// then moved to the object's own "endobj". The span changes, with a warning, only when its start
// moved or its end was extended.
void TPDFDocument::CheckObjectSpan(TPDFIndObj& object)
{
    if (object.SpanChecked || object.Compressed || object.TextStart <= 0 ||
        object.TextStart >= static_cast<int64_t>(FBytes.size()))
        return;
    object.SpanChecked = true;
    const std::string_view bytes(FBytes);
    const int32_t number = object.ObjectNumber();
    const int32_t generation = object.Generation();
    const std::size_t offset = static_cast<std::size_t>(object.TextStart);
    const std::size_t spanEnd = offset + static_cast<std::size_t>(object.TextLength);
    // A damaged file may hold many such objects: the searches are held to a
    // few times the file's size in all.
    auto spend = [&](std::size_t searched) {
        FSpanSearchWork += static_cast<int64_t>(searched);
        // For a 1 MiB file the budget is 16 MiB plus 8 MiB; once it is spent, later spans are left
        // as the cross-reference gave them.
        return FSpanSearchWork <= (int64_t(16) << 20) + 8 * static_cast<int64_t>(bytes.size());
    };

    std::size_t start = offset;
    // Whitespace before the header is skipped, so an offset that points at the line break in front
    // of it still matches.
    while (start < spanEnd && IsPDFWhiteSpace(bytes[start]))
        ++start;
    std::size_t body = ObjectHeaderEnd(bytes, start, number, generation);
    const bool searched = body == std::string_view::npos;
    if (searched) {
        const std::size_t from = offset > HeaderSearchBound ? offset - HeaderSearchBound : 0;
        const std::size_t to = std::min(bytes.size(), offset + HeaderSearchBound);
        if (!spend(to - from))
            return;
        // The header nearest to the offset, on either side of it.
        start = std::string_view::npos;
        const std::string_view window = bytes.substr(0, to);
        // Headers before the offset get nearer as the scan goes on, so the last one wins; the
        // first header past the offset is compared once and ends the scan, since any later one
        // lies farther away.
        for (std::size_t at = window.find("obj", from); at != std::string_view::npos; at = window.find("obj", at + 3)) {
            const std::size_t header = ObjectHeaderBefore(bytes, at, number, generation);
            if (header == std::string_view::npos)
                continue;
            const auto distance = [&](std::size_t q) { return q > offset ? q - offset : offset - q; };
            if (start == std::string_view::npos || distance(header) < distance(start)) {
                start = header;
                body = at + 3;
            }
            if (header > offset)
                break;
        }
        if (start == std::string_view::npos)
            return;
    }

    // The object's own end: "endobj", after "endstream" when it is a stream;
    // looked for past the span only when the span does not hold it.
    auto ownEnd = [&](std::string_view region) {
        std::size_t endobj = region.find("endobj", body);
        // A "stream" keyword before the first "endobj" marks a stream object; its "endobj" is then
        // looked for after "endstream", so an "endobj" inside the stream's data does not end it
        // early.
        if (region.substr(0, endobj).find("stream", body) != std::string_view::npos) {
            const std::size_t endstream = region.find("endstream", region.find("stream", body) + 6);
            endobj = endstream == std::string_view::npos ? endstream : region.find("endobj", endstream + 9);
        }
        return endobj;
    };
    // A header found beyond the span leaves nothing to search inside it.
    std::size_t endobj = body <= spanEnd ? ownEnd(bytes.substr(0, spanEnd)) : std::string_view::npos;
    // The search passed through a stream's data: the file's pages it read
    // leave memory, as the inflater lets them go, until the data is used.
    const auto letGo = [&] {
        const std::size_t searchedTo = endobj == std::string_view::npos ? spanEnd : endobj;
        if (searchedTo > body)
            TPDFFileMap::LetGo(bytes.data() + body, bytes.data() + std::min(searchedTo, bytes.size()));
    };
    letGo();
    if (endobj == std::string_view::npos) {
        if (!spend(EndSearchBound))
            return;
        // The second search reaches 64 KiB past the span's end, or past the body when it starts
        // after the span.
        endobj = ownEnd(bytes.substr(0, std::min(bytes.size(), std::max(spanEnd, body) + EndSearchBound)));
        letGo();
    }
    std::size_t end = spanEnd;
    if (searched) {
        // For a header found elsewhere the end is just after its "endobj", or else the old span
        // end or the body, whichever is later.
        end = endobj != std::string_view::npos ? endobj + 6 : std::max(spanEnd, body);
    } else if (endobj != std::string_view::npos && endobj + 6 > spanEnd &&
               !HoldsObjectHeader(bytes.substr(spanEnd, endobj - spanEnd))) {
        // Past the next offset only over this object's own tail, never into another object.
        end = endobj + 6;
    }
    // Header at the offset and the end unchanged: nothing to repair or report.
    if (!searched && end == spanEnd)
        return;
    FContext->Warn("Cross-reference offset " + std::to_string(offset) + " of object " + std::to_string(number) +
                       " is wrong: its text runs from " + std::to_string(start) + " to " + std::to_string(end),
                   number, static_cast<int64_t>(offset));
    object.TextStart = static_cast<int64_t>(start);
    object.TextLength = static_cast<int64_t>(end - start);
}

// A plain object's text is a view into the file; a compressed object's text is built in storage,
// which the caller must keep alive while it uses the view.
std::string_view TPDFDocument::GetObjectText(const TPDFIndObj& object, std::string& storage)
{
    // The span is the document's own bookkeeping of an object it owns.
    CheckObjectSpan(const_cast<TPDFIndObj&>(object));
    if (!object.Compressed) {
        if (object.TextStart <= 0 || object.TextStart >= static_cast<int64_t>(FBytes.size()))
            return {};
        return std::string_view(FBytes).substr(static_cast<std::size_t>(object.TextStart),
                                               static_cast<std::size_t>(object.TextLength));
    }
    const std::string head =
        std::to_string(object.ObjectNumber()) + " " + std::to_string(object.Generation()) + " obj\r";
    // The fallback text parses as null, so an unreadable compressed object loads as null instead
    // of failing.
    storage = head + "null\rendobj";
    const TPDFObjectStream* stream = ObjectStream(object.ObjectStreamNumber);
    if (!stream)
        return storage;
    std::string text = head;
    if (!stream->AppendObjectText(object.ObjectStreamIndex, object.ObjectNumber(), text)) {
        FContext->Warn("Object stream " + std::to_string(object.ObjectStreamNumber) + " holds no object " +
                           std::to_string(object.ObjectNumber()) + " at index " +
                           std::to_string(object.ObjectStreamIndex),
                       object.ObjectNumber());
        return storage;
    }
    // The header line is followed by the object's text from the stream, giving the same "n g obj"
    // form as a plain object.
    storage = std::move(text);
    return storage;
}

// Refuses a stream missing from the cross-reference, one that is itself compressed, and one whose
// own loading leads back to it. The parsed result is linked to the stream object, so each stream
// is parsed only once.
const TPDFObjectStream* TPDFDocument::ObjectStream(int32_t streamNumber)
{
    TPDFIndObj* holder = FindIndObj(streamNumber);
    if (!holder) {
        FContext->Warn("Object stream " + std::to_string(streamNumber) + " is not in the cross-reference",
                       streamNumber);
        return nullptr;
    }
    if (holder->Compressed) {
        FContext->Warn("Object stream " + std::to_string(streamNumber) + " lies itself in an object stream",
                       streamNumber);
        return nullptr;
    }
    // Insertion fails when this stream is already being loaded further up the call chain.
    if (!FLoadingObjectStreams.insert(streamNumber).second) {
        FContext->Warn("Object stream " + std::to_string(streamNumber) + " leads back to itself", streamNumber);
        return nullptr;
    }
    TEraseOnExit loading(FLoadingObjectStreams, streamNumber);

    auto* stream = PDFCast<TPDFStream>(holder->GetObject());
    if (!stream || stream->GetDictionary()->GetTypeName() != "ObjStm") {
        FContext->Warn("Object " + std::to_string(streamNumber) + " is no object stream", streamNumber);
        return nullptr;
    }
    // Only a linked TPDFObjectStream counts as the cache; a link of any other kind is replaced
    // below.
    if (auto* cached = dynamic_cast<TPDFObjectStream*>(stream->GetLinked()))
        return cached;

    std::unique_ptr<TPDFObjectStream> parsed = TPDFObjectStream::Parse(*FStore, *stream);
    // Even a stream without a readable header is cached, so this warning is raised once per
    // stream.
    if (parsed->N == 0)
        FContext->Warn("Object stream " + std::to_string(streamNumber) + " has no readable header", streamNumber);
    auto* result = parsed.get();
    stream->SetLinked(std::move(parsed));
    return result;
}

// --- catalog, information, identifier, fonts ---

TPDFDictionary* TPDFDocument::GetCatalog()
{
    // Never null: a missing or non-dictionary /Root is replaced by a new empty catalog added as an
    // indirect object.
    if (auto* catalog = PDFCast<TPDFDictionary>(FTrailer->GetValue("Root", true)))
        return catalog;
    TPDFDictionary* catalog = FStore->NewDictionary();
    FTrailer->SetValue("Root", AddIndirectRef(catalog));
    return catalog;
}

TPDFDictionary* TPDFDocument::GetPagesRoot()
{
    // Null when the catalog has no /Pages dictionary.
    return PDFCast<TPDFDictionary>(GetCatalog()->GetValue("Pages", true));
}

TPDFDictionary* TPDFDocument::GetInfo()
{
    if (auto* info = PDFCast<TPDFDictionary>(FTrailer->GetValue("Info", true)))
        return info;
    TPDFDictionary* info = FStore->NewDictionary();
    FTrailer->SetValue("Info", AddIndirectRef(info));
    return info;
}

TPDFDictionary* TPDFDocument::GetNamesTree(std::string_view name)
{
    auto* names = PDFCast<TPDFDictionary>(GetCatalog()->GetValue("Names", true));
    // Looks in the catalog's /Names; null when it or the named entry is missing or not a
    // dictionary.
    return names ? PDFCast<TPDFDictionary>(names->GetValue(name, true)) : nullptr;
}

void TPDFDocument::SetInfoText(std::string_view key, const std::u16string& text)
{
    SetInfoBytes(key, WideToPDFText(text));
}

void TPDFDocument::SetInfoBytes(std::string_view key, std::string bytes)
{
    // Does nothing unless the document is unencrypted.
    if (EncryptionState() != EncryptionNone)
        return;
    TPDFDictionary* info = GetInfo();
    TPDFObject* value = info->GetValue(key, true);
    if (auto* text = PDFCast<TPDFString>(value)) {
        text->SetValue(std::move(bytes));
        return;
    }
    if (auto* stream = PDFCast<TPDFStream>(value))
        stream->SetRawData({});
    info->SetValue(key, FStore->NewString(std::move(bytes)));
}

// Both parts of a new /ID are the same MD5 digest of the current time written as a number.
TPDFArray* TPDFDocument::EnsureID()
{
    if (auto* id = PDFCast<TPDFArray>(FTrailer->GetValue("ID", true)))
        return id;
    // The moment as days since 1899-12-30, the usual serial form.
    const double days =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
    // At the Unix epoch the count is 0 / 86400 + 25569 = 25569.0, and it grows by one per day.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, days);
    TPDFString* digest =
        FStore->NewString(MD5Digest(std::string_view(buffer, result.ptr - buffer)), TPDFString::ModeHex);
    TPDFArray* id = FStore->NewArrayOfObjects({digest, digest});
    FTrailer->SetValue("ID", id);
    return id;
}

// The document takes ownership; FAddedFonts counts every font added and is reset only by Clear.
TPDFDocumentFont* TPDFDocument::AddFont(std::unique_ptr<TPDFDocumentFont> font)
{
    if (!font)
        return nullptr;
    FFonts.push_back(std::move(font));
    ++FAddedFonts;
    return FFonts.back().get();
}

TPDFDocumentFont* TPDFDocument::GetFont(int index) const
{
    return index >= 0 && index < FontCount() ? FFonts[static_cast<std::size_t>(index)].get() : nullptr;
}

bool TPDFDocument::HasFont(const TPDFDocumentFont* font) const
{
    return font && std::any_of(FFonts.begin(), FFonts.end(), [&](const auto& owned) { return owned.get() == font; });
}

// --- new document ---

void TPDFDocument::NewDocument()
{
    // Clear empties the index, so the four objects below are numbered 1 to 4 in the order they are
    // added: pages, page, catalog, info.
    Clear();
    FVersion = "1.4";
    TPDFDictionary* pages = FStore->NewDictionary();
    TPDFDictionary* page = FStore->NewDictionary();
    TPDFDictionary* catalog = FStore->NewDictionary();
    TPDFDictionary* info = FStore->NewDictionary();
    TPDFIndRef* pagesRef = AddIndirectRef(pages);
    TPDFIndRef* pageRef = AddIndirectRef(page);
    TPDFIndRef* catalogRef = AddIndirectRef(catalog);
    TPDFIndRef* infoRef = AddIndirectRef(info);

    pages->SetValue("Type", FStore->NewName("Pages"));
    pages->SetValue("Count", FStore->NewNumeric(1));
    pages->SetValue("Kids", FStore->NewArrayOfObjects({pageRef}));

    page->SetValue("Type", FStore->NewName("Page"));
    page->SetValue("Parent", FStore->NewIndRef(pagesRef->ReferencedNumber(), 0));
    // 612 by 792 points is US Letter, 8.5 by 11 inches at 72 points per inch.
    page->SetValue("MediaBox", FStore->NewIntegerArray({0, 0, 612, 792}));
    page->SetValue("CropBox", FStore->NewIntegerArray({0, 0, 612, 792}));
    page->SetValue("Resources", NewPageResources(*FStore));

    catalog->SetValue("Type", FStore->NewName("Catalog"));
    catalog->SetValue("Pages", FStore->NewIndRef(pagesRef->ReferencedNumber(), 0));

    FTrailer->SetValue("Root", catalogRef);
    FTrailer->SetValue("Info", infoRef);
    EnsureID();
    // Selecting page 1 gives the page its first content stream, object 5.
    MakePageTree(pages);
    FPageTree->SelectPage(1);
}

// --- saving ---

bool TPDFDocument::RawTextMatches(const TPDFIndObj& object) const
{
    // Checks that the span starts with this object's own "n g obj"; WriteObject calls it only
    // after checking that TextStart lies in the file.
    std::string_view text = std::string_view(FBytes).substr(static_cast<std::size_t>(object.TextStart),
                                                            static_cast<std::size_t>(object.TextLength));
    auto skipSpace = [&] {
        while (!text.empty() && IsPDFWhiteSpace(text.front()))
            text.remove_prefix(1);
    };
    auto readNumber = [&](int32_t expected) {
        skipSpace();
        std::size_t end = 0;
        while (end < text.size() && IsDecimalDigit(text[end]))
            ++end;
        const bool ok = end > 0 && TextToIntDef(text.substr(0, end), -1) == expected;
        text.remove_prefix(end);
        return ok;
    };
    if (!readNumber(object.ObjectNumber()) || !readNumber(object.Generation()))
        return false;
    skipSpace();
    return text.starts_with("obj");
}

// The file as it is made: small pieces gather in a buffer and go out in
// blocks; large ones (stream data) go out from where they lie, a step at a
// time, and the pages of a mapped file they were written from are let go
// after each step, so that saving holds neither the file nor its largest
// stream in memory.
class TPDFSaveWriter {
public:
    explicit TPDFSaveWriter(TStream& stream) : FStream(stream) { FBuffer.reserve(BufferSize); }

    int64_t Position() const { return FPosition; }

    // Position counts every byte handed out, buffered or not, so it is always the file offset of
    // the next byte, as the cross-reference needs.
    void Put(std::string_view bytes)
    {
        // The buffer is flushed first so that bytes reach the stream in the order they were put.
        if (bytes.size() >= BufferSize) {
            Flush();
            PutThrough(bytes);
            return;
        }
        if (FBuffer.size() + bytes.size() > BufferSize)
            Flush();
        FBuffer += bytes;
        FPosition += static_cast<int64_t>(bytes.size());
    }

    void Flush()
    {
        FStream.WriteText(FBuffer);
        FBuffer.clear();
    }

private:
    // Writes in 1 MiB steps and lets each step's source pages go once written.
    void PutThrough(std::string_view bytes)
    {
        for (std::size_t at = 0; at < bytes.size(); at += StepSize) {
            const std::string_view step = bytes.substr(at, StepSize);
            FStream.WriteText(step);
            FPosition += static_cast<int64_t>(step.size());
            TPDFFileMap::LetGo(step.data(), step.data() + step.size());
        }
    }

    static constexpr std::size_t BufferSize = std::size_t(64) << 10;
    static constexpr std::size_t StepSize = std::size_t(1) << 20;
    TStream& FStream;
    std::string FBuffer;
    int64_t FPosition = 0;
};

// An unloaded plain object whose header matches is copied byte for byte; a stream is written from
// its raw data; anything else is written as text. False means nothing was written, and the object
// gets a free entry in the table.
bool TPDFDocument::WriteObject(TPDFIndObj& object, bool encrypt, TPDFSaveWriter& writer)
{
    if (!object.IsLoaded() && !object.Compressed) {
        CheckObjectSpan(object);
        if (object.TextStart <= 0 || object.TextStart >= static_cast<int64_t>(FBytes.size()))
            return false;
        // Never loaded: copied as it stands, unless its header does not match.
        if (RawTextMatches(object)) {
            const std::string_view text =
                FBytes.substr(static_cast<std::size_t>(object.TextStart), static_cast<std::size_t>(object.TextLength));
            writer.Put(text);
            if (!text.ends_with('\n') && !text.ends_with('\r'))
                writer.Put("\n");
            return true;
        }
    }
    TPDFObject* loaded = object.GetObject();
    if (!loaded)
        return false;
    // Objects that were decrypted on loading, made in memory, or taken from object streams are
    // encrypted again; the encryption dictionary never is.
    const bool encryptAgain = encrypt && (object.Decrypted || object.Compressed) && !IsEncryptionObject(object);
    std::string text = std::to_string(object.ObjectNumber()) + " " + std::to_string(object.Generation()) + " obj\n";
    // A stream's data goes out from where it lies, unless it must be encrypted first.
    if (auto* stream = PDFCast<TPDFStream>(loaded); stream && !encryptAgain) {
        stream->AppendHead(text);
        writer.Put(text);
        writer.Put(stream->GetRawData());
        writer.Put("\nendstream\nendobj\n");
        return true;
    }
    std::string key;
    if (encryptAgain) {
        key = ObjectKey(object.ObjectNumber(), object.Generation());
        // The object is encrypted in place for writing, then decrypted again so that the document
        // in memory stays plain.
        FSecurity.EncryptObject(key, *loaded);
    }
    loaded->AppendText(text);
    if (encryptAgain)
        FSecurity.DecryptObject(key, *loaded);
    if (!text.ends_with('\n'))
        text += '\n';
    text += "endobj\n";
    writer.Put(text);
    return true;
}

bool TPDFDocument::SaveToStream(TStream& stream)
{
    try {
        TPDFSaveWriter writer(stream);
        // The version line is followed by a comment of four bytes above 127.
        writer.Put("%PDF-" + FVersion + "\n%\xE2\xE3\xCF\xD3\n");
        const int32_t highest = HighestObjectNumber();
        // Indexed by object number from 0 to the highest; -1 means not written and gives a free
        // entry.
        std::vector<int64_t> offsets(static_cast<std::size_t>(highest) + 1, -1);
        std::vector<int32_t> generations(offsets.size(), 0);

        // Object streams are not written: their objects become plain ones.
        std::unordered_set<int32_t> containers;
        for (const auto& object : FObjects)
            if (object->Compressed)
                containers.insert(object->ObjectStreamNumber);
        const bool encrypt = EncryptionState() == EncryptionSupported && !FFileKey.empty();

        for (const auto& object : FObjects) {
            const int32_t number = object->ObjectNumber();
            // Of several objects with the same number, only the first one written is kept.
            if (number <= 0 || number > highest || offsets[static_cast<std::size_t>(number)] >= 0)
                continue;
            // Object streams that held objects are left out, and so are
            // cross-reference streams (which start where their section does).
            if (object->IsLoaded() ||
                (!object->Compressed && (containers.contains(number) || FSectionOffsets.contains(object->TextStart)))) {
                // Only a stream can be either; a dictionary that merely says so is written.
                auto* loaded = PDFCast<TPDFStream>(object->GetObject());
                // Only loaded objects, or plain ones that held compressed objects or start at a
                // section offset, are loaded here to read their type; all others are written
                // without loading.
                const std::string type = loaded ? loaded->GetDictionary()->GetTypeName() : std::string();
                // An object stream that held no listed objects is written like any other object.
                if (type == "XRef" || (type == "ObjStm" && !object->Compressed && containers.contains(number)))
                    continue;
            }
            const int64_t offset = writer.Position();
            if (!WriteObject(*object, encrypt, writer))
                continue;
            offsets[static_cast<std::size_t>(number)] = offset;
            // The generation is clamped to what the five-digit field can hold.
            generations[static_cast<std::size_t>(number)] = std::clamp(object->Generation(), 0, 65535);
        }

        const int64_t xref = writer.Position();
        std::string out = "xref\n0 " + std::to_string(offsets.size()) + "\n";
        out.reserve(out.size() + offsets.size() * 20 + 1024);
        // Free entries form a list from entry 0 through every unused number.
        std::vector<int32_t> free;
        for (std::size_t i = 1; i < offsets.size(); ++i)
            if (offsets[i] < 0)
                free.push_back(static_cast<int32_t>(i));
        std::size_t nextFree = 0;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (i == 0 || offsets[i] < 0) {
                // With highest 4 and objects 1 and 3 written, free holds 2 and 4: entry 0 points
                // to 2, entry 2 to 4, and entry 4 to 0, ending the list.
                const int32_t next = nextFree < free.size() ? free[nextFree] : 0;
                ++nextFree;
                out += PadNumber(next, 10) + " " + (i == 0 ? "65535" : "00000") + " f \n";
            } else {
                // Each line is exactly 20 bytes, such as "0000000015 00000 n " and a line feed.
                out += PadNumber(offsets[i], 10) + " " + PadNumber(generations[i], 5) + " n \n";
            }
        }
        // No cross-reference stream is written, so /XRefStm goes; /Size becomes the highest number
        // plus one.
        FTrailer->RemoveEntry("XRefStm");
        FTrailer->SetValue("Size", FStore->NewNumeric(static_cast<double>(offsets.size())));
        out += "trailer\n";
        FTrailer->AppendText(out);
        out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
        writer.Put(out);
        // Without this the last buffered bytes, the table and trailer among them, would never
        // reach the stream.
        writer.Flush();
        return true;
    } catch (const PDFError& error) {
        FContext->Warn(std::string("PDF file not saved: ") + error.what());
    } catch (const std::bad_alloc&) {
        FContext->Warn("PDF file not saved: out of memory");
    }
    return false;
}

bool TPDFDocument::SaveToFile(const std::u16string& fileName)
{
    try {
        // A PDFError thrown while writing the file becomes a warning and false.
        return WriteWideFileWhole(fileName, [this](TStream& file) { return SaveToStream(file); });
    } catch (const PDFError& error) {
        FContext->Warn(std::string("PDF file not saved: ") + error.what());
    }
    return false;
}

std::string TPDFDocument::SaveToString()
{
    TMemoryStream stream;
    // A failed save gives an empty string; the context's warnings say why.
    return SaveToStream(stream) ? stream.Bytes() : std::string();
}

} // namespace pw::pdf
