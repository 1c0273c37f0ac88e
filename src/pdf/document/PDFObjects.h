#pragma once

#include "pdf/document/PDFError.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pw::pdf {

class TPDFStructure;
class TPDFDictionary;
class TPDFIndRef;

// Deepest nesting of arrays, dictionaries and streams that writing, comparing
// and copying follow; deeper data (or a container that holds itself) raises
// TPDFNestingError instead of exhausting the stack.
inline constexpr int PDFNestingLimit = 512;

class TPDFNestingError : public PDFError {
public:
    TPDFNestingError() : PDFError("PDF objects nested too deeply") {}
};

// Base of every PDF object. Objects are created by and belong to one store
// (TPDFStructure); containers only refer to them, and the store frees them
// all together when it is reset or destroyed.
class TPDFObject {
public:
    TPDFObject(TPDFStructure& owner, char tag) : FOwner(&owner), FTag(tag) {}
    virtual ~TPDFObject() = default;
    TPDFObject(const TPDFObject&) = delete;
    TPDFObject& operator=(const TPDFObject&) = delete;

    // The object as PDF text.
    std::string WriteText() const;
    // Appends the object's PDF text; depth counts the enclosing containers.
    virtual void AppendText(std::string& out, int depth = 0) const = 0;

    // Hands the object back to its store (see TPDFStructure::FreeObject).
    virtual void Release();
    // Adds delta to the object number of every reference inside.
    virtual void OffsetObjectNumbers(int32_t delta, int depth = 0);
    // Whether the object is a direct part of this one.
    virtual bool Contains(const TPDFObject* object) const;

    void SetIndirect(int32_t objectNumber, int32_t generation);
    bool IsIndirect() const { return FIndirect; }
    int32_t ObjectNumber() const { return FObjectNumber; }
    int32_t Generation() const { return FGeneration; }
    char Tag() const { return FTag; }
    TPDFStructure& Owner() const { return *FOwner; }

protected:
    static void CheckDepth(int depth)
    {
        if (depth > PDFNestingLimit)
            throw TPDFNestingError();
    }

private:
    TPDFStructure* FOwner;
    bool FIndirect = false;
    int32_t FObjectNumber = 0;
    int32_t FGeneration = 0;
    char FTag;
};

class TPDFNull : public TPDFObject {
public:
    static constexpr char KindTag = '0';
    explicit TPDFNull(TPDFStructure& owner) : TPDFObject(owner, KindTag) {}
    void AppendText(std::string& out, int depth = 0) const override;
};

class TPDFBoolean : public TPDFObject {
public:
    static constexpr char KindTag = 'B';
    explicit TPDFBoolean(TPDFStructure& owner, bool value = false) : TPDFObject(owner, KindTag), FValue(value) {}
    void AppendText(std::string& out, int depth = 0) const override;
    bool GetValue() const { return FValue; }
    void SetValue(bool value) { FValue = value; }

private:
    bool FValue;
};

class TPDFNumeric : public TPDFObject {
public:
    static constexpr char KindTag = 'n';
    explicit TPDFNumeric(TPDFStructure& owner, double value = 0) : TPDFObject(owner, KindTag), FValue(value) {}
    void AppendText(std::string& out, int depth = 0) const override;
    double GetValue() const { return FValue; }
    void SetValue(double value) { FValue = value; }
    // Rounded to the nearest integer, halves to even; saturates at the ends
    // of the 32-bit range, and NaN gives 0.
    int32_t GetInteger() const;
    // The same in 64 bits, for byte counts and offsets.
    int64_t GetInt64() const;

private:
    double FValue;
};

class TPDFString : public TPDFObject {
public:
    static constexpr char KindTag = 's';
    static constexpr uint8_t ModeLiteral = 0;
    static constexpr uint8_t ModeHex = 1;
    explicit TPDFString(TPDFStructure& owner, std::string value = {}, uint8_t mode = ModeLiteral)
        : TPDFObject(owner, KindTag), FValue(std::move(value)), FMode(mode)
    {
    }
    void AppendText(std::string& out, int depth = 0) const override;
    const std::string& GetValue() const { return FValue; }
    void SetValue(std::string value) { FValue = std::move(value); }
    uint8_t GetMode() const { return FMode; }
    void SetMode(uint8_t mode) { FMode = mode; }
    // The bytes as a PDF text string: UTF-16BE after FE FF, else PDFDocEncoding.
    std::u16string GetText() const;

private:
    std::string FValue;
    uint8_t FMode;
};

