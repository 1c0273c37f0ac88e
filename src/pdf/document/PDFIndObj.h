#pragma once

#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::pdf {

class TPDFIndObj;

// What an indirect object needs from the document that holds it.
class TPDFIndObjOwner {
public:
    virtual ~TPDFIndObjOwner() = default;
    // The store that receives the parsed objects.
    virtual TPDFStructure& ObjectStore() = 0;
    // The job whose limits and warnings the loads use; the store's unless
    // the owner says otherwise.
    virtual TPDFContext& Context() { return ObjectStore().Context(); }
    // The object's text: a view of the file's bytes, which live as long as
    // the store (streams keep views of their data), or text built into
    // storage (an object inside an object stream). Empty gives a null object.
    virtual std::string_view GetObjectText(const TPDFIndObj& object, std::string& storage) = 0;
    // Called once an object was read from the owner's text, before anyone
    // sees it (a protected document decrypts it here).
    virtual void ObjectLoaded(TPDFIndObj& object) { (void)object; }
};

// One indirect object of a document, parsed the first time it is asked for.
class TPDFIndObj {
public:
    TPDFIndObj(TPDFIndObjOwner& owner, int32_t objectNumber, int32_t generation)
        : FOwner(&owner), FObjectNumber(objectNumber), FGeneration(generation)
    {
    }

    TPDFIndObjOwner& Owner() const { return *FOwner; }
    int32_t ObjectNumber() const { return FObjectNumber; }
    int32_t Generation() const { return FGeneration; }
    bool IsLoaded() const { return FLoaded; }
    // True while the object is being parsed: a /Length that leads back to it
    // then resolves to nothing instead of looping.
    bool IsLoading() const { return FIsLoading; }

    // The object, parsed from the owner's text on first use; none while it is
    // being loaded or when loads nest deeper than the job's limit. Damage
    // becomes a warning of the owner's job.
    TPDFObject* GetObject();
    // Parses the text of "n g obj ..." into the owner's store and keeps the
    // result; numbers or keyword that do not match give a null object.
    TPDFObject* Load(std::string_view text);
    // An object made in memory, already loaded.
    void SetObject(TPDFObject* object);

    // Where the stream data lies in text (the text after "obj"), given the
    // dictionary parsed at its start and the characters it took.
    bool FindStreamData(std::string_view text, const TPDFDictionary& dictionary, std::size_t dictionaryLength,
                        std::size_t& dataStart, std::size_t& dataLength) const;

    // Bookkeeping of the document: the text span in the file (start 0: no
    // text), the object stream that holds a compressed object, and the
    // decryption state.
    int64_t TextStart = 0;
    int64_t TextLength = 0;
    bool Compressed = false;
    int32_t ObjectStreamNumber = 0;
    int32_t ObjectStreamIndex = 0;
    bool Decrypted = false;
    // The span was checked against the object's own header and "endobj".
    bool SpanChecked = false;

private:
    // kept: the text outlives the store, so a stream's data is viewed, not copied.
    TPDFObject* Parse(std::string_view text, bool kept = false);
    // Parses under the job's load-depth count; a raised library error or an
    // allocation failure gives a null object and a warning.
    TPDFObject* LoadGuarded(std::string_view text, bool fromOwner);
    void Warn(std::string message) const;

    TPDFIndObjOwner* FOwner;
    int32_t FObjectNumber;
    int32_t FGeneration;
    bool FLoaded = false;
    bool FIsLoading = false;
    TPDFObject* FObject = nullptr;
};

} // namespace pw::pdf
