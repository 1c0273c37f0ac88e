/*
 * Computes the PDF standard security handler for revisions 2 to 4. ReadStandardEncryption fills
 * TPDFEncryptionParams from an /Encrypt dictionary and classifies whether it can be read. A
 * TPDFSecurityHandler built from those params derives the file key from a password with MD5 and
 * RC4. It checks that key against /U, or recovers the user password from /O for the owner check.
 * It then derives per-object keys and walks objects to encrypt or decrypt their strings and stream
 * data. The handler holds only its copy of the params, so every method is const.
 */
#include "pdf/document/PDFSecurityHandler.h"

#include "pdf/document/LeafPDFAES.h"
#include "pdf/document/LeafPDFEncrypt.h"
#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFObjects.h"

#include <algorithm>

namespace pw::pdf {

namespace {

// The fixed 32 bytes that fill a password up to 32 bytes; revision 2 also encrypts them directly
// to make /U.
constexpr unsigned char PasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                               0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                               0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string_view Padding()
{
    return {reinterpret_cast<const char*>(PasswordPadding), sizeof PasswordPadding};
}

// Little-endian: LowBytes(0x01020304, 3) gives the bytes 04 03 02.
std::string LowBytes(uint32_t value, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Used with values 1 to 19 for the extra RC4 passes of revisions 3 and 4.
std::string XorKey(std::string_view key, int value)
{
    std::string result(key);
    for (char& c : result)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ value);
    return result;
}

// Null when the entry is missing or is not a name.
const TPDFName* DirectName(const TPDFDictionary& dictionary, std::string_view key)
{
    return PDFCast<TPDFName>(dictionary.GetValue(key, true));
}

// The fallback also applies when the entry exists but is not a number.
int32_t NumberOr(const TPDFDictionary& dictionary, std::string_view key, int32_t fallback)
{
    const auto* number = PDFCast<TPDFNumeric>(dictionary.GetValue(key, true));
    return number ? number->GetInteger() : fallback;
}

std::string StringOf(const TPDFDictionary& dictionary, std::string_view key)
{
    const auto* text = PDFCast<TPDFString>(dictionary.GetValue(key, true));
    return text ? text->GetValue() : std::string();
}

} // namespace

// The PDFDocEncoding form is tried first and is added only when every UTF-16 unit has a code. A
// UTF-8 "é" of two bytes becomes one byte and is checked before the raw bytes. Plain ASCII "abc"
// encodes to itself, so it is checked once.
std::vector<std::string> PasswordForms(std::string_view password)
{
    std::vector<std::string> forms;
    std::u16string wide;
    // Strict: bytes that are no UTF-8 text are a password of bytes only.
    if (UTF8ToUTF16(std::string(password), wide, 0, 1, 0, 0)) {
        std::string encoded;
        bool fits = true;
        for (char16_t unit : wide) {
            const int code = PDFDocCodeOf(unit);
            if (code < 0) {
                fits = false;
                break;
            }
            encoded += static_cast<char>(code);
        }
        if (fits && encoded != password)
            forms.push_back(std::move(encoded));
    }
    forms.emplace_back(password);
    return forms;
}

std::string PadPassword(std::string_view password)
{
    // Always 32 bytes: a 5-byte password gets 27 pad bytes, and a 40-byte password is cut to 32
    // with none.
    std::string padded(password.substr(0, 32));
    padded.append(Padding().substr(0, 32 - padded.size()));
    return padded;
}

TPDFCryptSupport ReadStandardEncryption(const TPDFDictionary& encrypt, std::string id, TPDFEncryptionParams& params)
{
    // Clears the params first, so no field from an earlier call survives, even on the Unsupported
    // returns.
    params = {};
    params.ID = std::move(id);
    params.V = NumberOr(encrypt, "V", 0);
    params.R = NumberOr(encrypt, "R", 0);
    params.O = StringOf(encrypt, "O");
    params.U = StringOf(encrypt, "U");
    if (const auto* permissions = PDFCast<TPDFNumeric>(encrypt.GetValue("P", true)))
        params.P = static_cast<int32_t>(static_cast<uint32_t>(permissions->GetInt64()));
    if (const auto* metadata = PDFCast<TPDFBoolean>(encrypt.GetValue("EncryptMetadata", true)))
        params.EncryptMetadata = metadata->GetValue();

    // The fields above are filled even when the filter then turns out to be unsupported.
    const TPDFName* filter = DirectName(encrypt, "Filter");
    if (!filter || filter->GetValue() != "Standard")
        return TPDFCryptSupport::Unsupported;
    // Revision 5 or 6 is reported before any other check, whatever the other fields hold.
    if (params.V == 5 || params.R == 5 || params.R == 6)
        return TPDFCryptSupport::AES256;

    if ((params.V == 1 || params.V == 2) && (params.R == 2 || params.R == 3)) {
        // Only /V 2 without /Length is marked, so the password checks also try a 128-bit key. /V 1
        // is always 40 bits.
        params.KeyLengthImplied = params.V == 2 && !PDFCast<TPDFNumeric>(encrypt.GetValue("Length", true));
        params.KeyLengthBits = params.V == 1 ? 40 : NumberOr(encrypt, "Length", 40);
    } else if (params.V == 4 && params.R == 4) {
        const TPDFName* strF = DirectName(encrypt, "StrF");
        const TPDFName* stmF = DirectName(encrypt, "StmF");
        const auto* filters = PDFCast<TPDFDictionary>(encrypt.GetValue("CF", true));
        const auto* standard = filters ? PDFCast<TPDFDictionary>(filters->GetValue("StdCF", true)) : nullptr;
        if (!strF || !stmF || strF->GetValue() != "StdCF" || stmF->GetValue() != "StdCF" || !standard)
            return TPDFCryptSupport::Unsupported;
        const TPDFName* method = DirectName(*standard, "CFM");
        if (!method || (method->GetValue() != "AESV2" && method->GetValue() != "V2"))
            return TPDFCryptSupport::Unsupported;
        params.AES = method->GetValue() == "AESV2";
        // The crypt filter counts bytes; some writers give bits.
        int32_t length = NumberOr(*standard, "Length", params.AES ? 16 : 5);
        // Values up to 16 are taken as bytes: 16 gives 128 bits, 5 gives 40, and 128 stays 128.
        // The defaults yield 128 for AES and 40 for V2.
        if (length <= 16)
            length *= 8;
        params.KeyLengthBits = length;
    } else {
        return TPDFCryptSupport::Unsupported;
    }
    // Also requires /O and /U of 32 bytes and a valid key length, through CanCompute.
    return TPDFSecurityHandler(params).CanCompute() ? TPDFCryptSupport::Supported : TPDFCryptSupport::Unsupported;
}

int TPDFSecurityHandler::KeyBytes() const
{
    // Revision 2 ignores the declared length. Otherwise 128 bits gives 16 bytes, and out-of-range
    // values are clamped to 5 to 16.
    if (FParams.R == 2)
        return 5;
    return std::clamp(FParams.KeyLengthBits / 8, 5, 16);
}

bool TPDFSecurityHandler::CanCompute() const
{
    if (FParams.R < 2 || FParams.R > 4)
        return false;
    // Revision 2 skips the length check, since KeyBytes fixes its key at 5 bytes.
    if (FParams.R > 2 && (FParams.KeyLengthBits < 40 || FParams.KeyLengthBits > 128 || FParams.KeyLengthBits % 8 != 0))
        return false;
    // AES-128 needs exactly a 16-byte key.
    if (FParams.AES && KeyBytes() != 16)
        return false;
    return FParams.O.size() >= 32 && FParams.U.size() >= 32;
}

// Hashes the padded password, the first 32 bytes of /O, /P as four little-endian bytes and /ID.
// For revision 4 with clear metadata, four 0xFF bytes follow.
std::string TPDFSecurityHandler::ComputeFileKey(std::string_view userPassword) const
{
    std::string input = PadPassword(userPassword);
    input.append(FParams.O, 0, 32);
    input += LowBytes(static_cast<uint32_t>(FParams.P), 4);
    input += FParams.ID;
    if (FParams.R >= 4 && !FParams.EncryptMetadata)
        input += std::string(4, '\xFF');
    std::string digest = MD5Digest(input);
    const int n = KeyBytes();
    if (FParams.R >= 3) {
        // Each of the 50 rounds hashes only the first n bytes of the previous digest.
        for (int i = 0; i < 50; ++i)
            digest = MD5Digest(std::string_view(digest).substr(0, n));
    }
    return digest.substr(0, n);
}

std::string TPDFSecurityHandler::ComputeU(std::string_view fileKey) const
{
    // Revision 2 encrypts the whole pad, so all 32 bytes of /U are compared.
    if (FParams.R == 2)
        return RC4Crypt(fileKey, Padding());
    // Revisions 3 and 4 encrypt MD5(pad + ID) and make 19 more passes keyed by the file key XOR i.
    // Sixteen zero bytes fill the result to 32, and only the first 16 bytes are compared.
    std::string value = RC4Crypt(fileKey, MD5Digest(std::string(Padding()) + FParams.ID));
    for (int i = 1; i <= 19; ++i)
        value = RC4Crypt(XorKey(fileKey, i), value);
    return value + std::string(16, '\0');
}

std::string TPDFSecurityHandler::OwnerKey(std::string_view ownerPassword) const
{
    // Unlike the file key, the 50 rounds rehash the full 16-byte digest before the cut.
    std::string digest = MD5Digest(PadPassword(ownerPassword));
    if (FParams.R >= 3) {
        for (int i = 0; i < 50; ++i)
            digest = MD5Digest(digest);
    }
    return digest.substr(0, KeyBytes());
}

std::string TPDFSecurityHandler::ComputeO(std::string_view ownerPassword, std::string_view userPassword) const
{
    // An empty owner password makes the RC4 key from the user password.
    const std::string key = OwnerKey(ownerPassword.empty() ? userPassword : ownerPassword);
    std::string value = RC4Crypt(key, PadPassword(userPassword));
    if (FParams.R >= 3) {
        for (int i = 1; i <= 19; ++i)
            value = RC4Crypt(XorKey(key, i), value);
    }
    return value;
}

TPDFSecurityHandler TPDFSecurityHandler::WithFullLengthKey() const
{
    // A copy with 128 bits that is not marked implied, so it cannot branch again.
    TPDFEncryptionParams params = FParams;
    params.KeyLengthBits = 128;
    params.KeyLengthImplied = false;
    return TPDFSecurityHandler(std::move(params));
}

bool TPDFSecurityHandler::CheckUser(std::string_view password, std::string* fileKey) const
{
    // poppler reads a missing /Length as 40 bits, qpdf as 128: either opens.
    for (const std::string& form : PasswordForms(password))
        if (CheckUserAtLength(form, fileKey) ||
            (FParams.KeyLengthImplied && WithFullLengthKey().CheckUserAtLength(form, fileKey)))
            return true;
    return false;
}

bool TPDFSecurityHandler::CheckOwner(std::string_view password, std::string* fileKey) const
{
    // Same order of tries as CheckUser.
    for (const std::string& form : PasswordForms(password))
        if (CheckOwnerAtLength(form, fileKey) ||
            (FParams.KeyLengthImplied && WithFullLengthKey().CheckOwnerAtLength(form, fileKey)))
            return true;
    return false;
}

bool TPDFSecurityHandler::CheckUserAtLength(std::string_view password, std::string* fileKey) const
{
    if (!CanCompute())
        return false;
    std::string key = ComputeFileKey(password);
    const std::string u = ComputeU(key);
    const std::size_t compared = FParams.R == 2 ? 32 : 16;
    // The length compared follows ComputeU: 32 bytes for revision 2, 16 otherwise.
    if (u.compare(0, compared, FParams.U, 0, compared) != 0)
        return false;
    // fileKey is written only on success.
    if (fileKey)
        *fileKey = std::move(key);
    return true;
}

// Undoes ComputeO. Because RC4 is its own inverse, the passes run with XOR values 19 down to 0,
// and XOR 0 is the plain owner key. The padded user password recovered this way is then checked as
// a user password.
bool TPDFSecurityHandler::CheckOwnerAtLength(std::string_view password, std::string* fileKey) const
{
    if (!CanCompute())
        return false;
    const std::string key = OwnerKey(password);
    std::string user = FParams.O.substr(0, 32);
    if (FParams.R == 2) {
        user = RC4Crypt(key, user);
    } else {
        for (int i = 19; i >= 0; --i)
            user = RC4Crypt(XorKey(key, i), user);
    }
    // The recovered user password is padded; the padded form gives the same key.
    return CheckUserAtLength(user, fileKey);
}

// Appends the low 3 bytes of the object number and the low 2 of the generation. The key is fileKey
// size + 5, at most 16: a 5-byte file key gives 10 bytes and a 16-byte one gives 16.
std::string TPDFSecurityHandler::ObjectKey(std::string_view fileKey, int32_t objectNumber, int32_t generation) const
{
    std::string input(fileKey);
    input += LowBytes(static_cast<uint32_t>(objectNumber), 3);
    input += LowBytes(static_cast<uint32_t>(generation), 2);
    if (FParams.AES)
        input += "sAlT";
    return MD5Digest(input).substr(0, std::min<std::size_t>(fileKey.size() + 5, 16));
}

std::string TPDFSecurityHandler::DecryptData(std::string_view objectKey, std::string_view data) const
{
    if (FParams.AES)
        return data.size() < 16 ? std::string() : AESDecryptCBC(objectKey, data);
    return RC4Crypt(objectKey, data);
}

std::string TPDFSecurityHandler::EncryptData(std::string_view objectKey, std::string_view data) const
{
    if (FParams.AES)
        return AESEncryptCBC(objectKey, data);
    return RC4Crypt(objectKey, data);
}

void TPDFSecurityHandler::DecryptObject(std::string_view objectKey, TPDFObject& object) const
{
    Walk(objectKey, object, false, 0);
}

void TPDFSecurityHandler::EncryptObject(std::string_view objectKey, TPDFObject& object) const
{
    Walk(objectKey, object, true, 0);
}

// Strings change in place. Arrays and dictionaries are walked through their values only, skipping
// null items, so keys and names stay as they are. Other kinds are left untouched.
void TPDFSecurityHandler::Walk(std::string_view objectKey, TPDFObject& object, bool encrypt, int depth) const
{
    if (depth > PDFNestingLimit)
        throw TPDFNestingError();
    if (auto* text = PDFCast<TPDFString>(&object)) {
        text->SetValue(encrypt ? EncryptData(objectKey, text->GetValue()) : DecryptData(objectKey, text->GetValue()));
    } else if (auto* array = PDFCast<TPDFArray>(&object)) {
        for (int i = 0; i < array->Count(); ++i)
            if (TPDFObject* item = array->GetItem(i))
                Walk(objectKey, *item, encrypt, depth + 1);
    } else if (auto* dictionary = PDFCast<TPDFDictionary>(&object)) {
        for (int i = 0; i < dictionary->Count(); ++i) {
            TPDFName* key = nullptr;
            TPDFObject* value = nullptr;
            if (dictionary->GetEntry(i, key, value) && value)
                Walk(objectKey, *value, encrypt, depth + 1);
        }
    } else if (auto* stream = PDFCast<TPDFStream>(&object)) {
        TPDFDictionary* dictionary = stream->GetDictionary();
        // A stream without a dictionary has an empty type, so its data is processed.
        const std::string type = dictionary ? dictionary->GetTypeName() : std::string();
        // Cross-reference streams are never encrypted, nor is clear metadata.
        if (type == "XRef")
            return;
        // A Metadata stream under clear metadata keeps its data, but its dictionary is still
        // walked below.
        if (type != "Metadata" || FParams.EncryptMetadata)
            stream->SetRawData(encrypt ? EncryptData(objectKey, stream->GetRawData())
                                       : DecryptData(objectKey, stream->GetRawData()));
        if (dictionary)
            Walk(objectKey, *dictionary, encrypt, depth + 1);
    }
}

} // namespace pw::pdf
