/*
 * Implements the PDF object model: scalars, names, references, arrays, dictionaries and streams,
 * created and freed by their TPDFStructure store. A container accepts only objects of its own
 * store (CheckSameStore throws otherwise), and an item that is deleted or replaced goes back to
 * the store through FreeObject. Text output runs through AppendText, and the recursive methods
 * pass a depth that CheckDepth bounds. CopyInto copies across stores under the same nesting limit.
 * Dictionaries search small pair lists linearly and keep a key index for larger ones, rebuilding
 * it when its size or the store's name epoch no longer matches.
 */
#include "pdf/document/PDFObjects.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFStructure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pw::pdf {

namespace {

// Upper-case digits, used both for hexadecimal strings and for "#" escapes in names.
constexpr char HexDigits[] = "0123456789ABCDEF";

// Below this many pairs a linear search is faster than keeping an index.
constexpr int DictionaryIndexThreshold = 16;

// Line length after which an array's text gets a line break.
constexpr std::size_t ArrayLineLength = 80;

bool NameByteNeedsEscape(unsigned char byte)
{
    // Bytes up to 32 (controls and blank), 127 and above, "#" itself and the delimiters are
    // escaped. For example, a blank is written as #20.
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
    // The sum is taken in 64 bits so it cannot overflow before it is clamped. For example, the
    // int32 maximum plus 1 stays at the maximum.
    const int64_t sum = int64_t(value) + delta;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Deep copy of an object into another store, bounded by the nesting limit.
TPDFObject* CopyInto(TPDFStructure& target, const TPDFObject* object, int depth)
{
    // Every level of nesting adds one to depth, and passing the limit throws instead of recursing
    // further.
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
    // A reference is copied by number and generation without being resolved.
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
            // Keys are recreated as names of the target store; values are copied one level deeper.
            copy->PutEntry(target.NewName(key->GetValue()), CopyInto(target, value, depth + 1));
        }
        return copy;
    }
    case TPDFStream::KindTag: {
        auto* source = static_cast<const TPDFStream*>(object);
        auto* dictionary = static_cast<TPDFDictionary*>(CopyInto(target, source->GetDictionary(), depth + 1));
        // The stream dictionary is copied one level deeper, and the raw bytes are copied as a new
        // string.
        return target.NewStreamWithDictionary(dictionary, std::string(source->GetRawData()));
    }
    // Any other tag is copied as a null.
    default:
        return target.NewNull();
    }
}

void CheckSameStore(const TPDFObject& container, const TPDFObject* object)
{
    // A null object passes. Stores are compared by address.
    if (object && &object->Owner() != &container.Owner())
        throw PDFError("A PDF object cannot hold an object of another store");
}

} // namespace

// --- TPDFObject ---

std::string TPDFObject::WriteText() const
{
    std::string out;
    // Starts at depth 0. A too-deeply nested object makes CheckDepth throw, which Remove catches.
    AppendText(out, 0);
    return out;
}

void TPDFObject::Release()
{
    // Hands the object back to its store.
    Owner().FreeObject(this);
}

// Objects that hold no references keep this no-op; the reference and container classes override
// it.
void TPDFObject::OffsetObjectNumbers(int32_t, int)
{
}

bool TPDFObject::Contains(const TPDFObject*) const
{
    return false;
}

void TPDFObject::SetIndirect(int32_t objectNumber, int32_t generation)
{
    // Marks the object as indirect and records its number and generation.
    FIndirect = true;
    FObjectNumber = objectNumber;
    FGeneration = generation;
}

// --- scalars ---

void TPDFNull::AppendText(std::string& out, int) const
{
    out += "null";
}

void TPDFBoolean::AppendText(std::string& out, int) const
{
    out += FValue ? "true" : "false";
}

void TPDFNumeric::AppendText(std::string& out, int) const
{
    // Uses the store's number of decimals.
    out += FormatPDFNumber(Owner().NumberDecimals(), FValue);
}

// For example, 2.5 gives 2 and 3.5 gives 4.
int32_t TPDFNumeric::GetInteger() const
{
    // nearbyint rounds halves to even in the default rounding mode.
    return SaturatedToInt32(std::nearbyint(FValue));
}

int64_t TPDFNumeric::GetInt64() const
{
    return SaturatedToInt64(std::nearbyint(FValue));
}