class TPDFName : public TPDFObject {
public:
    static constexpr char KindTag = 'N';
    explicit TPDFName(TPDFStructure& owner, std::string value = {})
        : TPDFObject(owner, KindTag), FValue(std::move(value))
    {
    }
    void AppendText(std::string& out, int depth = 0) const override;
    // The name's bytes without the slash, escapes resolved.
    const std::string& GetValue() const { return FValue; }
    void SetValue(std::string value);
    // Shared key names are used by many dictionaries and never freed one by one.
    bool IsSharedKey() const { return FSharedKey; }
    void SetSharedKey(bool shared) { FSharedKey = shared; }

private:
    std::string FValue;
    bool FSharedKey = false;
};

class TPDFArray : public TPDFObject {
public:
    static constexpr char KindTag = 'A';
    explicit TPDFArray(TPDFStructure& owner) : TPDFObject(owner, KindTag) {}
    void AppendText(std::string& out, int depth = 0) const override;
    void OffsetObjectNumbers(int32_t delta, int depth = 0) override;
    bool Contains(const TPDFObject* object) const override;

    void Add(TPDFObject* object);
    // For 0 <= index <= Count; other indexes do nothing.
    void Insert(int index, TPDFObject* object);
    void Delete(int index);
    // Deletes the first item that is the object, or with byText the first
    // whose PDF text equals the object's.
    void Remove(const TPDFObject* object, bool byText = false);
    void SetItem(int index, TPDFObject* object);
    TPDFObject* GetItem(int index) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsAllNumeric() const;
    // Makes room for n more items without regrowing.
    void Reserve(int n);

private:
    std::vector<TPDFObject*> FItems;
};

class TPDFDictionary : public TPDFObject {
public:
    static constexpr char KindTag = 'D';
    explicit TPDFDictionary(TPDFStructure& owner) : TPDFObject(owner, KindTag) {}
    void AppendText(std::string& out, int depth = 0) const override;
    void OffsetObjectNumbers(int32_t delta, int depth = 0) override;
    bool Contains(const TPDFObject* object) const override;

    // Replaces the value of the pair whose key has the same text (keeping its
    // position), else appends the pair.
    void PutEntry(TPDFName* key, TPDFObject* value);
    void SetValue(std::string_view key, TPDFObject* value);
    int IndexOfKey(std::string_view key) const;
    TPDFObject* GetValue(std::string_view key, bool resolve = false) const;
    int32_t GetInteger(std::string_view key, int32_t defaultValue) const;
    std::string GetTypeName() const;
    int Count() const { return static_cast<int>(FPairs.size()); }
    bool GetEntry(int index, TPDFName*& key, TPDFObject*& value) const;
    void RemoveEntry(std::string_view key);
    void DeleteValue(std::string_view key);
    void Clear();
    // From the same store the pairs are shared; from another store the
    // objects are copied into this one.
    void Assign(const TPDFDictionary& other);

private:
    void DropIndex() { FIndex.clear(); }
    void RebuildIndex() const;

    std::vector<std::pair<TPDFName*, TPDFObject*>> FPairs;
    // Key text -> position, kept for large dictionaries so that building one
    // pair by pair stays linear; rebuilt when any name of the store was renamed.
    mutable std::unordered_map<std::string, int> FIndex;
    mutable uint64_t FIndexNameEpoch = 0;
};

// Whatever the document caches on a stream (the parsed index of an object stream).
class TPDFLinkedObject {
public:
    virtual ~TPDFLinkedObject() = default;
};

