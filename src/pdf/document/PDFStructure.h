#pragma once

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

// The object store of one document: it creates every object, owns it until
// the store is reset or destroyed, shares common dictionary key names and
// resolves references through its document.
class TPDFStructure {
public:
    // Given a reference and its numbers, the referenced object or none.
    using TReferenceLookup =
        std::function<TPDFObject*(TPDFIndRef* reference, int32_t objectNumber, int32_t generation)>;
    // Makes the object a new indirect object of the document; gives its
    // numbers, or false when it cannot.
    using TIdentityLookup = std::function<bool(TPDFObject* object, int32_t& objectNumber, int32_t& generation)>;

    // A store with a job context of its own, for callers that run no job.
    TPDFStructure();
    // A store of the given job, which must outlive it.
    explicit TPDFStructure(TPDFContext& context);
    ~TPDFStructure();
    TPDFStructure(const TPDFStructure&) = delete;
    TPDFStructure& operator=(const TPDFStructure&) = delete;

    // Frees every object and restores the default number format.
    void Reset();

    // Registers an object made outside the factory methods; it must belong to this store.
    TPDFObject* AddObject(std::unique_ptr<TPDFObject> object);

    TPDFNull* NewNull();
    TPDFBoolean* NewBoolean(bool value);
    TPDFNumeric* NewNumeric(double value);
    TPDFName* NewName(std::string text);
    TPDFString* NewString(std::string bytes, uint8_t mode = TPDFString::ModeLiteral);
    TPDFArray* NewArray();
    TPDFArray* NewArrayOfObjects(const std::vector<TPDFObject*>& objects);
    TPDFArray* NewIntegerArray(const std::vector<int64_t>& values);
    TPDFArray* NewRealArray(const std::vector<double>& values);
    TPDFDictionary* NewDictionary();
    TPDFIndRef* NewIndRef(int32_t objectNumber, int32_t generation);
    TPDFStream* NewStream(std::string_view data, bool compress);
    // The dictionary and raw data are used as given; /Length is left alone.
    TPDFStream* NewStreamWithDictionary(TPDFDictionary* dictionary, std::string rawData);

    // Objects are never freed one by one: whatever may still hold them, they
    // stay valid until Reset or destruction. Kept so that callers can say
    // where an object stops being used.
    void FreeObject(TPDFObject* object);
    // The first registered name with exactly this text, or none.
    TPDFName* FindName(std::string_view text) const;
    // A name flagged as a shared key; the common keys are one object per store.
    TPDFName* KeyName(std::string_view text);

    std::size_t ObjectCount() const { return FObjects.size(); }
    TPDFObject* GetObject(std::size_t index) const;
    // Makes room for n more objects without regrowing.
    void Reserve(std::size_t n);

    // Fraction digits of the numbers that objects of this store write;
    // ExactDecimals (after a reset) writes as many as reading them back needs.
    int NumberDecimals() const { return FNumberDecimals; }
    void SetNumberDecimals(int decimals) { FNumberDecimals = decimals; }

    // Counts renamings of names, so that key indexes know when they are stale.
    uint64_t NameEpoch() const { return FNameEpoch; }
    void NameChanged() { ++FNameEpoch; }

    // The job's limits and warnings, for every reader of this store's objects.
    TPDFContext& Context() const { return *FContext; }

    // Set by the owning document.
    TReferenceLookup ReferenceLookup;
    TIdentityLookup IdentityLookup;

    // The object parser and the content-stream string decoders; they live
    // with the tokenizer.
    TPDFObject* ParseObjectAndLength(std::string_view text, std::size_t& consumed);
    // The same, also giving how many characters the parse looked at, which
    // can exceed those it consumed; callers that bound their work count these.
    TPDFObject* ParseObjectAndLength(std::string_view text, std::size_t& consumed, std::size_t& examined);
    TPDFObject* ParseObject(std::string_view text);
    std::string DecodeLiteralString(std::string_view text);
    std::string DecodeHexString(std::string_view text);

private:
    template <class T, class... Args> T* Make(Args&&... args)
    {
        auto object = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = object.get();
        FObjects.push_back(std::move(object));
        return raw;
    }

    std::unique_ptr<TPDFContext> FOwnContext;
    TPDFContext* FContext;
    std::vector<std::unique_ptr<TPDFObject>> FObjects;
    std::unordered_map<std::string, TPDFName*> FCommonKeys;
    int FNumberDecimals = ExactDecimals;
    uint64_t FNameEpoch = 0;
};

} // namespace pw::pdf
