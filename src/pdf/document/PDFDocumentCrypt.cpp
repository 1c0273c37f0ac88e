// The document's side of the standard security handler: which files it
// reads, the password that opened it, and decrypting each object once.

#include "pdf/document/PDFDocument.h"

#include <new>

namespace pw::pdf {

int TPDFDocument::EncryptionState()
{
    if (!FEncryptionRead)
        ReadEncryption();
    return FEncryptionState;
}

const TPDFEncryptionParams& TPDFDocument::EncryptionParams()
{
    // Called only to make sure /Encrypt has been read, so that the parameters come from the
    // trailer and not from the empty handler that the document starts with.
    EncryptionState();
    return FSecurity.Params();
}

uint32_t TPDFDocument::Permissions()
{
    // An unencrypted file grants every permission bit. Otherwise /P is reinterpreted as unsigned,
    // so P = -4 gives 0xFFFFFFFC.
    if (EncryptionState() == EncryptionNone)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(FSecurity.Params().P);
}

void TPDFDocument::ReadEncryption()
{
    // Everything is reset before reading. A second call, such as the one DecryptDocument makes
    // after removing /Encrypt, therefore ends with EncryptionNone and an empty handler. An
    // FEncryptObjectNumber of -1 means the dictionary was direct or absent.
    FEncryptionRead = true;
    FEncryptionState = EncryptionNone;
    FSecurity = TPDFSecurityHandler();
    FEncryptObjectNumber = -1;
    TPDFObject* value = FTrailer ? FTrailer->GetValue("Encrypt") : nullptr;
    if (!value)
        return;
    // Known before it loads, so that the dictionary itself is never decrypted.
    if (auto* reference = PDFCast<TPDFIndRef>(value))
        FEncryptObjectNumber = reference->ReferencedNumber();
    auto* dictionary = PDFCast<TPDFDictionary>(FTrailer->GetValue("Encrypt", true));
    if (!dictionary) {
        FContext->Warn("/Encrypt is no dictionary", FEncryptObjectNumber);
        FEncryptionState = EncryptionUnsupported;
        return;
    }
    // The id stays empty when /ID is missing, is not an array, or does not start with a string. It
    // is passed on to ReadStandardEncryption as it is.
    std::string id;
    if (auto* ids = PDFCast<TPDFArray>(FTrailer->GetValue("ID", true)))
        if (auto* first = PDFCast<TPDFString>(ids->GetItem(0)))
            id = first->GetValue();
    TPDFEncryptionParams params;
    // Only EncryptionSupported lets passwords be checked and objects be decrypted below. An AES256
    // file gets its own state but is not opened here, and any other verdict counts as unsupported.
    switch (ReadStandardEncryption(*dictionary, std::move(id), params)) {
    case TPDFCryptSupport::Supported:
        FEncryptionState = EncryptionSupported;
        break;
    case TPDFCryptSupport::AES256:
        FEncryptionState = EncryptionAES256;
        break;
    default:
        FEncryptionState = EncryptionUnsupported;
        break;
    }
    // The handler is replaced even when the state is unsupported, so EncryptionParams and
    // Permissions still report what the dictionary held.
    FSecurity = TPDFSecurityHandler(std::move(params));
}

bool TPDFDocument::CheckUserPassword(std::string_view password)
{
    // Without encryption, only the empty password counts as the user password.
    if (EncryptionState() == EncryptionNone)
        return password.empty();
    return FEncryptionState == EncryptionSupported && FSecurity.CheckUser(password);
}

bool TPDFDocument::CheckOwnerPassword(std::string_view password)
{
    return EncryptionState() == EncryptionSupported && FSecurity.CheckOwner(password);
}

std::string TPDFDocument::ObjectKey(int32_t objectNumber, int32_t generation) const
{
    // The result depends on FFileKey, which stays empty until SetPassword accepts a password.
    return FSecurity.ObjectKey(FFileKey, objectNumber, generation);
}

void TPDFDocument::SetPassword(std::string_view password)
{
    // Cleared first, so that a rejected password leaves no key behind from an earlier one. With an
    // empty key, DecryptOnce does nothing.
    FAcceptedPassword.clear();
    FFileKey.clear();
    if (EncryptionState() != EncryptionSupported)
        return;
    std::string key;
    // The user password is tried before the owner password, and whichever succeeds fills key.
    if (!FSecurity.CheckUser(password, &key) && !FSecurity.CheckOwner(password, &key))
        return;
    FAcceptedPassword = "!" + std::string(password);
    FFileKey = std::move(key);
    // Objects read before the key was known are still encrypted.
    for (const auto& object : FObjects)
        if (object->IsLoaded() && !object->Compressed)
            DecryptOnce(*object);
}

bool TPDFDocument::IsEncryptionObject(const TPDFIndObj& object) const
{
    return object.ObjectNumber() == FEncryptObjectNumber;
}

void TPDFDocument::ObjectLoaded(TPDFIndObj& object)
{
    // Objects out of an object stream came decrypted with their stream.
    if (!object.Compressed)
        DecryptOnce(object);
}

void TPDFDocument::DecryptOnce(TPDFIndObj& object)
{
    // Skipped when the object is already done, no key is known, the handler is unsupported, the
    // object is the encryption dictionary itself, or the object is not loaded.
    if (object.Decrypted || FFileKey.empty() || FEncryptionState != EncryptionSupported || IsEncryptionObject(object) ||
        !object.IsLoaded())
        return;
    // Marked before decrypting, so an object whose decryption throws is warned about once and
    // never tried again.
    object.Decrypted = true;
    TPDFObject* loaded = object.GetObject();
    if (!loaded)
        return;
    try {
        FSecurity.DecryptObject(ObjectKey(object.ObjectNumber(), object.Generation()), *loaded);
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Object not decrypted: ") + error.what(), object.ObjectNumber(), object.TextStart);
    }
    // An object stream parsed from the encrypted data is parsed again.
    if (auto* stream = PDFCast<TPDFStream>(loaded))
        stream->SetLinked(nullptr);
}

bool TPDFDocument::DecryptDocument()
{
    if (EncryptionState() != EncryptionSupported || FFileKey.empty())
        return false;
    for (std::size_t i = 0; i < FObjects.size(); ++i) {
        TPDFIndObj& object = *FObjects[i];
        if (object.Compressed)
            continue;
        try {
            object.GetObject();
            DecryptOnce(object);
        } catch (const PDFError& error) {
            FContext->Warn(std::string("Object not decrypted: ") + error.what(), object.ObjectNumber());
        } catch (const std::bad_alloc&) {
            FContext->Warn("Object not decrypted: out of memory", object.ObjectNumber());
        }
    }
    // Compressed objects were read plain with their streams; load them now,
    // while the key is still known.
    for (const auto& object : FObjects)
        if (object->Compressed)
            object->GetObject();
    // The order matters. /Encrypt leaves the trailer and its object is deleted first. The key is
    // then cleared and ReadEncryption, finding no /Encrypt, sets EncryptionNone, after which
    // DecryptOnce does nothing and Permissions returns every bit.
    const int32_t encryptObject = FEncryptObjectNumber;
    FTrailer->RemoveEntry("Encrypt");
    if (encryptObject >= 0)
        if (TPDFIndObj* holder = FindIndObj(encryptObject))
            DeleteIndObj(encryptObject, holder->Generation());
    FFileKey.clear();
    ReadEncryption();
    return true;
}

// Loads and decrypts the object and every object reachable from it. Object numbers are gathered in
// pending and deduplicated by seen, while stack walks the items nested inside one object.
void TPDFDocument::PrepareObject(int32_t objectNumber)
{
    std::vector<int32_t> pending{objectNumber};
    std::unordered_set<int32_t> seen;
    // Every object is visited once, so the walk is bounded by the object list.
    while (!pending.empty()) {
        const int32_t number = pending.back();
        pending.pop_back();
        TPDFIndObj* object = FindIndObj(number);
        if (!object || !seen.insert(number).second)
            continue;
        TPDFObject* loaded = object->GetObject();
        DecryptOnce(*object);
        std::vector<std::pair<TPDFObject*, int>> stack;
        if (loaded)
            stack.emplace_back(loaded, 0);
        while (!stack.empty()) {
            auto [item, depth] = stack.back();
            stack.pop_back();
            // Items nested deeper than PDFNestingLimit are skipped together with the references
            // beneath them, so the objects those references name are not prepared through this
            // path.
            if (depth > PDFNestingLimit)
                continue;
            if (auto* reference = PDFCast<TPDFIndRef>(item)) {
                pending.push_back(reference->ReferencedNumber());
            } else if (auto* array = PDFCast<TPDFArray>(item)) {
                for (int i = 0; i < array->Count(); ++i)
                    stack.emplace_back(array->GetItem(i), depth + 1);
            } else if (auto* dictionary = PDFCast<TPDFDictionary>(item)) {
                for (int i = 0; i < dictionary->Count(); ++i) {
                    TPDFName* key = nullptr;
                    TPDFObject* value = nullptr;
                    if (dictionary->GetEntry(i, key, value))
                        stack.emplace_back(value, depth + 1);
                }
            } else if (auto* stream = PDFCast<TPDFStream>(item)) {
                // Only a stream's dictionary is walked; its data is not searched for references.
                stack.emplace_back(stream->GetDictionary(), depth + 1);
            }
        }
    }
}

} // namespace pw::pdf
