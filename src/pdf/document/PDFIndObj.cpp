#include "pdf/document/PDFIndObj.h"

#include "pdf/document/LeafPDFExtra.h"
#include "pdf/document/PDFParser.h"

#include <algorithm>
#include <exception>

namespace pw::pdf {

namespace {

thread_local int t_LoadDepth = 0;

class TLoadScope {
public:
    TLoadScope(bool& loading) : m_Loading(loading)
    {
        m_Loading = true;
        ++t_LoadDepth;
    }
    ~TLoadScope()
    {
        m_Loading = false;
        --t_LoadDepth;
    }
    TLoadScope(const TLoadScope&) = delete;
    TLoadScope& operator=(const TLoadScope&) = delete;

private:
    bool& m_Loading;
};

bool IsDigitOrDot(char c)
{
    return IsDecimalDigit(c) || c == '.';
}

// Drops what stands before the next digit or "." (keeping at least one
// character) and reads the digits and dots that follow.
int32_t ReadHeaderNumber(std::string_view& text)
{
    while (text.size() > 1 && !IsDigitOrDot(text.front()))
        text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && IsDigitOrDot(text[end]))
        ++end;
    const int32_t value = TextToIntDef(text.substr(0, end), 0);
    text.remove_prefix(end);
    return value;
}

void SkipWhiteSpace(std::string_view& text)
{
    while (!text.empty() && IsPDFWhiteSpace(text.front()))
        text.remove_prefix(1);
}

} // namespace

TPDFObject* TPDFIndObj::GetObject()
{
    if (m_Loaded)
        return m_Object;
    if (m_Loading || t_LoadDepth >= PDFLoadDepthLimit)
        return nullptr;
    TLoadScope scope(m_Loading);
    try {
        std::string storage;
        const std::string_view text = m_Owner->GetObjectText(*this, storage);
        m_Object = Parse(text);
    } catch (const std::exception&) {
        m_Object = m_Owner->ObjectStore().NewNull();
    }
    m_Loaded = true;
    return m_Object;
}

TPDFObject* TPDFIndObj::Load(std::string_view text)
{
    if (m_Loading || t_LoadDepth >= PDFLoadDepthLimit)
        return nullptr;
    TLoadScope scope(m_Loading);
    try {
        m_Object = Parse(text);
    } catch (const std::exception&) {
        m_Object = m_Owner->ObjectStore().NewNull();
    }
    m_Loaded = true;
    return m_Object;
}

void TPDFIndObj::SetObject(TPDFObject* object)
{
    m_Object = object;
    m_Loaded = true;
}

TPDFObject* TPDFIndObj::Parse(std::string_view text)
{
    TPDFStructure& store = m_Owner->ObjectStore();
    if (text.empty())
        return store.NewNull();

    const int32_t objectNumber = ReadHeaderNumber(text);
    const int32_t generation = ReadHeaderNumber(text);
    if (objectNumber != m_ObjectNumber || generation != m_Generation)
        return store.NewNull();

    SkipWhiteSpace(text);
    if (text.starts_with("obj<<") || text.starts_with("obj[") || text.starts_with("obj/")) {
        text.remove_prefix(3);
    } else {
        std::size_t end = 0;
        while (end < text.size() && !IsPDFWhiteSpace(text[end]))
            ++end;
        if (text.substr(0, end) != "obj")
            return store.NewNull();
        text.remove_prefix(end);
    }
    SkipWhiteSpace(text);

    std::size_t consumed = 0;
    TPDFObject* object = store.ParseObjectAndLength(text, consumed);
    if (auto* dictionary = PDFCast<TPDFDictionary>(object)) {
        std::size_t dataStart = 0;
        std::size_t dataLength = 0;
        if (FindStreamData(text, *dictionary, consumed, dataStart, dataLength)) {
            TPDFStream* stream = store.NewStreamWithDictionary(dictionary, {});
            // /Length becomes the count of bytes actually taken.
            stream->SetRawData(std::string(text.substr(dataStart, dataLength)));
            object = stream;
        }
    }
    object->SetIndirect(objectNumber, generation);
    return object;
}

bool TPDFIndObj::FindStreamData(std::string_view text, const TPDFDictionary& dictionary, std::size_t dictionaryLength,
                                std::size_t& dataStart, std::size_t& dataLength) const
{
    dataStart = 0;
    dataLength = 0;
    if (dictionaryLength > text.size() || text.size() - dictionaryLength < 14)
        return false;
    const std::size_t keyword = text.find("stream", dictionaryLength);
    if (keyword == std::string_view::npos)
        return false;
    std::size_t start = keyword + 6;
    if (!SkipStreamLineEnd(text, start))
        return false;

    auto* length = PDFCast<TPDFNumeric>(dictionary.GetValue("Length", true));
    if (!length)
        return false;
    // A negative or oversized /Length is held to the data that is there.
    const int64_t declared = std::clamp<int64_t>(length->GetInt64(), 0, static_cast<int64_t>(text.size() - start));
    std::size_t rest = start + static_cast<std::size_t>(declared);
    while (rest < text.size() && IsPDFInlineSpace(text[rest]))
        ++rest;
    if (rest < text.size() && text[rest] == '\r')
        ++rest;
    if (rest < text.size() && text[rest] == '\n')
        ++rest;
    const std::size_t end = text.find("endstream", rest);
    if (end == std::string_view::npos)
        return false;
    dataStart = start;
    dataLength = static_cast<std::size_t>(declared) + (end - rest);
    return true;
}

} // namespace pw::pdf
