#include "pdf/document/PDFObjects.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFStructure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pw::pdf {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Below this many pairs a linear search is faster than keeping an index.
constexpr int DictionaryIndexThreshold = 16;

// Line length after which an array's text gets a line break.
constexpr std::size_t ArrayLineLength = 80;

bool NameByteNeedsEscape(unsigned char byte)
{
    if (byte <= 32 || byte >= 127)
        return true;
    switch (byte) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

int32_t AddSaturated(int32_t value, int32_t delta)
{
    const int64_t sum = int64_t(value) + delta;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Deep copy of an object into another store, bounded by the nesting limit.
TPDFObject* CopyInto(TPDFStructure& target, const TPDFObject* object, int depth)
{
    if (depth > PDFNestingLimit)
        throw TPDFNestingError();
    switch (object->Tag()) {
    case TPDFNull::KindTag:
        return target.NewNull();
    case TPDFBoolean::KindTag:
        return target.NewBoolean(static_cast<const TPDFBoolean*>(object)->GetValue());
    case TPDFNumeric::KindTag:
        return target.NewNumeric(static_cast<const TPDFNumeric*>(object)->GetValue());
    case TPDFString::KindTag: {
        auto* s = static_cast<const TPDFString*>(object);
        return target.NewString(s->GetValue(), s->GetMode());
    }
    case TPDFName::KindTag:
        return target.NewName(static_cast<const TPDFName*>(object)->GetValue());
    case TPDFIndRef::KindTag: {
        auto* r = static_cast<const TPDFIndRef*>(object);
        return target.NewIndRef(r->ReferencedNumber(), r->ReferencedGeneration());
    }
    case TPDFArray::KindTag: {
        auto* source = static_cast<const TPDFArray*>(object);
        TPDFArray* copy = target.NewArray();
        copy->Reserve(source->Count());
        for (int i = 0; i < source->Count(); ++i)
            copy->Add(CopyInto(target, source->GetItem(i), depth + 1));
        return copy;
    }
    case TPDFDictionary::KindTag: {
        auto* source = static_cast<const TPDFDictionary*>(object);
        TPDFDictionary* copy = target.NewDictionary();
        for (int i = 0; i < source->Count(); ++i) {
            TPDFName* key = nullptr;
            TPDFObject* value = nullptr;
            source->GetEntry(i, key, value);
            copy->PutEntry(target.NewName(key->GetValue()), CopyInto(target, value, depth + 1));
        }
        return copy;
    }
    case TPDFStream::KindTag: {
        auto* source = static_cast<const TPDFStream*>(object);
        auto* dictionary = static_cast<TPDFDictionary*>(CopyInto(target, source->GetDictionary(), depth + 1));
        return target.NewStreamWithDictionary(dictionary, source->GetRawData());
    }
    default:
        return target.NewNull();
    }
}

void CheckSameStore(const TPDFObject& container, const TPDFObject* object)
{
    if (object && &object->Owner() != &container.Owner())
        throw PDFError("A PDF object cannot hold an object of another store");
}

} // namespace

// --- TPDFObject ---

std::string TPDFObject::WriteText() const
{
    std::string out;
    AppendText(out, 0);
    return out;
}

void TPDFObject::Release()
{
    Owner().FreeObject(this);
}

void TPDFObject::OffsetObjectNumbers(int32_t, int)
{
}

bool TPDFObject::Contains(const TPDFObject*) const
{
    return false;
}

void TPDFObject::SetIndirect(int32_t objectNumber, int32_t generation)
{
    m_Indirect = true;
    m_ObjectNumber = objectNumber;
    m_Generation = generation;
}

// --- scalars ---

void TPDFNull::AppendText(std::string& out, int) const
{
    out += "null";
}

void TPDFBoolean::AppendText(std::string& out, int) const
{
    out += m_Value ? "true" : "false";
}

void TPDFNumeric::AppendText(std::string& out, int) const
{
    out += FormatPDFNumber(Owner().NumberDecimals(), m_Value);
}

int32_t TPDFNumeric::GetInteger() const
{
    // nearbyint rounds halves to even in the default rounding mode.
    return SaturatedToInt32(std::nearbyint(m_Value));
}

int64_t TPDFNumeric::GetInt64() const
{
    return SaturatedToInt64(std::nearbyint(m_Value));
}

void TPDFString::AppendText(std::string& out, int) const
{
    if (m_Mode == ModeHex) {
        out.reserve(out.size() + m_Value.size() * 2 + 2);
        out += '<';
        for (unsigned char c : m_Value) {
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        }
        out += '>';
        return;
    }
    out.reserve(out.size() + m_Value.size() + 2);
    out += '(';
    for (char c : m_Value) {
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '(':
            out += "\\(";
            break;
        case ')':
            out += "\\)";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    out += ')';
}

std::u16string TPDFString::GetText() const
{
    return PDFTextToWide(m_Value);
}

void TPDFName::SetValue(std::string value)
{
    m_Value = std::move(value);
    Owner().NameChanged();
}

void TPDFName::AppendText(std::string& out, int) const
{
    out += '/';
    for (unsigned char c : m_Value) {
        if (NameByteNeedsEscape(c)) {
            out += '#';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

void TPDFIndRef::AppendText(std::string& out, int) const
{
    out += std::to_string(m_RefNumber);
    out += ' ';
    out += std::to_string(m_RefGeneration);
    out += " R";
}

void TPDFIndRef::OffsetObjectNumbers(int32_t delta, int)
{
    m_RefNumber = AddSaturated(m_RefNumber, delta);
}

TPDFObject* TPDFIndRef::Resolve() const
{
    const auto& lookup = Owner().ReferenceLookup;
    if (!lookup)
        return nullptr;
    return lookup(const_cast<TPDFIndRef*>(this), m_RefNumber, m_RefGeneration);
}

// --- TPDFArray ---

void TPDFArray::AppendText(std::string& out, int depth) const
{
    CheckDepth(depth);
    const std::size_t start = out.size();
    out += "[ ";
    std::size_t lineStart = start;
    for (TPDFObject* item : m_Items) {
        item->AppendText(out, depth + 1);
        if (out.back() != '\n')
            out += ' ';
        if (out.size() - lineStart > ArrayLineLength) {
            out += '\n';
            lineStart = out.size();
        }
    }
    out += ']';
}

void TPDFArray::OffsetObjectNumbers(int32_t delta, int depth)
{
    CheckDepth(depth);
    for (TPDFObject* item : m_Items)
        item->OffsetObjectNumbers(delta, depth + 1);
}

bool TPDFArray::Contains(const TPDFObject* object) const
{
    return object && std::find(m_Items.begin(), m_Items.end(), object) != m_Items.end();
}

void TPDFArray::Add(TPDFObject* object)
{
    if (!object)
        return;
    CheckSameStore(*this, object);
    m_Items.push_back(object);
}

void TPDFArray::Insert(int index, TPDFObject* object)
{
    if (!object || index < 0 || index > Count())
        return;
    CheckSameStore(*this, object);
    m_Items.insert(m_Items.begin() + index, object);
}

void TPDFArray::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    TPDFObject* item = m_Items[index];
    m_Items.erase(m_Items.begin() + index);
    Owner().FreeObject(item);
}

void TPDFArray::Remove(const TPDFObject* object, bool byText)
{
    if (!object)
        return;
    if (!byText) {
        auto it = std::find(m_Items.begin(), m_Items.end(), object);
        if (it != m_Items.end())
            Delete(static_cast<int>(it - m_Items.begin()));
        return;
    }
    std::string wanted;
    try {
        wanted = object->WriteText();
    } catch (const TPDFNestingError&) {
        return;
    }
    for (int i = 0; i < Count(); ++i) {
        try {
            if (m_Items[i]->WriteText() == wanted) {
                Delete(i);
                return;
            }
        } catch (const TPDFNestingError&) {
            // Too deep to compare: not the same text.
        }
    }
}

void TPDFArray::SetItem(int index, TPDFObject* object)
{
    if (!object || index < 0 || index >= Count())
        return;
    CheckSameStore(*this, object);
    TPDFObject* old = m_Items[index];
    m_Items[index] = object;
    Owner().FreeObject(old);
}

TPDFObject* TPDFArray::GetItem(int index) const
{
    return index >= 0 && index < Count() ? m_Items[index] : nullptr;
}

bool TPDFArray::IsAllNumeric() const
{
    return std::all_of(m_Items.begin(), m_Items.end(),
                       [](const TPDFObject* item) { return item->Tag() == TPDFNumeric::KindTag; });
}

void TPDFArray::Reserve(int n)
{
    if (n > 0)
        m_Items.reserve(m_Items.size() + static_cast<std::size_t>(n));
}

// --- TPDFDictionary ---

void TPDFDictionary::AppendText(std::string& out, int depth) const
{
    CheckDepth(depth);
    out += "<<\n";
    for (const auto& [key, value] : m_Pairs) {
        key->AppendText(out, depth + 1);
        out += ' ';
        value->AppendText(out, depth + 1);
        if (out.back() != '\n')
            out += '\n';
    }
    out += ">>\n";
}

void TPDFDictionary::OffsetObjectNumbers(int32_t delta, int depth)
{
    CheckDepth(depth);
    for (auto& pair : m_Pairs)
        pair.second->OffsetObjectNumbers(delta, depth + 1);
}

bool TPDFDictionary::Contains(const TPDFObject* object) const
{
    if (!object)
        return false;
    return std::any_of(m_Pairs.begin(), m_Pairs.end(),
                       [object](const auto& pair) { return pair.first == object || pair.second == object; });
}

void TPDFDictionary::RebuildIndex() const
{
    m_Index.clear();
    m_IndexNameEpoch = Owner().NameEpoch();
    for (int i = 0; i < Count(); ++i)
        m_Index.emplace(m_Pairs[i].first->GetValue(), i);
}

int TPDFDictionary::IndexOfKey(std::string_view key) const
{
    if (Count() > DictionaryIndexThreshold) {
        if (m_Index.size() != m_Pairs.size() || m_IndexNameEpoch != Owner().NameEpoch())
            RebuildIndex();
        auto it = m_Index.find(std::string(key));
        return it == m_Index.end() ? -1 : it->second;
    }
    for (int i = 0; i < Count(); ++i) {
        if (m_Pairs[i].first->GetValue() == key)
            return i;
    }
    return -1;
}

void TPDFDictionary::PutEntry(TPDFName* key, TPDFObject* value)
{
    if (!key || !value)
        return;
    CheckSameStore(*this, key);
    CheckSameStore(*this, value);
    const int index = IndexOfKey(key->GetValue());
    if (index >= 0) {
        m_Pairs[index].second = value;
        return;
    }
    m_Pairs.emplace_back(key, value);
    if (!m_Index.empty() || Count() > DictionaryIndexThreshold) {
        if (m_Index.size() + 1 == m_Pairs.size())
            m_Index.emplace(key->GetValue(), Count() - 1);
        else
            DropIndex();
    }
}

void TPDFDictionary::SetValue(std::string_view key, TPDFObject* value)
{
    if (!value || value == this)
        return;
    PutEntry(Owner().KeyName(key), value);
}

TPDFObject* TPDFDictionary::GetValue(std::string_view key, bool resolve) const
{
    const int index = IndexOfKey(key);
    if (index < 0)
        return nullptr;
    TPDFObject* value = m_Pairs[index].second;
    if (resolve && value->Tag() == TPDFIndRef::KindTag)
        return static_cast<TPDFIndRef*>(value)->Resolve();
    return value;
}

int32_t TPDFDictionary::GetInteger(std::string_view key, int32_t defaultValue) const
{
    if (auto* number = PDFCast<TPDFNumeric>(GetValue(key, true)))
        return number->GetInteger();
    return defaultValue;
}

std::string TPDFDictionary::GetTypeName() const
{
    if (auto* name = PDFCast<TPDFName>(GetValue("Type")))
        return name->GetValue();
    return {};
}

bool TPDFDictionary::GetEntry(int index, TPDFName*& key, TPDFObject*& value) const
{
    if (index < 0 || index >= Count()) {
        key = nullptr;
        value = nullptr;
        return false;
    }
    key = m_Pairs[index].first;
    value = m_Pairs[index].second;
    return true;
}

void TPDFDictionary::RemoveEntry(std::string_view key)
{
    const int index = IndexOfKey(key);
    if (index < 0)
        return;
    m_Pairs.erase(m_Pairs.begin() + index);
    DropIndex();
}

void TPDFDictionary::DeleteValue(std::string_view key)
{
    const int index = IndexOfKey(key);
    if (index < 0)
        return;
    TPDFObject* value = m_Pairs[index].second;
    RemoveEntry(key);
    if (value->Tag() == TPDFDictionary::KindTag || value->Tag() == TPDFArray::KindTag)
        value->Release();
}

void TPDFDictionary::Clear()
{
    auto pairs = std::move(m_Pairs);
    m_Pairs.clear();
    DropIndex();
    for (auto& [key, value] : pairs) {
        Owner().FreeObject(key);
        Owner().FreeObject(value);
    }
}

void TPDFDictionary::Assign(const TPDFDictionary& other)
{
    if (&other == this)
        return;
    if (&other.Owner() == &Owner()) {
        m_Pairs = other.m_Pairs;
        DropIndex();
        return;
    }
    TPDFObject* copy = nullptr;
    try {
        copy = CopyInto(Owner(), &other, 0);
    } catch (const TPDFNestingError&) {
        return;
    }
    m_Pairs = static_cast<TPDFDictionary*>(copy)->m_Pairs;
    DropIndex();
}

// --- TPDFStream ---

TPDFStream::TPDFStream(TPDFStructure& owner) : TPDFObject(owner, KindTag), m_Dictionary(owner.NewDictionary())
{
}

TPDFStream::TPDFStream(TPDFStructure& owner, TPDFDictionary* dictionary, std::string rawData)
    : TPDFObject(owner, KindTag), m_Dictionary(dictionary), m_RawData(std::move(rawData))
{
    CheckSameStore(*this, dictionary);
    if (!m_Dictionary)
        m_Dictionary = owner.NewDictionary();
}

void TPDFStream::AppendText(std::string& out, int depth) const
{
    CheckDepth(depth);
    m_Dictionary->AppendText(out, depth + 1);
    out += "stream\n";
    out += m_RawData;
    out += "\nendstream";
}

void TPDFStream::OffsetObjectNumbers(int32_t delta, int depth)
{
    CheckDepth(depth);
    m_Dictionary->OffsetObjectNumbers(delta, depth + 1);
}

bool TPDFStream::Contains(const TPDFObject* object) const
{
    return object && (object == m_Dictionary || m_Dictionary->Contains(object));
}

void TPDFStream::SetDictionary(TPDFDictionary* dictionary)
{
    if (!dictionary || dictionary == m_Dictionary)
        return;
    CheckSameStore(*this, dictionary);
    TPDFDictionary* old = m_Dictionary;
    m_Dictionary = dictionary;
    Owner().FreeObject(old);
}

void TPDFStream::SetRawData(std::string bytes)
{
    m_RawData = std::move(bytes);
    const double length = static_cast<double>(m_RawData.size());
    if (auto* number = PDFCast<TPDFNumeric>(m_Dictionary->GetValue("Length")))
        number->SetValue(length);
    else
        m_Dictionary->SetValue("Length", Owner().NewNumeric(length));
}

} // namespace pw::pdf
