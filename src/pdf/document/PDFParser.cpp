/*
 * Turns PDF object text into objects owned by a TPDFStructure, by recursive descent over a
 * TPDFLexer. ScanObject looks at the first character and picks the dictionary, array, string,
 * name, keyword or number-or-reference reader. Dictionaries and arrays call ScanObject again for
 * each part with depth + 1, and CheckParseDepth stops runaway nesting. The TPDFStructure entry
 * points wrap one lexer and turn parse errors or allocation failure into a warning and a null
 * object. They also report how far the parse consumed and how far it looked.
 */
#include "pdf/document/PDFParser.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFStructure.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace pw::pdf {

namespace {

void CheckParseDepth(const TPDFStructure& store, int depth)
{
    // Only containers call this, so scalars never count against the limit. With a limit of 3, a
    // dictionary at depth 3 throws while one at depth 2 is read.
    if (depth >= store.Context().Limits().ParseDepthLimit)
        throw TPDFNestingError();
}

TPDFObject* ScanDictionary(TPDFStructure& store, TPDFLexer& lexer, int depth)
{
    CheckParseDepth(store, depth);
    // Skips "<<". ScanObject has already checked that it is there and that at least four
    // characters remain.
    lexer.SetPosition(lexer.Position() + 2);
    TPDFDictionary* dictionary = store.NewDictionary();
    for (;;) {
        // The loop ends at the first key that is not a name or has no value. Objects already made
        // for that pair stay in the store but stay out of the dictionary. For "<</A 1>>", /A and 1
        // are stored, then both scans return none at ">>" and the loop stops.
        TPDFObject* key = ScanObject(store, lexer, depth + 1);
        TPDFObject* value = ScanObject(store, lexer, depth + 1);
        auto* name = PDFCast<TPDFName>(key);
        if (!name || !value)
            break;
        dictionary->PutEntry(name, value);
    }
    // When ">>" is missing, the position goes back to just after the last object read, so trailing
    // white space and comments are not counted as consumed.
    const std::size_t end = lexer.Position();
    lexer.SkipWhiteSpaceAndComments();
    if (lexer.Text().substr(lexer.Position(), 2) == ">>")
        lexer.SetPosition(lexer.Position() + 2);
    else
        lexer.SetPosition(end);
    return dictionary;
}

TPDFObject* ScanArray(TPDFStructure& store, TPDFLexer& lexer, int depth)
{
    CheckParseDepth(store, depth);
    // Skips "[".
    lexer.SetPosition(lexer.Position() + 1);
    TPDFArray* array = store.NewArray();
    bool first = true;
    while (TPDFObject* item = ScanObject(store, lexer, depth + 1)) {
        array->Add(item);
        // Only the first item decides: when it is a reference, the reader looks ahead once to size
        // the array.
        if (first && item->Tag() == TPDFIndRef::KindTag) {
            // Reference lists (Kids, Annots) are often long: size them once.
            std::size_t end = 0;
            const std::size_t letters = lexer.ReferencesAhead(end);
            // Each reference takes at least four characters, which bounds
            // what stray letters R can make us reserve.
            const std::size_t count = std::min<std::size_t>(letters, (end - lexer.Position()) / 4 + 1);
            // Capped at 2^30 so the cast to int cannot overflow.
            array->Reserve(static_cast<int>(std::min<std::size_t>(count, 1u << 30)));
        }
        first = false;
    }
    const std::size_t end = lexer.Position();
    lexer.SkipWhiteSpaceAndComments();
    // The closing "]" is consumed only when it is actually there; otherwise the position goes back
    // as in ScanDictionary.
    if (lexer.Current() == ']' && !lexer.AtEnd())
        lexer.SetPosition(lexer.Position() + 1);
    else
        lexer.SetPosition(end);
    return array;
}

TPDFObject* ScanNumberOrReference(TPDFStructure& store, TPDFLexer& lexer)
{
    bool hasDot = false;
    const std::string_view first = lexer.ScanNumberText(hasDot);
    const double value = TPDFLexer::NumberValue(first, hasDot);
    if (hasDot)
        return store.NewNumeric(value);
    const std::size_t afterFirst = lexer.Position();
    lexer.SkipWhiteSpaceAndComments();
    if (!lexer.AtEnd() && IsDecimalDigit(lexer.Current())) {
        bool secondDot = false;
        const std::string_view second = lexer.ScanNumberText(secondDot);
        const double generation = TPDFLexer::NumberValue(second, secondDot);
        lexer.SkipWhiteSpaceAndComments();
        if (!lexer.AtEnd() && lexer.Current() == 'R') {
            lexer.SetPosition(lexer.Position() + 1);
            // Both numbers are truncated toward zero before the saturating conversion. "3 0.7 R"
            // therefore gives generation 0.
            return store.NewIndRef(SaturatedToInt32(std::trunc(value)), SaturatedToInt32(std::trunc(generation)));
        }
    }
    // Backtracks so that the second integer is read again as an object of its own.
    lexer.SetPosition(afterFirst);
    return store.NewNumeric(value);
}

} // namespace