class TPDFStream : public TPDFObject {
public:
    static constexpr char KindTag = 'S';
    // Creates its empty dictionary in the same store.
    explicit TPDFStream(TPDFStructure& owner);
    // Takes the dictionary (of the same store; none makes an empty one) and
    // the raw data as given, /Length untouched.
    TPDFStream(TPDFStructure& owner, TPDFDictionary* dictionary, std::string rawData);
    void AppendText(std::string& out, int depth = 0) const override;
    void OffsetObjectNumbers(int32_t delta, int depth = 0) override;
    bool Contains(const TPDFObject* object) const override;

    TPDFDictionary* GetDictionary() const { return FDictionary; }
    void SetDictionary(TPDFDictionary* dictionary);
    // The data as stored in the file, still encoded.
    std::string_view GetRawData() const { return FViewed ? FRawView : std::string_view(FRawData); }
    // Stores the bytes as they are and sets /Length to their count.
    void SetRawData(std::string bytes);
    // As SetRawData, but the bytes stay where they are: in a file image that
    // outlives the store, or that keeper keeps alive for as long as the
    // stream views them, so that a large image is not held twice.
    void SetRawView(std::string_view bytes, std::shared_ptr<const void> keeper = {});
    // Whether the raw data is a view of bytes held elsewhere.
    bool IsRawView() const { return FViewed; }
    // The text that AppendText puts before the raw data: the dictionary and
    // the keyword "stream"; "\nendstream" follows the data.
    void AppendHead(std::string& out, int depth = 0) const;
    // Stores the bytes, zlib-compressed with /Filter /FlateDecode when
    // compress is set, else plain without /Filter.
    void SetData(std::string_view bytes, bool compress);
    // The raw data with the filter chain undone up to any image codec, each
    // stage stopping at the store's job limit, or at limit when a caller
    // bounds its own work lower. Damage goes to the job's warnings.
    std::string GetDecodedData(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    std::u16string GetDecodedText() const;

    TPDFLinkedObject* GetLinked() const { return FLinked.get(); }
    void SetLinked(std::unique_ptr<TPDFLinkedObject> linked) { FLinked = std::move(linked); }

private:
    void SetLength(std::size_t count);

    TPDFDictionary* FDictionary;
    std::string FRawData;
    std::string_view FRawView;
    std::shared_ptr<const void> FRawKeeper;
    bool FViewed = false;
    std::unique_ptr<TPDFLinkedObject> FLinked;
};

class TPDFIndRef : public TPDFObject {
public:
    static constexpr char KindTag = 'I';
    TPDFIndRef(TPDFStructure& owner, int32_t objectNumber, int32_t generation)
        : TPDFObject(owner, KindTag), FRefNumber(objectNumber), FRefGeneration(generation)
    {
    }
    void AppendText(std::string& out, int depth = 0) const override;
    void OffsetObjectNumbers(int32_t delta, int depth = 0) override;

    int32_t ReferencedNumber() const { return FRefNumber; }
    int32_t ReferencedGeneration() const { return FRefGeneration; }
    void SetReferencedNumber(int32_t value) { FRefNumber = value; }
    void SetReferencedGeneration(int32_t value) { FRefGeneration = value; }
    // The referenced object through the store's reference lookup; none when
    // there is no lookup or it finds nothing.
    TPDFObject* Resolve() const;

private:
    int32_t FRefNumber;
    int32_t FRefGeneration;
};

// Checked downcast: the object as kind T, or none when it is another kind.
template <class T> T* PDFCast(TPDFObject* object)
{
    return object && object->Tag() == T::KindTag ? static_cast<T*>(object) : nullptr;
}
template <class T> const T* PDFCast(const TPDFObject* object)
{
    return object && object->Tag() == T::KindTag ? static_cast<const T*>(object) : nullptr;
}

// The object behind a chain of references, followed at most eight hops;
// none when the chain is longer or a reference finds nothing.
inline const TPDFObject* PDFDereference(const TPDFObject* object)
{
    for (int hops = 0; hops < 8; ++hops) {
        const auto* reference = PDFCast<TPDFIndRef>(object);
        if (!reference)
            return object;
        object = reference->Resolve();
    }
    return nullptr;
}

// The numbers of an array (references followed) of exactly count finite
// numbers, such as a /Matrix or a /BBox; false for anything else.
bool PDFFixedNumbers(const TPDFObject* object, double* values, int count);

} // namespace pw::pdf
