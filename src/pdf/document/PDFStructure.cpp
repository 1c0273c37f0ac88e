/*
 * Implements TPDFStructure as an arena. Every factory goes through Make, which builds the object
 * bound to this store and appends it to FObjects, and nothing is freed before Reset or
 * destruction. KeyName shares one name object per common key through FCommonKeys, falling back to
 * a linear FindName scan. The context is either owned by the store or supplied by the caller.
 */
#include "pdf/document/PDFStructure.h"

namespace pw::pdf {

namespace {

// Keys that every store shares as one name object each.
constexpr std::string_view CommonKeys =
    "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents][BaseFont][PDF][Text]"
    "[ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1][TrueType][WinAnsiEncoding][Filter]"
    "[FlateDecode][Annot][URI][Goto][XYZ][iSQP][LeafPDF]";

bool IsCommonKey(std::string_view text)
{
    // Brackets around each key keep matches whole: "Page" matches "[Page]" and never part of
    // "[Pages]". Text holding a bracket is refused, so "Type][Subtype" cannot match across two
    // entries.
    if (text.find_first_of("[]") != std::string_view::npos)
        return false;
    std::string bracketed;
    bracketed.reserve(text.size() + 2);
    bracketed += '[';
    bracketed += text;
    bracketed += ']';
    return CommonKeys.find(bracketed) != std::string_view::npos;
}

} // namespace

// FOwnContext is declared before FContext, so it exists when get() is taken.
TPDFStructure::TPDFStructure() : FOwnContext(std::make_unique<TPDFContext>()), FContext(FOwnContext.get())
{
    Reset();
}

TPDFStructure::TPDFStructure(TPDFContext& context) : FContext(&context)
{
    Reset();
}

TPDFStructure::~TPDFStructure() = default;

void TPDFStructure::Reset()
{
    // The cache is cleared with the objects, since its pointers point into FObjects; FNameEpoch
    // keeps counting.
    FCommonKeys.clear();
    FObjects.clear();
    FObjects.shrink_to_fit();
    FNumberDecimals = ExactDecimals;
}

TPDFObject* TPDFStructure::AddObject(std::unique_ptr<TPDFObject> object)
{
    if (!object)
        return nullptr;
    // Objects hold their store from construction, so one made for another store is refused, not
    // moved.
    if (&object->Owner() != this)
        throw PDFError("A PDF object can only join the store that made it");
    TPDFObject* raw = object.get();
    FObjects.push_back(std::move(object));
    return raw;
}

TPDFNull* TPDFStructure::NewNull()
{
    return Make<TPDFNull>();
}

TPDFBoolean* TPDFStructure::NewBoolean(bool value)
{
    return Make<TPDFBoolean>(value);
}

TPDFNumeric* TPDFStructure::NewNumeric(double value)
{
    return Make<TPDFNumeric>(value);
}

TPDFName* TPDFStructure::NewName(std::string text)
{
    return Make<TPDFName>(std::move(text));
}

TPDFString* TPDFStructure::NewString(std::string bytes, uint8_t mode)
{
    return Make<TPDFString>(std::move(bytes), mode);
}

TPDFArray* TPDFStructure::NewArray()
{
    return Make<TPDFArray>();
}

// Array reserves then adds; the given objects are used, not copied.
TPDFArray* TPDFStructure::NewArrayOfObjects(const std::vector<TPDFObject*>& objects)
{
    TPDFArray* array = NewArray();
    array->Reserve(static_cast<int>(objects.size()));
    for (TPDFObject* object : objects)
        array->Add(object);
    return array;
}

TPDFArray* TPDFStructure::NewIntegerArray(const std::vector<int64_t>& values)
{
    TPDFArray* array = NewArray();
    array->Reserve(static_cast<int>(values.size()));
    for (int64_t value : values)
        array->Add(NewNumeric(static_cast<double>(value)));
    return array;
}

TPDFArray* TPDFStructure::NewRealArray(const std::vector<double>& values)
{
    TPDFArray* array = NewArray();
    array->Reserve(static_cast<int>(values.size()));
    for (double value : values)
        array->Add(NewNumeric(value));
    return array;
}

TPDFDictionary* TPDFStructure::NewDictionary()
{
    return Make<TPDFDictionary>();
}

TPDFIndRef* TPDFStructure::NewIndRef(int32_t objectNumber, int32_t generation)
{
    return Make<TPDFIndRef>(objectNumber, generation);
}

TPDFStream* TPDFStructure::NewStream(std::string_view data, bool compress)
{
    // The data goes through SetData, which compresses it when asked to.
    TPDFStream* stream = Make<TPDFStream>();
    stream->SetData(data, compress);
    return stream;
}

TPDFStream* TPDFStructure::NewStreamWithDictionary(TPDFDictionary* dictionary, std::string rawData)
{
    return Make<TPDFStream>(dictionary, std::move(rawData));
}

void TPDFStructure::FreeObject(TPDFObject*)
{
    // Objects are reclaimed together at Reset or destruction, so a released
    // object that something still holds can never dangle.
}

TPDFName* TPDFStructure::FindName(std::string_view text) const
{
    // A linear scan over every object in the store.
    for (const auto& object : FObjects) {
        if (object->Tag() == TPDFName::KindTag && static_cast<TPDFName*>(object.get())->GetValue() == text)
            return static_cast<TPDFName*>(object.get());
    }
    return nullptr;
}

TPDFName* TPDFStructure::KeyName(std::string_view text)
{
    TPDFName* name = nullptr;
    const bool common = IsCommonKey(text);
    if (common) {
        auto it = FCommonKeys.find(std::string(text));
        // A cached name is reused only while its text still matches, because a name can be
        // renamed. Otherwise the first name with that text is taken, even one made by NewName.
        if (it != FCommonKeys.end() && it->second->GetValue() == text)
            name = it->second;
        else
            name = FindName(text);
    }
    if (!name)
        name = NewName(std::string(text));
    // Only common keys are cached; every other call makes a new name.
    if (common)
        FCommonKeys[std::string(text)] = name;
    // The returned name is always flagged shared, whether new or found.
    name->SetSharedKey(true);
    return name;
}

TPDFObject* TPDFStructure::GetObject(std::size_t index) const
{
    return index < FObjects.size() ? FObjects[index].get() : nullptr;
}

void TPDFStructure::Reserve(std::size_t n)
{
    // Counts from the current size: after 100 objects, Reserve(10) gives room for 110.
    FObjects.reserve(FObjects.size() + n);
}

} // namespace pw::pdf
