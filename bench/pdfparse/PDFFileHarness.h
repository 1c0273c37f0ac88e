/*
 * Reads a PDF's cross-reference table over a borrowed view of its bytes and makes one indirect
 * object per entry, then hands each object its source text when asked. An uncompressed object
 * spans from its offset to the next known offset (another object's or a cross-reference section's)
 * or the end of the bytes. A compressed object is cut out of its object stream, whose header is
 * parsed once and cached. ReadCrossReference must run before ParseAll, WriteAll or any reference
 * lookup, because until then the object map is empty. The bytes must outlive the harness, which
 * holds only a view of them.
 */
#pragma once

// A stand-in for the PDF document, shared by the parsing benchmark and the
// cross-reference fuzz target.
#include "pdf/document/PDFIndObj.h"
#include "pdf/document/PDFXRef.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pw::pdf::harness {

// Header keeps the stream's own order, so entry k's text ends where entry k + 1 begins.
struct TObjectStream {
    std::string Data;
    std::vector<std::pair<int32_t, int64_t>> Header; // object number, offset after /First
    int64_t First = 0;
};

// Just enough of a document to hand every object its text: each object
// runs from its offset to the next known offset, or comes out of its
// object stream. Stands in for the document in the benchmark and the
// cross-reference fuzz target.
class TPDFFileHarness : public TPDFIndObjOwner {
public:
    // The job's limits and warnings come from context, which must outlive the harness.
    TPDFFileHarness(TPDFContext& context, std::string_view bytes) : m_Bytes(bytes), m_Store(context), m_Table(m_Store)
    {
        // References resolve by object number alone, ignoring generation, and an unknown number
        // gives nullptr.
        m_Store.ReferenceLookup = [this](TPDFIndRef*, int32_t number, int32_t) -> TPDFObject* {
            auto it = m_Objects.find(number);
            return it == m_Objects.end() ? nullptr : it->second->GetObject();
        };
    }

    bool ReadCrossReference()
    {
        // Objects are built from whatever entries were read, even when Read reports failure; that
        // result is only passed back to the caller.
        const bool ok = m_Table.Read(m_Bytes);
        // The boundaries are every section offset plus every uncompressed object offset, sorted.
        // For example, objects at 100 and 250 with a section at 900 give the object at 100 a span
        // of 150 bytes.
        std::vector<int64_t> ends(m_Table.SectionOffsets());
        for (const TPDFXRefEntry& entry : m_Table.Entries())
            if (!entry.Compressed)
                ends.push_back(entry.Offset);
        std::sort(ends.begin(), ends.end());
        const int64_t size = static_cast<int64_t>(m_Bytes.size());
        for (const TPDFXRefEntry& entry : m_Table.Entries()) {
            // Entries with a negative generation get no object.
            if (entry.Generation < 0)
                continue;
            auto object = std::make_unique<TPDFIndObj>(*this, entry.ObjectNumber, entry.Generation);
            object->Compressed = entry.Compressed;
            object->ObjectStreamNumber = entry.ObjectStreamNumber;
            object->ObjectStreamIndex = entry.ObjectStreamIndex;
            // An offset of 0, or one at or past the end, gets no span, and GetObjectText then
            // returns empty text for that object.
            if (!entry.Compressed && entry.Offset > 0 && entry.Offset < size) {
                // upper_bound finds the first boundary strictly after the offset, so the object's
                // own offset in ends is skipped. The end is then clamped to the byte count.
                auto next = std::upper_bound(ends.begin(), ends.end(), entry.Offset);
                object->TextStart = entry.Offset;
                object->TextLength = (next == ends.end() ? size : std::min(*next, size)) - entry.Offset;
            }
            // When an object number appears twice, the later entry replaces the earlier one.
            m_Objects[entry.ObjectNumber] = std::move(object);
        }
        return ok;
    }

    // Parses every object; returns how many were not null.
    std::size_t ParseAll()
    {
        std::size_t parsed = 0;
        for (auto& [number, object] : m_Objects) {
            TPDFObject* loaded = object->GetObject();
            // Objects that load as nothing or as a PDF null are left out of the count.
            if (loaded && loaded->Tag() != TPDFNull::KindTag)
                ++parsed;
        }
        return parsed;
    }

    // Writes every object and the trailer back as text.
    void WriteAll()
    {
        for (auto& [number, object] : m_Objects)
            if (TPDFObject* loaded = object->GetObject())
                (void)loaded->WriteText();
        if (m_Table.Trailer())
            (void)m_Table.Trailer()->WriteText();
    }

