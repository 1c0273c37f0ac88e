// Reads the cross-reference sections of an arbitrary file, then loads every
// uncompressed object the entries name, from its offset to the next known
// offset, resolving references (and indirect stream lengths) on demand.
#include "pdf/document/PDFIndObj.h"
#include "pdf/document/PDFXRef.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

using namespace pw::pdf;

namespace {

// Owns the file bytes and the objects built from the cross-reference entries, and hands each
// object its own slice of the bytes when it is parsed.
class TFile : public TPDFIndObjOwner {
public:
    explicit TFile(std::string_view bytes) : m_Bytes(bytes), m_Table(m_Store)
    {
        // References resolve by object number alone, ignoring generation, and unknown numbers give
        // null; parsing one object can therefore load another on demand, such as an indirect
        // stream length.
        m_Store.ReferenceLookup = [this](TPDFIndRef*, int32_t number, int32_t) -> TPDFObject* {
            auto it = m_Objects.find(number);
            return it == m_Objects.end() ? nullptr : it->second->GetObject();
        };
    }

    void Run()
    {
        m_Table.Read(m_Bytes);
        // Section offsets join the object offsets as boundaries, so an object's text also stops
        // before a following xref section.
        std::vector<int64_t> ends(m_Table.SectionOffsets());
        for (const TPDFXRefEntry& entry : m_Table.Entries())
            if (!entry.Compressed)
                ends.push_back(entry.Offset);
        std::sort(ends.begin(), ends.end());
        const int64_t size = static_cast<int64_t>(m_Bytes.size());
        for (const TPDFXRefEntry& entry : m_Table.Entries()) {
            // Compressed entries have no byte offset of their own, and offsets outside the file or
            // negative generations are skipped.
            if (entry.Compressed || entry.Offset <= 0 || entry.Offset >= size || entry.Generation < 0)
                continue;
            // upper_bound picks the first boundary strictly after this offset, so duplicate
            // offsets never give zero length; with objects at 10 and 50 and a section at 90, each
            // spans 40 bytes, and the last object runs to the file's end.
            auto next = std::upper_bound(ends.begin(), ends.end(), entry.Offset);
            auto object = std::make_unique<TPDFIndObj>(*this, entry.ObjectNumber, entry.Generation);
            object->TextStart = entry.Offset;
            object->TextLength = (next == ends.end() ? size : std::min(*next, size)) - entry.Offset;
            // A later entry with the same number replaces the earlier object.
            m_Objects[entry.ObjectNumber] = std::move(object);
        }
        // Objects load in number order, and writing each one back as text walks its whole parsed
        // tree.
        for (auto& [number, object] : m_Objects)
            if (TPDFObject* loaded = object->GetObject())
                (void)loaded->WriteText();
        if (m_Table.Trailer())
            (void)m_Table.Trailer()->WriteText();
    }

    TPDFStructure& ObjectStore() override { return m_Store; }
    std::string_view GetObjectText(const TPDFIndObj& object, std::string&) override
    {
        return m_Bytes.substr(static_cast<std::size_t>(object.TextStart), static_cast<std::size_t>(object.TextLength));
    }

private:
    std::string_view m_Bytes;
    TPDFStructure m_Store;
    TPDFXRefTable m_Table;
    std::map<int32_t, std::unique_ptr<TPDFIndObj>> m_Objects;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFile file(std::string_view(reinterpret_cast<const char*>(data), size));
    file.Run();
    return 0;
}
