#pragma once

// Reading the cross-reference sections of a PDF file: classic tables and
// cross-reference streams, followed through /XRefStm and /Prev, reported to
// an owner; and the entry table that a document keeps from those reports.

#include "pdf/document/LeafPDFExtra.h"
#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pw::pdf {

// Highest object number that the reader reports; entries above it are skipped.
inline constexpr int64_t PDFMaxObjectNumber = 8388607;

// Receives what the reader finds; every report is optional.
class TPDFXRefOwner {
public:
    virtual ~TPDFXRefOwner() = default;
    // type: 'n' in use (field2 offset, field3 generation), 'f' free (next free
    // object, generation), 'c' in an object stream (its number, index), ' '
    // an unknown cross-reference-stream type (zeros).
    virtual void AddXRefEntry(int32_t objectNumber, int64_t field2, char type, int64_t field3);
    // A trailer dictionary as PDF text, newest first.
    virtual void SetTrailer(std::string_view trailerText);
    // A section offset before it is read; its negation when reading failed.
    virtual void NoteXRefSection(int64_t offset);
};

class TPDFXRefReader {
public:
    // bytes: the whole file, which must outlive the reader, as must the job.
    TPDFXRefReader(TPDFContext& context, std::string_view bytes, TPDFXRefOwner* owner = nullptr);

    // The offset named after the last "startxref"; 0 when there is none.
    int64_t FindStartXRef() const;
    // Reads the section at or near offset and the older sections it leads
    // to; false when the section or one on its /Prev chain fails.
    bool ReadSection(int64_t offset);
    // At most count bytes from offset, cut at the end of the file.
    std::string_view ReadBytes(int64_t offset, int64_t count) const;

    // A trailer carried /XRefStm.
    bool IsHybrid() const { return FHybrid; }
    // Bytes examined and decoded so far, which the job's work limit bounds.
    int64_t WorkDone() const { return FWorkLimit - FBudget; }
    int64_t WorkLimit() const { return FWorkLimit; }

private:
    struct TOutcome {
        bool Ok = false;
        std::optional<int64_t> Prev;
        std::optional<int64_t> XRefStm;
    };

    TOutcome ReadOneSection(int64_t offset);
    TOutcome ReadXRefTable(int64_t position);
    TOutcome ReadXRefStream(int64_t position);
    void Report(int64_t objectNumber, int64_t field2, char type, int64_t field3);
    // Charges work against the budget; false once it is spent.
    bool Spend(int64_t amount);

    TPDFContext& FContext;
    int64_t FWorkLimit;
    std::string_view FBytes;
    TPDFXRefOwner* FOwner;
    bool FHybrid = false;
    std::unordered_set<int64_t> FVisited;
    // Where the sections' keywords were found: nearby offsets lead to the same one.
    std::unordered_set<int64_t> FVisitedBodies;
    // Bytes that the sections may examine and decode in all: overlapping or
    // compressed sections of a crafted file must not make the reading
    // quadratic or huge.
    int64_t FBudget;
};

// One object's entry as the document keeps it.
struct TPDFXRefEntry {
    int32_t ObjectNumber = 0;
    int32_t Generation = 0;
    int64_t Offset = 0;
    bool InUse = false;
    int32_t ObjectStreamNumber = 0;
    int32_t ObjectStreamIndex = 0;
    bool Compressed = false;
};

// The entry table, trailer and section offsets that a document keeps while
// it opens a file: the newest entry of each object wins, only in-use and
// compressed entries are stored, and only the newest trailer is kept.
class TPDFXRefTable : public TPDFXRefOwner {
public:
    explicit TPDFXRefTable(TPDFStructure& store) : FStore(store) {}

    // Reads every section of the file from its last "startxref", then
    // renumbers a table numbered from 1. False when reading failed. The
    // store's job gives the limits and takes the warnings.
    bool Read(std::string_view bytes);
    void Clear();

    void AddXRefEntry(int32_t objectNumber, int64_t field2, char type, int64_t field3) override;
    void SetTrailer(std::string_view trailerText) override;
    void NoteXRefSection(int64_t offset) override;

    const std::vector<TPDFXRefEntry>& Entries() const { return FEntries; }
    int32_t HighestObjectNumber() const { return FHighest; }
    const std::vector<int64_t>& SectionOffsets() const { return FSections; }
    // The newest trailer, in the store; none until one was reported.
    TPDFDictionary* Trailer() const { return FTrailer; }
    bool IsHybrid() const { return FHybrid; }

private:
    void RepairNumberedFromOne(std::string_view bytes);

    TPDFStructure& FStore;
    std::vector<TPDFXRefEntry> FEntries;
    TLPLSortedUniqueIntegerList FStored;
    int32_t FHighest = 0;
    std::vector<int64_t> FSections;
    TPDFDictionary* FTrailer = nullptr;
    bool FHybrid = false;
};

} // namespace pw::pdf
