/*
 * Reads a PDF's header and every cross-reference section into one entry per object number, then
 * builds indirect objects lazily when asked for them. An uncompressed object's text runs from its
 * offset to the next known offset, and a compressed one is cut out of its object stream, which is
 * parsed once and cached. TSmartPDFInfo puts a TSmartPDFCrypt in front of the reader. Its object
 * stream handler decrypts a stream only after a password was accepted, and each SetPassword drops
 * objects that were read while their stream was unreadable, then reads the catalog again. Query
 * turns the permission bits of P into the probe's answer codes.
 */
#include "pdf/document/LeafPDFSmartAccess.h"

#include "pdf/document/PDFLexer.h"

#include <algorithm>

namespace pw::pdf {

// --- reader ---

TSmartPDFReader::TSmartPDFReader(TPDFContext& context, TStream& stream)
    : TSmartPDFReader(context, std::make_shared<const std::string>(stream.ReadAll()))
{
}

// The same shared pointer serves as the keeper and, dereferenced, as the viewed bytes. Because it
// is copied rather than moved, the order in which the arguments are evaluated does not matter.
TSmartPDFReader::TSmartPDFReader(TPDFContext& context, std::shared_ptr<const std::string> bytes)
    : TSmartPDFReader(context, bytes, *bytes)
{
}

TSmartPDFReader::TSmartPDFReader(TPDFContext& context, std::shared_ptr<const void> keeper, std::string_view bytes)
    : FContext(context), FKeeper(std::move(keeper)), FBytes(bytes), FStore(std::make_unique<TPDFStructure>(context))
{
    // References parsed into the store resolve through GetObject by object number alone; their
    // generation is not used.
    FStore->ReferenceLookup = [this](TPDFIndRef*, int32_t number, int32_t) { return GetObject(number); };
    // Without a header the cross-reference is never looked for.
    if (!ReadHeader()) {
        FStatus = StatusNoHeader;
        return;
    }
    TPDFXRefReader reader(FContext, FBytes, this);
    const int64_t start = reader.FindStartXRef();
    // A start offset of 0 or below counts as not found.
    const bool read = start > 0 && reader.ReadSection(start);
    // A table numbered from 1: object 1 is the free-list head and object 2's offset holds "1 0 obj".
    auto one = FEntries.find(1);
    auto two = FEntries.find(2);
    // Example: entry 1 is "f" with 65535, and entry 2 is "n" at an offset whose bytes read "1 0
    // obj". Then every entry above 1 moves down by one, and entry 1 is dropped. The min keeps
    // substr inside the bytes, so an offset past the end compares an empty view instead of
    // throwing.
    const bool freeHead = one == FEntries.end() || (one->second.Kind == 'f' && one->second.Field3 == 65535);
    if (freeHead && two != FEntries.end() && two->second.Kind == 'n' && two->second.Field2 >= 0 &&
        std::string_view(FBytes).substr(
            static_cast<std::size_t>(std::min<int64_t>(two->second.Field2, int64_t(FBytes.size()))), 7) == "1 0 obj") {
        std::map<int32_t, TEntry> shifted;
        for (const auto& [number, entry] : FEntries)
            if (number > 1)
                shifted[number - 1] = entry;
        FEntries = std::move(shifted);
    }
    // Sorting and deduplicating must come after all sections are read, because IndObj uses
    // upper_bound on this vector to find where an object ends.
    std::sort(FKnownOffsets.begin(), FKnownOffsets.end());
    FKnownOffsets.erase(std::unique(FKnownOffsets.begin(), FKnownOffsets.end()), FKnownOffsets.end());
    // A section that was read but gave no parsable trailer also ends here.
    if (!read || FTrailers.empty()) {
        FStatus = StatusNoCrossReference;
        return;
    }
    FStatus = StatusReadable;
    // Only the trailer stored first is checked for Encrypt.
    FEncrypted = Trailer()->GetValue("Encrypt") != nullptr;
}

TSmartPDFReader::~TSmartPDFReader()
{
    // Clearing here destroys the indirect objects before FObjectStreams. Default member
    // destruction would destroy FObjectStreams first.
    FObjects.clear();
}

bool TSmartPDFReader::ReadHeader()
{
    FVersion = ReadPDFHeaderVersion(FBytes);
    return !FVersion.empty();
}

void TSmartPDFReader::AddXRefEntry(int32_t objectNumber, int64_t field2, char type, int64_t field3)
{
    // Every positive in-use offset is recorded, even for entries skipped below. This lets any
    // object start bound the span of the object before it.
    if (type == 'n' && field2 > 0)
        FKnownOffsets.push_back(field2);
    // Object 0 is the free-list head; newer sections come first and win.
    if (objectNumber <= 0 || (type != 'n' && type != 'c' && type != 'f'))
        return;
    FEntries.try_emplace(objectNumber, TEntry{field2, field3, type});
}

void TSmartPDFReader::SetTrailer(std::string_view trailerText)
{
    // Text that does not parse as a dictionary is dropped without a warning. Trailers keep the
    // order in which the sections were read.
    if (auto* dictionary = PDFCast<TPDFDictionary>(FStore->ParseObject(trailerText))) {
        if (dictionary->GetTypeName() == "XRef")
            FXRefStream = true;
        FTrailers.push_back(dictionary);
    }
}

void TSmartPDFReader::NoteXRefSection(int64_t offset)
{
    // Section offsets also end the span of the last object before a section.
    if (offset > 0)
        FKnownOffsets.push_back(offset);
}

bool TSmartPDFReader::IsCompressed(int32_t objectNumber) const
{
    auto it = FEntries.find(objectNumber);
    return it != FEntries.end() && it->second.Kind == 'c';
}

TPDFIndObj* TSmartPDFReader::IndObj(int32_t objectNumber)
{
    // Unknown and free numbers give null. Anything else gets one TPDFIndObj, made on first use and
    // kept in FObjects.
    auto entry = FEntries.find(objectNumber);
    if (entry == FEntries.end() || entry->second.Kind == 'f')
        return nullptr;
    std::unique_ptr<TPDFIndObj>& slot = FObjects[objectNumber];
    if (!slot) {
        const bool compressed = entry->second.Kind == 'c';
        // Compressed objects always have generation 0. Other generations are clamped to 0..65535.
        const int32_t generation =
            compressed ? 0 : static_cast<int32_t>(std::clamp<int64_t>(entry->second.Field3, 0, 65535));
        slot = std::make_unique<TPDFIndObj>(*this, objectNumber, generation);
        slot->Compressed = compressed;
        if (compressed) {
            slot->ObjectStreamNumber = static_cast<int32_t>(std::clamp<int64_t>(entry->second.Field2, 0, INT32_MAX));
            slot->ObjectStreamIndex = static_cast<int32_t>(std::clamp<int64_t>(entry->second.Field3, 0, INT32_MAX));
        } else if (entry->second.Field2 > 0 && entry->second.Field2 < static_cast<int64_t>(FBytes.size())) {
            // Example: with known offsets {100, 250, 900}, an object at 250 spans 250 up to 900,
            // giving length 650. An object at 900 runs to the end of the file.
            auto next = std::upper_bound(FKnownOffsets.begin(), FKnownOffsets.end(), entry->second.Field2);
            const int64_t end = next == FKnownOffsets.end() ? static_cast<int64_t>(FBytes.size())
                                                            : std::min<int64_t>(*next, FBytes.size());
            slot->TextStart = entry->second.Field2;
            slot->TextLength = end - entry->second.Field2;
        }
    }
    return slot.get();
}

TPDFObject* TSmartPDFReader::GetObject(int32_t objectNumber)
{
    TPDFIndObj* object = IndObj(objectNumber);
    return object ? object->GetObject() : nullptr;
}

std::string TSmartPDFReader::GetObjectText(int32_t objectNumber)
{
    TPDFIndObj* object = IndObj(objectNumber);
    if (!object)
        return {};
    std::string storage;
    const std::string_view text = GetObjectText(*object, storage);
    // Only the first "obj" counts, so "5 0 obj <<>>" gives " <<>>".
    const std::size_t keyword = text.find("obj");
    return keyword == std::string_view::npos ? std::string() : std::string(text.substr(keyword + 3));
}

std::string_view TSmartPDFReader::GetObjectText(const TPDFIndObj& object, std::string& storage)
{
    if (!object.Compressed) {
        if (object.TextStart <= 0)
            return {};
        return std::string_view(FBytes).substr(static_cast<std::size_t>(object.TextStart),
                                               static_cast<std::size_t>(object.TextLength));
    }
    const TPDFObjectStream* stream = ObjectStream(object.ObjectStreamNumber);
    // A made-up header gives a compressed object the same shape as an uncompressed one. The
    // returned view points into storage, so the caller must keep storage alive while using it.
    storage = std::to_string(object.ObjectNumber()) + " 0 obj\r";
    if (!stream || !stream->AppendObjectText(object.ObjectStreamIndex, object.ObjectNumber(), storage))
        return {};
    return storage;
}

const TPDFObjectStream* TSmartPDFReader::ObjectStream(int32_t streamNumber)
{
    if (auto cached = FObjectStreams.find(streamNumber); cached != FObjectStreams.end())
        return cached->second.get();
    // Refusing a stream that is already loading stops endless recursion through GetObject,
    // GetObjectText and ObjectStream on the same number. A stream that is itself compressed is
    // refused too.
    if (IsCompressed(streamNumber) || !FLoadingObjectStreams.insert(streamNumber).second) {
        FContext.Warn("Object stream " + std::to_string(streamNumber) + " cannot hold objects", streamNumber);
        return nullptr;
    }
    auto* stream = PDFCast<TPDFStream>(GetObject(streamNumber));
    // The number leaves the loading set whatever GetObject gave back.
    FLoadingObjectStreams.erase(streamNumber);
    if (!stream || stream->GetDictionary()->GetTypeName() != "ObjStm")
        return nullptr;
    // A refusal here is not cached, so a later call, after a password passes, tries the stream
    // again.
    if (FEncrypted && FObjectStreamHandler && !FObjectStreamHandler(streamNumber, *stream))
        return nullptr;
    std::unique_ptr<TPDFObjectStream> parsed = TPDFObjectStream::Parse(*FStore, *stream);
    return (FObjectStreams[streamNumber] = std::move(parsed)).get();
}

void TSmartPDFReader::ForgetUnreadObjects()
{
    // Only compressed objects whose stream has no cache entry are dropped. Uncompressed objects
    // stay.
    std::erase_if(FObjects, [this](const auto& item) {
        return item.second->Compressed && !FObjectStreams.contains(item.second->ObjectStreamNumber);
    });
}

TPDFDictionary* TSmartPDFReader::TrailerDictionary(std::string_view key)
{
    // The first trailer in stored order that gives Key as a dictionary wins. A later trailer is
    // used only when the earlier ones lack it.
    for (TPDFDictionary* trailer : FTrailers)
        if (auto* dictionary = PDFCast<TPDFDictionary>(trailer->GetValue(key, true)))
            return dictionary;
    return nullptr;
}

TPDFIndRef* TSmartPDFReader::TrailerReference(std::string_view key)
{
    for (TPDFDictionary* trailer : FTrailers)
        if (auto* reference = PDFCast<TPDFIndRef>(trailer->GetValue(key)))
            return reference;
    return nullptr;
}

// --- crypt ---

TSmartPDFCrypt::TSmartPDFCrypt(const TPDFEncryptionParams& params, bool supported, int state)
    : FHandler(params), FSupported(supported), FState(state)
{
}

int TSmartPDFCrypt::Mode() const
{
    // AES gives 2 whatever the key length. A known 5-byte file key means 40 bits.
    if (FHandler.Params().AES)
        return 2;
    // An implied key length is known once a password passed.
    if (!FFileKey.empty())
        return FFileKey.size() == 5 ? 0 : 1;
    return FHandler.Params().KeyLengthBits == 40 ? 0 : 1;
}

bool TSmartPDFCrypt::CheckUser(std::string_view password) const
{
    // Unencrypted files accept only the empty password. States 2 and 3 accept none.
    if (FState == 0)
        return password.empty();
    return FState == 1 && FSupported && FHandler.CheckUser(password);
}

bool TSmartPDFCrypt::CheckOwner(std::string_view password) const
{
    if (FState == 0)
        return password.empty();
    return FState == 1 && FSupported && FHandler.CheckOwner(password);
}

void TSmartPDFCrypt::SetPassword(std::string_view password)
{
    std::string key;
    // The user password is tried first, then the owner password, and the key comes from whichever
    // passes. Even an accepted empty password leaves a non-empty marker "!", and TSmartPDFInfo
    // relies on that to allow decryption.
    if (FState == 1 && FSupported && (FHandler.CheckUser(password, &key) || FHandler.CheckOwner(password, &key))) {
        FMarker = "!" + std::string(password);
        FFileKey = std::move(key);
    } else {
        FMarker.clear();
        FFileKey.clear();
    }
}

std::string TSmartPDFCrypt::ObjectKey(int32_t objectNumber, int32_t generation) const
{
    return FHandler.ObjectKey(FFileKey, objectNumber, generation);
}

// Codes: 0 not encrypted, 1 encrypted, 2 yes, 3 no, 4 allowed in full, 5 not
// allowed, 6 allowed, 7 RC4 40-bit, 8 RC4 128-bit, 9 unsupported method, 10
// low-quality printing only, 11 no answer, 12 AES-128, 13 AES-256 (not read).
int TSmartPDFCrypt::Query(int kind) const
{
    // AES-256 files answer 13 to kinds 0 and 10, and 9 to every other kind.
    if (FState == 3)
        return kind == 0 || kind == 10 ? 13 : 9;
    if (FState == 2)
        return 9;
    const uint32_t p = static_cast<uint32_t>(FHandler.Params().P);
    // Revision 2 knows no extended permission bits.
    const bool extended = FHandler.Params().R >= 3;
    if (FState == 0) {
        // Indexed directly by kind 0..10 for unencrypted files.
        static constexpr int Answers[] = {0, 2, 2, 4, 6, 6, 6, 6, 6, 6, 11};
        return kind >= 0 && kind <= 10 ? Answers[kind] : 11;
    }
    auto allowed = [&](uint32_t bit) { return (p & bit) ? 6 : 5; };
    switch (kind) {
    case 0:
        return 1;
    case 1:
        return CheckUser("") ? 2 : 3;
    case 2: {
        // Drops the "!" prefix and keeps at most 32 characters of the accepted password.
        const std::string accepted = FMarker.empty() ? std::string() : FMarker.substr(1, 32);
        return CheckOwner("") || (!FMarker.empty() && CheckOwner(accepted)) ? 2 : 3;
    }
    case 3:
        if (!(p & 4))
            return 5;
        // Example: bit 4 set and bit 2048 clear gives 10 under revision 3, but 4 under revision 2.
        return !extended || (p & 2048) ? 4 : 10;
    case 4:
        return allowed(8);
    case 5:
        return allowed(16);
    case 6:
        return allowed(32);
    case 7:
        return extended ? allowed(256) : 5;
    case 8:
        return extended ? allowed(512) : 5;
    case 9:
        return extended ? allowed(1024) : 5;
    case 10:
        // Mode 0, 1 and 2 map to codes 7, 8 and 12.
        return Mode() == 0 ? 7 : Mode() == 1 ? 8 : 12;
    default:
        return 11;
    }
}

// --- info ---

TSmartPDFInfo::TSmartPDFInfo(TSmartPDFReader& reader, std::string_view password)
    : FReader(reader), FVersion(reader.Version())
{
    TPDFEncryptionParams params;
    bool supported = false;
    if (TPDFDictionary* encrypt = FReader.TrailerDictionary("Encrypt")) {
        // The first element of the trailer's ID array is the document ID; it stays empty when that
        // element is missing.
        std::string id;
        if (TPDFDictionary* trailer = FReader.Trailer())
            if (auto* ids = PDFCast<TPDFArray>(trailer->GetValue("ID", true)))
                if (auto* first = PDFCast<TPDFString>(ids->GetItem(0)))
                    id = first->GetValue();
        const TPDFCryptSupport support = ReadStandardEncryption(*encrypt, std::move(id), params);
        supported = support == TPDFCryptSupport::Supported;
        if (support == TPDFCryptSupport::AES256)
            FEncryptionState = 3;
        else
            FEncryptionState = params.V != 0 ? 1 : 2;
        if (supported) {
            FEncryption = {params.KeyLengthBits, params.R, params.V, params.O, params.U, params.P, params.AES};
        } else {
            params.O.clear();
            params.U.clear();
        }
    }
    FCrypt = std::make_unique<TSmartPDFCrypt>(params, supported, FEncryptionState);
    // The reader keeps this handler, which captures this, so the info must stay alive while the
    // reader can still load object streams.
    FReader.SetObjectStreamHandler([this](int32_t streamNumber, TPDFStream& stream) {
        if (FEncryptionState != 1)
            return true;
        if (FCrypt->AcceptedMarker().empty())
            return false;
        // Object streams are decrypted in place with the generation-0 key before they are parsed.
        FCrypt->DecryptObject(FCrypt->ObjectKey(streamNumber, 0), stream);
        return true;
    });
    SetPassword(password);
}

bool TSmartPDFInfo::PasswordOK(std::string_view password) const
{
    return FCrypt->CheckUser(password) || FCrypt->CheckOwner(password);
}

void TSmartPDFInfo::SetPassword(std::string_view password)
{
    FPassword = password;
    FCrypt->SetPassword(password);
    // Dropped objects are read again under the new key. The catalog is reread because Root may sit
    // in a stream that only now became readable.
    FReader.ForgetUnreadObjects();
    ReadCatalog();
}

bool TSmartPDFInfo::IsOwner() const
{
    return FCrypt->CheckOwner(FPassword);
}

void TSmartPDFInfo::ReadCatalog()
{
    FCatalog = FReader.TrailerDictionary("Root");
    FInfo = FReader.TrailerDictionary("Info");
    // Counts are reset first, so a file without a catalog reports 0 for both.
    FPageCount = 0;
    FFormFieldCount = 0;
    if (!FCatalog)
        return;
    auto* pages = PDFCast<TPDFDictionary>(FCatalog->GetValue("Pages", true));
    // Count is used only when Pages has type Pages, and a negative Count becomes 0.
    if (pages && pages->GetTypeName() == "Pages")
        if (auto* count = PDFCast<TPDFNumeric>(pages->GetValue("Count", true)))
            FPageCount = std::max(0, count->GetInteger());
    if (auto* form = PDFCast<TPDFDictionary>(FCatalog->GetValue("AcroForm", true)))
        if (auto* fields = PDFCast<TPDFArray>(form->GetValue("Fields", true)))
            FFormFieldCount = fields->Count();
}

std::u16string TSmartPDFInfo::TextOf(TPDFObject* value, int32_t objectNumber, int32_t generation)
{
    // Strings inside object streams were already decrypted along with their stream. Object number
    // 0 means no key can be made.
    const bool decrypt = FEncryptionState == 1 && !FCrypt->AcceptedMarker().empty() && objectNumber > 0 &&
                         !FReader.IsCompressed(objectNumber);
    // Decrypted as a copy, so that the object stays as the file has it.
    if (auto* text = PDFCast<TPDFString>(value)) {
        if (!decrypt)
            return text->GetText();
        return PDFTextToWide(FCrypt->DecryptData(FCrypt->ObjectKey(objectNumber, generation), text->GetValue()));
    }
    if (auto* stream = PDFCast<TPDFStream>(value)) {
        if (!decrypt)
            return stream->GetDecodedText();
        // The decrypted copy keeps the original dictionary, so its filters decode the decrypted
        // data. The copy stays in the reader's store.
        TPDFStream* copy = FReader.ObjectStore().NewStreamWithDictionary(
            stream->GetDictionary(),
            FCrypt->DecryptData(FCrypt->ObjectKey(objectNumber, generation), stream->GetRawData()));
        return copy->GetDecodedText();
    }
    return {};
}

std::u16string TSmartPDFInfo::InfoText(std::string_view key)
{
    if (!FInfo)
        return {};
    TPDFObject* value = FInfo->GetValue(key);
    int32_t number = 0, generation = 0;
    if (auto* reference = PDFCast<TPDFIndRef>(value)) {
        number = reference->ReferencedNumber();
        generation = reference->ReferencedGeneration();
        value = reference->Resolve();
    } else if (TPDFIndRef* info = FReader.TrailerReference("Info")) {
        number = info->ReferencedNumber();
        generation = info->ReferencedGeneration();
    }
    return TextOf(value, number, generation);
}

bool TSmartPDFInfo::HasUsageRights()
{
    auto* perms = FCatalog ? PDFCast<TPDFDictionary>(FCatalog->GetValue("Perms", true)) : nullptr;
    // Usage rights need a UR3 dictionary inside the catalog's Perms dictionary.
    return perms && PDFCast<TPDFDictionary>(perms->GetValue("UR3", true));
}

std::u16string TSmartPDFInfo::UsageRightsName()
{
    auto* perms = FCatalog ? PDFCast<TPDFDictionary>(FCatalog->GetValue("Perms", true)) : nullptr;
    auto* rights = perms ? PDFCast<TPDFDictionary>(perms->GetValue("UR3", true)) : nullptr;
    auto* name = rights ? PDFCast<TPDFString>(rights->GetValue("Name", true)) : nullptr;
    return name ? name->GetText() : std::u16string();
}

} // namespace pw::pdf
