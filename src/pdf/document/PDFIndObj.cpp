/*
 * Parses one indirect object of a document the first time it is needed, from text the owner
 * supplies, checking its "n g obj" header against the numbers the object was created with. A
 * dictionary followed by "stream" becomes a stream object whose length is corrected to the bytes
 * actually found before "endstream". GetObject and Load both go through LoadGuarded, which marks
 * the object as loading and counts the load in the job through TLoadScope, so a reference back to
 * an object in progress, or a refused load, yields null instead of recursing. Library errors and
 * allocation failures become warnings and leave a null object in place.
 */
#include "pdf/document/PDFIndObj.h"

#include "pdf/document/LeafPDFExtra.h"
#include "pdf/document/PDFLexer.h"

#include <algorithm>
#include <new>
#include <string>

namespace pw::pdf {

namespace {

// Counts one load in the job while it runs.
class TLoadScope {
public:
    // The flag is set only when the job accepts the load, so a refused scope leaves FLoading
    // untouched and its destructor does nothing.
    TLoadScope(TPDFContext& context, bool& loading) : FContext(context), FLoading(loading)
    {
        FEntered = FContext.EnterLoad();
        if (FEntered)
            FLoading = true;
    }
    // Runs on every exit path, including exceptions LoadGuarded does not catch, so FIsLoading
    // cannot stay true after the parse.
    ~TLoadScope()
    {
        if (FEntered) {
            FLoading = false;
            FContext.LeaveLoad();
        }
    }
    // A copy would leave the same load twice.
    TLoadScope(const TLoadScope&) = delete;
    TLoadScope& operator=(const TLoadScope&) = delete;