TPDFObject* ScanObject(TPDFStructure& store, TPDFLexer& lexer, int depth)
{
    lexer.SkipWhiteSpaceAndComments();
    if (lexer.AtEnd())
        return nullptr;
    const char c = lexer.Current();
    const std::size_t left = lexer.Left();
    // "<<" with fewer than four characters left yields none; a single "<" falls through to the hex
    // string case.
    if (c == '<' && left >= 2 && lexer.Text()[lexer.Position() + 1] == '<')
        return left >= 4 ? ScanDictionary(store, lexer, depth) : nullptr;
    switch (c) {
    case '[':
        return ScanArray(store, lexer, depth);
    case '(': {
        std::string bytes;
        // An unterminated or malformed literal string yields none rather than a partial string.
        if (!lexer.ScanLiteralString(bytes))
            return nullptr;
        return store.NewString(std::move(bytes), TPDFString::ModeLiteral);
    }
    case '<':
        return store.NewString(lexer.ScanHexString(), TPDFString::ModeHex);
    case '/':
        return store.NewName(lexer.ScanName());
    case 't':
        // A partial keyword such as "tru" yields none.
        return lexer.ScanKeyword("true") ? store.NewBoolean(true) : nullptr;
    case 'f':
        return lexer.ScanKeyword("false") ? store.NewBoolean(false) : nullptr;
    case 'n':
        return lexer.ScanKeyword("null") ? store.NewNull() : nullptr;
    default:
        break;
    }
    // "+" does not start a number, so "+5" is not parsed.
    if (c == '-' || c == '.' || IsDecimalDigit(c))
        return ScanNumberOrReference(store, lexer);
    return nullptr;
}

TPDFObject* TPDFStructure::ParseObjectAndLength(std::string_view text, std::size_t& consumed)
{
    std::size_t examined = 0;
    return ParseObjectAndLength(text, consumed, examined);
}

// Never returns nullptr: a failure gives a fresh null object with consumed 0. Objects made before
// an exception stay in the store.
TPDFObject* TPDFStructure::ParseObjectAndLength(std::string_view text, std::size_t& consumed, std::size_t& examined)
{
    consumed = 0;
    examined = 0;
    TPDFObject* object = nullptr;
    TPDFLexer lexer(text);
    try {
        object = ScanObject(*this, lexer);
        if (object)
            consumed = lexer.Position();
    } catch (const PDFError& error) {
        Context().Warn(std::string("Object not parsed: ") + error.what());
        object = nullptr;
    } catch (const std::bad_alloc&) {
        Context().Warn("Object not parsed: out of memory");
        object = nullptr;
    }
    // Reach can run past the text while scanning, so it is clamped to the text size.
    examined = std::min(lexer.Reach(), text.size());
    if (!object) {
        consumed = 0;
        return NewNull();
    }
    return object;
}

// Same as ParseObjectAndLength with the consumed length dropped.
TPDFObject* TPDFStructure::ParseObject(std::string_view text)
{
    std::size_t consumed = 0;
    return ParseObjectAndLength(text, consumed);
}

std::string TPDFStructure::DecodeLiteralString(std::string_view text)
{
    // Cuts off the first and last character as the delimiters; text shorter than 2 gives an empty
    // string.
    if (text.size() < 2)
        return {};
    return DecodeLiteralContent(text.substr(1, text.size() - 2), false);
}

std::string TPDFStructure::DecodeHexString(std::string_view text)
{
    return HexTextToBytes(text);
}

} // namespace pw::pdf