    std::size_t Sections() const { return m_Table.SectionOffsets().size(); }
    std::size_t Entries() const { return m_Table.Entries().size(); }
    std::size_t Warnings() const { return m_Store.Context().WarningCount(); }

    TPDFStructure& ObjectStore() override { return m_Store; }

    std::string_view GetObjectText(const TPDFIndObj& object, std::string& storage) override
    {
        if (!object.Compressed) {
            if (object.TextStart <= 0)
                return {};
            return m_Bytes.substr(static_cast<std::size_t>(object.TextStart),
                                  static_cast<std::size_t>(object.TextLength));
        }
        const TObjectStream* stream = ObjectStream(object.ObjectStreamNumber);
        const int32_t index = object.ObjectStreamIndex;
        // Text is returned only when the index falls inside the stream's header and the header
        // names this same object number. Otherwise the result is empty.
        if (!stream || index < 0 || static_cast<std::size_t>(index) >= stream->Header.size() ||
            stream->Header[index].first != object.ObjectNumber())
            return {};
        // The span runs from First plus this entry's offset to First plus the next entry's offset,
        // or to the end of the data for the last entry. For example, with First 40 and offsets 0
        // and 25, entry 0 spans bytes 40 to 65.
        const int64_t start = stream->First + stream->Header[index].second;
        const int64_t end = static_cast<std::size_t>(index) + 1 < stream->Header.size()
                                ? stream->First + stream->Header[index + 1].second
                                : static_cast<int64_t>(stream->Data.size());
        if (start < 0 || start > end || end > static_cast<int64_t>(stream->Data.size()))
            return {};
        // The "N G obj" header is added so that a stream member parses like a top-level object.
        // storage holds the text, so the returned view stays valid only as long as storage does.
        storage = std::to_string(object.ObjectNumber()) + " " + std::to_string(object.Generation()) + " obj\r";
        storage.append(stream->Data, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        return storage;
    }

private:
    const TObjectStream* ObjectStream(int32_t number)
    {
        if (auto it = m_Streams.find(number); it != m_Streams.end())
            return it->second.get();
        // The cache slot is created before any lookup. If the lookup fails, the slot stays null,
        // and later calls return nullptr from the cache without trying again.
        std::unique_ptr<TObjectStream>& parsed = m_Streams[number];
        auto holder = m_Objects.find(number);
        if (holder == m_Objects.end())
            return nullptr;
        auto* stream = PDFCast<TPDFStream>(holder->second->GetObject());
        if (!stream)
            return nullptr;
        auto result = std::make_unique<TObjectStream>();
        const TPDFDictionary* dictionary = stream->GetDictionary();
        auto* first = PDFCast<TPDFNumeric>(dictionary->GetValue("First"));
        auto* count = PDFCast<TPDFNumeric>(dictionary->GetValue("N"));
        result->First = first ? first->GetInt64() : 0;
        const int64_t n = count ? count->GetInt64() : 0;
        result->Data = stream->GetDecodedData();
        // The header is the first First bytes of the decoded data, clamped to the data's length.
        const std::size_t headerBytes =
            static_cast<std::size_t>(std::clamp<int64_t>(result->First, 0, static_cast<int64_t>(result->Data.size())));
        // Brackets are added so the header's numbers parse as one array.
        auto* header = PDFCast<TPDFArray>(m_Store.ParseObject("[ " + result->Data.substr(0, headerBytes) + " ]"));
        // The header is filled only when /N is positive and the array holds at least 2 × N items.
        // Otherwise it stays empty, and every member of the stream comes back as empty text.
        if (header && n > 0 && header->Count() >= 2 * n) {
            for (int64_t i = 0; i < n; ++i) {
                auto* objectNumber = PDFCast<TPDFNumeric>(header->GetItem(static_cast<int>(2 * i)));
                auto* offset = PDFCast<TPDFNumeric>(header->GetItem(static_cast<int>(2 * i + 1)));
                // A non-numeric object number becomes -1, and a non-numeric offset becomes 0.
                result->Header.emplace_back(objectNumber ? objectNumber->GetInteger() : -1,
                                            offset ? offset->GetInt64() : 0);
            }
        }
        parsed = std::move(result);
        return parsed.get();
    }

    std::string_view m_Bytes;
    TPDFStructure m_Store;
    TPDFXRefTable m_Table;
    std::map<int32_t, std::unique_ptr<TPDFIndObj>> m_Objects;
    std::unordered_map<int32_t, std::unique_ptr<TObjectStream>> m_Streams;
};

} // namespace pw::pdf::harness