    bool Entered() const { return FEntered; }

private:
    TPDFContext& FContext;
    bool& FLoading;
    bool FEntered = false;
};

bool IsDigitOrDot(char c)
{
    return IsDecimalDigit(c) || c == '.';
}

// Drops what stands before the next digit or "." (keeping at least one
// character) and reads the digits and dots that follow.
int32_t ReadHeaderNumber(std::string_view& text)
{
    // For "  12 0 obj" the leading spaces go and "12" is read, leaving " 0 obj" for the
    // generation.
    while (text.size() > 1 && !IsDigitOrDot(text.front()))
        text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && IsDigitOrDot(text[end]))
        ++end;
    // An empty run of digits reads as the default 0, which then fails the header comparison unless
    // 0 was expected.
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
    // Once loaded, even a load that failed and left a null returns the cached pointer without
    // asking the owner again.
    if (FLoaded)
        return FObject;
    return LoadGuarded({}, true);
}

TPDFObject* TPDFIndObj::Load(std::string_view text)
{
    return LoadGuarded(text, false);
}

TPDFObject* TPDFIndObj::LoadGuarded(std::string_view text, bool fromOwner)
{
    // This check comes before the scope, so a nested call neither counts in the job nor clears the
    // flag of the outer load.
    if (FIsLoading)
        return nullptr;
    TLoadScope scope(FOwner->Context(), FIsLoading);
    if (!scope.Entered())
        return nullptr;
    try {
        std::string storage;
        // storage stays empty only when the owner hands back a view of the file's bytes; only then
        // may Parse keep views of stream data instead of copying.
        if (fromOwner)
            text = FOwner->GetObjectText(*this, storage);
        // Load passes fromOwner false, so its text is always copied and ObjectLoaded is not called
        // for it.
        FObject = Parse(text, fromOwner && storage.empty());
        FLoaded = true;
        if (fromOwner)
            FOwner->ObjectLoaded(*this);
    } catch (const PDFError& error) {
        Warn(std::string("Object not read: ") + error.what());
        // FLoaded is still set below, so a damaged object is not parsed again on later calls.
        FObject = FOwner->ObjectStore().NewNull();
    } catch (const std::bad_alloc&) {
        Warn("Object not read: out of memory");
        FObject = FOwner->ObjectStore().NewNull();
    }
    FLoaded = true;
    return FObject;
}

void TPDFIndObj::Warn(std::string message) const
{
    // The offset is -1 for a compressed object or one without a span, since TextStart then locates
    // nothing in the file.
    FOwner->Context().Warn(std::move(message), FObjectNumber, !Compressed && TextStart > 0 ? TextStart : -1);
}

void TPDFIndObj::SetObject(TPDFObject* object)
{
    FObject = object;
    FLoaded = true;
}

TPDFObject* TPDFIndObj::Parse(std::string_view text, bool kept)
{
    TPDFStructure& store = FOwner->ObjectStore();
    // Empty text is a null object, not an error.
    if (text.empty())
        return store.NewNull();

    const int32_t objectNumber = ReadHeaderNumber(text);
    const int32_t generation = ReadHeaderNumber(text);
    // Example: text "12 0 obj" where 12 1 is expected gives a warning and null.
    if (objectNumber != FObjectNumber || generation != FGeneration) {
        Warn("Object header reads " + std::to_string(objectNumber) + " " + std::to_string(generation) +
             " where the cross-reference expects " + std::to_string(FObjectNumber) + " " + std::to_string(FGeneration) +
             "; read as null");
        return store.NewNull();
    }

    SkipWhiteSpace(text);
    // With no white space after "obj", the word loop below would read "obj<<" as one word and
    // reject it, so these openings are split after the three letters.
    if (text.starts_with("obj<<") || text.starts_with("obj[") || text.starts_with("obj/")) {
        text.remove_prefix(3);
    } else {
        std::size_t end = 0;
        while (end < text.size() && !IsPDFWhiteSpace(text[end]))
            ++end;
        if (text.substr(0, end) != "obj") {
            Warn("Object header lacks the keyword \"obj\"; read as null");
            return store.NewNull();
        }
        text.remove_prefix(end);
    }
    SkipWhiteSpace(text);

    std::size_t consumed = 0;
    // consumed counts the characters the value took, so the stream search starts right after the
    // dictionary.
    TPDFObject* object = store.ParseObjectAndLength(text, consumed);
    if (auto* dictionary = PDFCast<TPDFDictionary>(object)) {
        std::size_t dataStart = 0;
        std::size_t dataLength = 0;
        // If no stream data follows, the dictionary itself is the object.
        if (FindStreamData(text, *dictionary, consumed, dataStart, dataLength)) {
            TPDFStream* stream = store.NewStreamWithDictionary(dictionary, {});
            // /Length becomes the count of bytes actually taken.
            if (kept)
                stream->SetRawView(text.substr(dataStart, dataLength));
            else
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
    // The first test also keeps the subtraction from wrapping when dictionaryLength exceeds the
    // text.
    if (dictionaryLength > text.size() || text.size() - dictionaryLength < 14)
        return false;
    const std::size_t keyword = text.find("stream", dictionaryLength);
    if (keyword == std::string_view::npos)
        return false;
    std::size_t start = keyword + 6;
    // "stream" must be followed by optional inline spaces and then CR, LF or CR LF; otherwise
    // there is no stream.
    if (!SkipStreamLineEnd(text, start))
        return false;

    auto* length = PDFCast<TPDFNumeric>(dictionary.GetValue("Length", true));
    if (!length) {
        Warn("Stream /Length is not a number; the object is kept as its dictionary");
        return false;
    }
    // A negative or oversized /Length is held to the data that is there.
    const int64_t declared = std::clamp<int64_t>(length->GetInt64(), 0, static_cast<int64_t>(text.size() - start));
    std::size_t rest = start + static_cast<std::size_t>(declared);
    // Inline spaces and one line end after the declared data are allowed before "endstream".
    while (rest < text.size() && IsPDFInlineSpace(text[rest]))
        ++rest;
    if (rest < text.size() && text[rest] == '\r')
        ++rest;
    if (rest < text.size() && text[rest] == '\n')
        ++rest;
    // Bytes between rest and the first "endstream" are added to the data: /Length 10 with
    // "endstream" 4 bytes past rest gives 14 and a warning.
    const std::size_t end = text.find("endstream", rest);
    if (end == std::string_view::npos) {
        Warn("No \"endstream\" after the stream's /Length; the object is kept as its dictionary");
        return false;
    }
    // A /Length cut by the clamp is reported even when "endstream" sits right at rest.
    if (end != rest || declared != length->GetInt64())
        Warn("Stream /Length " + std::to_string(length->GetInt64()) + " corrected to " +
             std::to_string(static_cast<std::size_t>(declared) + (end - rest)));
    dataStart = start;
    dataLength = static_cast<std::size_t>(declared) + (end - rest);
    return true;
}

} // namespace pw::pdf
