#pragma once

// The computations of the PDF standard security handler (revisions 2 to 4,
// RC4 and AES-128) that the document and the quick reader share: the file
// key, the /O and /U values, the password checks, the per-object keys and the
// walk that decrypts or encrypts an object. Which files each of them accepts
// is their own business; this core only computes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFDictionary;
class TPDFObject;

// How far a file's encryption can be read.
enum class TPDFCryptSupport : uint8_t {
    None,        // no /Encrypt
    Supported,   // the standard handler, revision 2 to 4, RC4 or AES-128
    Unsupported, // another handler, version, crypt filter or damaged values
    AES256,      // revision 5 or 6 (AES-256): known, but not read here
};

// What the encryption dictionary and the trailer's /ID give the handler.
struct TPDFEncryptionParams {
    int32_t V = 0;
    int32_t R = 0;
    // Key length in bits as the file declares it (40 to 128).
    int32_t KeyLengthBits = 0;
    // A /V 2 dictionary without /Length: 40 bits by the standard, but some
    // writers meant 128; a password is checked under both.
    bool KeyLengthImplied = false;
    std::string O;
    std::string U;
    int32_t P = 0;
    bool AES = false;
    bool EncryptMetadata = true;
    // The first string of the trailer's /ID.
    std::string ID;
};

// Reads the standard handler's entries from an encryption dictionary.
// Returns Supported only for the combinations the handler can compute with
// (and with /O and /U of at least 32 bytes).
TPDFCryptSupport ReadStandardEncryption(const TPDFDictionary& encrypt, std::string id, TPDFEncryptionParams& params);

class TPDFSecurityHandler {
public:
    TPDFSecurityHandler() = default;
    explicit TPDFSecurityHandler(TPDFEncryptionParams params) : FParams(std::move(params)) {}

    const TPDFEncryptionParams& Params() const { return FParams; }
    // Bytes of the file key: 5 for revision 2, else the key length.
    int KeyBytes() const;
    // Revision 2 to 4, a key of 40 to 128 bits in whole bytes, /O and /U of 32 bytes or more.
    bool CanCompute() const;

    // The file key that a user password gives (cut to 32 bytes, padded).
    std::string ComputeFileKey(std::string_view userPassword) const;
    // /U for a file key.
    std::string ComputeU(std::string_view fileKey) const;
    // /O for an owner password (the user password when it is empty).
    std::string ComputeO(std::string_view ownerPassword, std::string_view userPassword) const;

    // True when the password, in one of its PasswordForms, is the user
    // password; its file key goes to fileKey (its size tells the key length
    // that passed).
    bool CheckUser(std::string_view password, std::string* fileKey = nullptr) const;
    // True when the password, in one of its PasswordForms, is the owner
    // password; the file key of the user password it recovers from /O goes
    // to fileKey.
    bool CheckOwner(std::string_view password, std::string* fileKey = nullptr) const;

    // The key of one object (with "sAlT" for AES).
    std::string ObjectKey(std::string_view fileKey, int32_t objectNumber, int32_t generation) const;
    std::string DecryptData(std::string_view objectKey, std::string_view data) const;
    std::string EncryptData(std::string_view objectKey, std::string_view data) const;

    // Every string and every stream's data inside the object, in place; keys
    // and names stay. A /Type /Metadata stream is left alone when the file
    // keeps its metadata in clear. Nesting beyond the object limit raises
    // TPDFNestingError.
    void DecryptObject(std::string_view objectKey, TPDFObject& object) const;
    void EncryptObject(std::string_view objectKey, TPDFObject& object) const;

private:
    bool CheckUserAtLength(std::string_view password, std::string* fileKey) const;
    bool CheckOwnerAtLength(std::string_view password, std::string* fileKey) const;
    // The same file read with a 128-bit key.
    TPDFSecurityHandler WithFullLengthKey() const;
    void Walk(std::string_view objectKey, TPDFObject& object, bool encrypt, int depth) const;
    // The RC4 key that /O is made with, from the owner password.
    std::string OwnerKey(std::string_view ownerPassword) const;

    TPDFEncryptionParams FParams;
};

// The 32 bytes that a password is padded with.
std::string PadPassword(std::string_view password);

// The byte forms in which a typed password is checked: revisions 2 to 4
// store it in PDFDocEncoding, to which a UTF-8 text such as "é" is converted
// first, while some writers took the UTF-8 bytes as they were; those come
// second, and alone when the two are the same or the text has no
// PDFDocEncoding form.
std::vector<std::string> PasswordForms(std::string_view password);

} // namespace pw::pdf