void TPDFString::AppendText(std::string& out, int) const
{
    // In hex mode each byte becomes two digits, so a byte of 31 is written as 1F.
    if (FMode == ModeHex) {
        out.reserve(out.size() + FValue.size() * 2 + 2);
        out += '<';
        for (unsigned char c : FValue) {
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        }
        out += '>';
        return;
    }
    // In literal mode the control characters, parentheses and backslash are escaped; every other
    // byte, including non-ASCII, is written as it is.
    out.reserve(out.size() + FValue.size() + 2);
    out += '(';
    for (char c : FValue) {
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
    return PDFTextToWide(FValue);
}

void TPDFName::SetValue(std::string value)
{
    FValue = std::move(value);
    // Dictionary indexes are keyed by name text and rebuilt only when the store's name epoch
    // moves, so the store is notified of the change.
    Owner().NameChanged();
}

void TPDFName::AppendText(std::string& out, int) const
{
    out += '/';
    // Each escaped byte becomes "#" and two hex digits, so a name always round-trips through the
    // lexer's escapes.
    for (unsigned char c : FValue) {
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
    // Written as "number generation R", for example "12 0 R".
    out += std::to_string(FRefNumber);
    out += ' ';
    out += std::to_string(FRefGeneration);
    out += " R";
}

void TPDFIndRef::OffsetObjectNumbers(int32_t delta, int)
{
    // Only the referenced number moves; the generation stays as it is.
    FRefNumber = AddSaturated(FRefNumber, delta);
}

TPDFObject* TPDFIndRef::Resolve() const
{
    // When the store has no lookup installed, every reference resolves to none.
    const auto& lookup = Owner().ReferenceLookup;
    if (!lookup)
        return nullptr;
    return lookup(const_cast<TPDFIndRef*>(this), FRefNumber, FRefGeneration);
}

// --- TPDFArray ---

void TPDFArray::AppendText(std::string& out, int depth) const
{
    // The array opens with "[ ". Each item is followed by a blank unless it already ended with a
    // line feed, as dictionaries do.
    CheckDepth(depth);
    const std::size_t start = out.size();
    out += "[ ";
    std::size_t lineStart = start;
    for (TPDFObject* item : FItems) {
        item->AppendText(out, depth + 1);
        if (out.back() != '\n')
            out += ' ';
        // A line feed is added once the current line exceeds 80 characters. The first line is
        // measured from the array's own "[", so text before it is not counted.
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
    for (TPDFObject* item : FItems)
        item->OffsetObjectNumbers(delta, depth + 1);
}

bool TPDFArray::Contains(const TPDFObject* object) const
{
    // Matches by identity, not by value.
    return object && std::find(FItems.begin(), FItems.end(), object) != FItems.end();
}

void TPDFArray::Add(TPDFObject* object)
{
    // A null object is ignored; an object of another store throws.
    if (!object)
        return;
    CheckSameStore(*this, object);
    FItems.push_back(object);
}

void TPDFArray::Insert(int index, TPDFObject* object)
{
    // An index equal to Count appends; indexes outside 0..Count are ignored.
    if (!object || index < 0 || index > Count())
        return;
    CheckSameStore(*this, object);
    FItems.insert(FItems.begin() + index, object);
}

void TPDFArray::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    TPDFObject* item = FItems[index];
    FItems.erase(FItems.begin() + index);
    // The item is removed from the array before the store frees it.
    Owner().FreeObject(item);
}

void TPDFArray::Remove(const TPDFObject* object, bool byText)
{
    if (!object)
        return;
    // By identity, only the first occurrence is deleted.
    if (!byText) {
        auto it = std::find(FItems.begin(), FItems.end(), object);
        if (it != FItems.end())
            Delete(static_cast<int>(it - FItems.begin()));
        return;
    }
    // By text, the first item whose written text equals the object's is deleted. An object too
    // deep to write removes nothing.
    std::string wanted;
    try {
        wanted = object->WriteText();
    } catch (const TPDFNestingError&) {
        return;
    }
    for (int i = 0; i < Count(); ++i) {
        try {
            if (FItems[i]->WriteText() == wanted) {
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
    // The new item is stored before the old one is freed.
    TPDFObject* old = FItems[index];
    FItems[index] = object;
    Owner().FreeObject(old);
}

TPDFObject* TPDFArray::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FItems[index] : nullptr;
}

bool TPDFArray::IsAllNumeric() const
{
    // An empty array counts as all numeric.
    return std::all_of(FItems.begin(), FItems.end(),
                       [](const TPDFObject* item) { return item->Tag() == TPDFNumeric::KindTag; });
}

void TPDFArray::Reserve(int n)
{
    // A zero or negative count reserves nothing.
    if (n > 0)
        FItems.reserve(FItems.size() + static_cast<std::size_t>(n));
}

// --- TPDFDictionary ---

void TPDFDictionary::AppendText(std::string& out, int depth) const
{
    // Each pair goes on its own line between "<<" and ">>", both followed by a line feed.
    CheckDepth(depth);
    out += "<<\n";
    for (const auto& [key, value] : FPairs) {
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
    for (auto& pair : FPairs)
        pair.second->OffsetObjectNumbers(delta, depth + 1);
}

bool TPDFDictionary::Contains(const TPDFObject* object) const
{
    if (!object)
        return false;
    return std::any_of(FPairs.begin(), FPairs.end(),
                       [object](const auto& pair) { return pair.first == object || pair.second == object; });
}

void TPDFDictionary::RebuildIndex() const
{
    // Records the name epoch the index is built at, so later renames are detected.
    FIndex.clear();
    FIndexNameEpoch = Owner().NameEpoch();
    // emplace keeps the first index of a repeated key, matching what the linear search finds.
    for (int i = 0; i < Count(); ++i)
        FIndex.emplace(FPairs[i].first->GetValue(), i);
}

int TPDFDictionary::IndexOfKey(std::string_view key) const
{
    if (Count() > DictionaryIndexThreshold) {
        // The index is rebuilt when pairs were added without it or removed, or when a name changed
        // since it was built.
        if (FIndex.size() != FPairs.size() || FIndexNameEpoch != Owner().NameEpoch())
            RebuildIndex();
        auto it = FIndex.find(std::string(key));
        return it == FIndex.end() ? -1 : it->second;
    }
    // Dictionaries of 16 pairs or fewer are searched linearly.
    for (int i = 0; i < Count(); ++i) {
        if (FPairs[i].first->GetValue() == key)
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
    // An existing key keeps its name object and only takes the new value.
    const int index = IndexOfKey(key->GetValue());
    if (index >= 0) {
        FPairs[index].second = value;
        return;
    }
    FPairs.emplace_back(key, value);
    // Past 16 pairs, or once an index exists, an append extends an index that was complete before
    // the push. Otherwise the index is dropped and rebuilt on the next lookup. For example, adding
    // the 17th pair to an unindexed dictionary drops it.
    if (!FIndex.empty() || Count() > DictionaryIndexThreshold) {
        if (FIndex.size() + 1 == FPairs.size())
            FIndex.emplace(key->GetValue(), Count() - 1);
        else
            DropIndex();
    }
}

void TPDFDictionary::SetValue(std::string_view key, TPDFObject* value)
{
    // A null value, or the dictionary itself, is ignored. The key name comes from the store's
    // KeyName.
    if (!value || value == this)
        return;
    PutEntry(Owner().KeyName(key), value);
}

TPDFObject* TPDFDictionary::GetValue(std::string_view key, bool resolve) const
{
    const int index = IndexOfKey(key);
    if (index < 0)
        return nullptr;
    TPDFObject* value = FPairs[index].second;
    // Resolves one level: a reference is followed once, and the result is not checked for being a
    // reference again.
    if (resolve && value->Tag() == TPDFIndRef::KindTag)
        return static_cast<TPDFIndRef*>(value)->Resolve();
    return value;
}

int32_t TPDFDictionary::GetInteger(std::string_view key, int32_t defaultValue) const
{
    // A missing key or a non-number gives defaultValue; a reference to a number is followed.
    if (auto* number = PDFCast<TPDFNumeric>(GetValue(key, true)))
        return number->GetInteger();
    return defaultValue;
}

std::string TPDFDictionary::GetTypeName() const
{
    // /Type is read without resolving a reference, and anything other than a name gives an empty
    // string.
    if (auto* name = PDFCast<TPDFName>(GetValue("Type")))
        return name->GetValue();
    return {};
}

bool TPDFDictionary::GetEntry(int index, TPDFName*& key, TPDFObject*& value) const
{
    // Out of range, both outputs are set to none.
    if (index < 0 || index >= Count()) {
        key = nullptr;
        value = nullptr;
        return false;
    }
    key = FPairs[index].first;
    value = FPairs[index].second;
    return true;
}

void TPDFDictionary::RemoveEntry(std::string_view key)
{
    const int index = IndexOfKey(key);
    if (index < 0)
        return;
    // The entry is removed without freeing its key or value. The index is dropped because later
    // positions shift.
    FPairs.erase(FPairs.begin() + index);
    DropIndex();
}

void TPDFDictionary::DeleteValue(std::string_view key)
{
    const int index = IndexOfKey(key);
    if (index < 0)
        return;
    // The value is read before RemoveEntry erases the pair. Only dictionaries and arrays are
    // released.
    TPDFObject* value = FPairs[index].second;
    RemoveEntry(key);
    if (value->Tag() == TPDFDictionary::KindTag || value->Tag() == TPDFArray::KindTag)
        value->Release();
}

void TPDFDictionary::Clear()
{
    // The pairs are moved out first, so the dictionary is already empty while its objects are
    // freed.
    auto pairs = std::move(FPairs);
    FPairs.clear();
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
    // Within one store the pairs are shared, not copied. Across stores the other dictionary is
    // deep-copied and its pairs are taken from the copy. A copy that is too deep leaves this
    // dictionary unchanged.
    if (&other.Owner() == &Owner()) {
        FPairs = other.FPairs;
        DropIndex();
        return;
    }
    TPDFObject* copy = nullptr;
    try {
        copy = CopyInto(Owner(), &other, 0);
    } catch (const TPDFNestingError&) {
        return;
    }
    FPairs = static_cast<TPDFDictionary*>(copy)->FPairs;
    DropIndex();
}

// --- TPDFStream ---

TPDFStream::TPDFStream(TPDFStructure& owner) : TPDFObject(owner, KindTag), FDictionary(owner.NewDictionary())
{
}

TPDFStream::TPDFStream(TPDFStructure& owner, TPDFDictionary* dictionary, std::string rawData)
    : TPDFObject(owner, KindTag), FDictionary(dictionary), FRawData(std::move(rawData))
{
    CheckSameStore(*this, dictionary);
    // A null dictionary passes the store check and is replaced by a new empty one.
    if (!FDictionary)
        FDictionary = owner.NewDictionary();
}

void TPDFStream::AppendText(std::string& out, int depth) const
{
    // Written as the dictionary, "stream", a line feed, the raw bytes, then a line feed and
    // "endstream".
    AppendHead(out, depth);
    out += GetRawData();
    out += "\nendstream";
}

void TPDFStream::AppendHead(std::string& out, int depth) const
{
    CheckDepth(depth);
    FDictionary->AppendText(out, depth + 1);
    out += "stream\n";
}

void TPDFStream::OffsetObjectNumbers(int32_t delta, int depth)
{
    CheckDepth(depth);
    FDictionary->OffsetObjectNumbers(delta, depth + 1);
}

bool TPDFStream::Contains(const TPDFObject* object) const
{
    return object && (object == FDictionary || FDictionary->Contains(object));
}

void TPDFStream::SetDictionary(TPDFDictionary* dictionary)
{
    // A null or unchanged dictionary is ignored. The old one is freed only after the new one is in
    // place.
    if (!dictionary || dictionary == FDictionary)
        return;
    CheckSameStore(*this, dictionary);
    TPDFDictionary* old = FDictionary;
    FDictionary = dictionary;
    Owner().FreeObject(old);
}

void TPDFStream::SetRawData(std::string bytes)
{
    FRawData = std::move(bytes);
    // Owning bytes replace any view and drop its keeper, and /Length follows the new size.
    FRawView = {};
    FRawKeeper.reset();
    FViewed = false;
    SetLength(FRawData.size());
}

void TPDFStream::SetRawView(std::string_view bytes, std::shared_ptr<const void> keeper)
{
    FRawData = std::string();
    // The view is kept alongside its keeper, and the owned string is emptied.
    FRawView = bytes;
    FRawKeeper = std::move(keeper);
    FViewed = true;
    SetLength(bytes.size());
}

void TPDFStream::SetLength(std::size_t count)
{
    // A direct number under /Length is updated in place. A missing entry, or one that is a
    // reference, is replaced by a new number.
    const double length = static_cast<double>(count);
    if (auto* number = PDFCast<TPDFNumeric>(FDictionary->GetValue("Length")))
        number->SetValue(length);
    else
        FDictionary->SetValue("Length", Owner().NewNumeric(length));
}

bool PDFFixedNumbers(const TPDFObject* object, double* values, int count)
{
    // The array and each item may be one reference away. The array needs exactly count finite
    // numbers; for example, [0 0 612 792] with count 4 fills four values. The values written
    // before a failure stay in place.
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        object = reference->Resolve();
    auto* array = PDFCast<TPDFArray>(object);
    if (!array || array->Count() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        const TPDFObject* item = array->GetItem(i);
        if (auto* reference = PDFCast<TPDFIndRef>(item))
            item = reference->Resolve();
        auto* number = PDFCast<TPDFNumeric>(item);
        if (!number || !std::isfinite(number->GetValue()))
            return false;
        values[i] = number->GetValue();
    }
    return true;
}

} // namespace pw::pdf
