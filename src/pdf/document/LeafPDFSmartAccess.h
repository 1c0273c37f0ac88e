#pragma once

// Looking into a PDF file without opening it as a document: the quick
// reader fetches single objects by number, the info collects what a file
// probe reports, and the crypt answers password and permission questions
// through the standard security handler.

#include "pdf/document/LeafPDFExtra.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFIndObj.h"
#include "pdf/document/PDFSecurityHandler.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/document/PDFXRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pw::pdf {

class TSmartPDFReader : public TPDFIndObjOwner, private TPDFXRefOwner {
public:
    static constexpr int StatusReadable = 0;
    static constexpr int StatusNoHeader = 1;
    static constexpr int StatusNoCrossReference = 2;

    struct TEntry {
        // n: offset and generation; c: object stream and index.
        int64_t Field2 = 0;
        int64_t Field3 = 0;
        char Kind = 'n';
    };
    // Called once for each object stream of an encrypted file, before it is
    // parsed; false when it cannot be read yet (no password passed so far).
    using TObjectStreamHandler = std::function<bool(int32_t streamNumber, TPDFStream& stream)>;

    // Reads the header and every cross-reference section of the stream's
    // file at once. The job gives limits and takes warnings; it must outlive
    // the reader. Read errors of the stream raise.
    TSmartPDFReader(TPDFContext& context, TStream& stream);
    // The same over bytes that keeper keeps alive and unchanged (a file's
    // map), which are viewed, not copied.
    TSmartPDFReader(TPDFContext& context, std::shared_ptr<const void> keeper, std::string_view bytes);
    ~TSmartPDFReader() override;

    int Status() const { return FStatus; }
    const std::string& Version() const { return FVersion; }
    bool Encrypted() const { return FEncrypted; }
    bool HasXRefStream() const { return FXRefStream; }
    const std::map<int32_t, TEntry>& Entries() const { return FEntries; }

    // The text after the object's "obj" keyword; empty when unknown.
    std::string GetObjectText(int32_t objectNumber);
    // The parsed object (a stream when data follows its dictionary); none when unknown.
    TPDFObject* GetObject(int32_t objectNumber);
    bool IsCompressed(int32_t objectNumber) const;
    // The dictionary, or the reference, that the newest trailer giving Key holds.
    TPDFDictionary* TrailerDictionary(std::string_view key);
    TPDFIndRef* TrailerReference(std::string_view key);
    TPDFDictionary* Trailer() const { return FTrailers.empty() ? nullptr : FTrailers.front(); }

    void SetObjectStreamHandler(TObjectStreamHandler handler) { FObjectStreamHandler = std::move(handler); }
    // Objects that an unreadable object stream gave as null are read again on their next use.
    void ForgetUnreadObjects();

    // TPDFIndObjOwner.
    TPDFStructure& ObjectStore() override { return *FStore; }
    std::string_view GetObjectText(const TPDFIndObj& object, std::string& storage) override;

private:
    TSmartPDFReader(TPDFContext& context, std::shared_ptr<const std::string> bytes);
    void AddXRefEntry(int32_t objectNumber, int64_t field2, char type, int64_t field3) override;
    void SetTrailer(std::string_view trailerText) override;
    void NoteXRefSection(int64_t offset) override;
    bool ReadHeader();
    const TPDFObjectStream* ObjectStream(int32_t streamNumber);
    TPDFIndObj* IndObj(int32_t objectNumber);

    TPDFContext& FContext;
    // Declared before the store, whose streams view these bytes, so that it outlives them.
    std::shared_ptr<const void> FKeeper;
    std::string_view FBytes;
    std::unique_ptr<TPDFStructure> FStore;
    std::string FVersion;
    int FStatus = StatusNoHeader;
    bool FEncrypted = false;
    bool FXRefStream = false;
    std::map<int32_t, TEntry> FEntries;
    std::vector<TPDFDictionary*> FTrailers;
    std::vector<int64_t> FKnownOffsets;
    std::unordered_map<int32_t, std::unique_ptr<TPDFIndObj>> FObjects;
    std::unordered_map<int32_t, std::unique_ptr<TPDFObjectStream>> FObjectStreams;
    std::unordered_set<int32_t> FLoadingObjectStreams;
    TObjectStreamHandler FObjectStreamHandler;
};

// The encryption dictionary as the probe reads it.
struct TSmartPDFEncryption {
    int32_t KeyLength = 0;
    int32_t R = 0;
    int32_t V = 0;
    std::string O;
    std::string U;
    int32_t P = 0;
    bool AES = false;
};

class TSmartPDFCrypt {
public:
    // State: 0 not encrypted, 1 encrypted, 2 encrypted without a usable /V,
    // 3 AES-256 (revision 5 or 6). Only a supported handler lets passwords pass.
    TSmartPDFCrypt(const TPDFEncryptionParams& params, bool supported, int state);

    bool CheckUser(std::string_view password) const;
    bool CheckOwner(std::string_view password) const;
    void SetPassword(std::string_view password);
    const std::string& AcceptedMarker() const { return FMarker; }
    std::string ObjectKey(int32_t objectNumber, int32_t generation) const;
    void DecryptObject(std::string_view key, TPDFObject& object) const { FHandler.DecryptObject(key, object); }
    void EncryptObject(std::string_view key, TPDFObject& object) const { FHandler.EncryptObject(key, object); }
    std::string DecryptData(std::string_view key, std::string_view data) const
    {
        return FHandler.DecryptData(key, data);
    }
    // The answer codes of the probe's questions (see the table in the source).
    int Query(int kind) const;
    int State() const { return FState; }
    // 0: a 40-bit key, 1: a longer RC4 key, 2: AES.
    int Mode() const;

private:
    TPDFSecurityHandler FHandler;
    bool FSupported;
    int FState;
    std::string FMarker;
    std::string FFileKey;
};

class TSmartPDFInfo {
public:
    TSmartPDFInfo(TSmartPDFReader& reader, std::string_view password);

    bool PasswordOK(std::string_view password) const;
    void SetPassword(std::string_view password);
    bool IsOwner() const;
    std::u16string InfoText(std::string_view key);
    std::string QueryText(int kind) const { return std::to_string(FCrypt->Query(kind)); }
    bool HasUsageRights();
    std::u16string UsageRightsName();

    const std::string& Version() const { return FVersion; }
    int32_t PageCount() const { return FPageCount; }
    int EncryptionState() const { return FEncryptionState; }
    int32_t FormFieldCount() const { return FFormFieldCount; }
    const TSmartPDFEncryption& Encryption() const { return FEncryption; }
    TSmartPDFCrypt& Crypt() { return *FCrypt; }

private:
    void ReadCatalog();
    std::u16string TextOf(TPDFObject* value, int32_t objectNumber, int32_t generation);

    TSmartPDFReader& FReader;
    std::string FVersion;
    int32_t FPageCount = 0;
    int FEncryptionState = 0;
    TSmartPDFEncryption FEncryption;
    std::string FPassword;
    int32_t FFormFieldCount = 0;
    TPDFDictionary* FCatalog = nullptr;
    TPDFDictionary* FInfo = nullptr;
    std::unique_ptr<TSmartPDFCrypt> FCrypt;
};

} // namespace pw::pdf
