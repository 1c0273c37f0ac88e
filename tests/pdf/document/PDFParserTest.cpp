/*
 * Exercises TPDFStructure's object parser and TPDFIndObj's loading. The parser tests feed literal
 * inputs and compare three things: the object written back as text, the number of bytes consumed,
 * and, where asked, how far the parser looked ahead. The indirect-object tests go through a small
 * owner that maps object numbers to object texts. Asking an entry for its object loads that text,
 * so stream lengths, header checks, loops of indirect lengths and the depth limits can all be set
 * off from plain strings. Warnings land in the store's context, which is why most cases build a
 * fresh store.
 */
#include "pdf/document/PDFIndObj.h"
#include "pdf/document/PDFStructure.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace pw::pdf;

namespace {

std::string Text(TPDFObject* object)
{
    return object ? object->WriteText() : "<none>";
}

TEST(PDFParser, ObjectsAndConsumedLength)
{
    struct Case {
        std::string input;
        std::string text; // the parsed object written back
        std::size_t consumed;
    };
    // Notable cases: a repeated key keeps its later value. "1 0 RG" still takes the reference and
    // consumes 5. "1 0 obj" stops after the first number and consumes 1. A comment inside a
    // reference is skipped. "/A#4" keeps its incomplete escape as a literal '#', written back as
    // #23. "<4>" pads the odd digit with 0. The unterminated "[1 2" still returns the array read
    // so far, with consumed 4.
    const Case cases[] = {
        {"<< /A 1 /A 2 >>", "<<\n/A 2\n>>\n", 15},
        {"[1 0 R 2 0 R]", "[ 1 0 R 2 0 R ]", 13},
        {"[1 0 2]", "[ 1 0 2 ]", 7},
        {"1 0 RG", "1 0 R", 5},
        {"1 0 obj", "1", 1},
        {"12 % comment\n 0 R", "12 0 R", 17},
        {"-.5", "-0.5", 3},
        {"5.", "5", 2},
        {".", "0", 1},
        {"-", "0", 1},
        {"1.5.3", "1.5", 3},
        {"123456789012", "123456789012", 12},
        {"  % lead\r\ntrue ", "true", 14},
        {"false]", "false", 5},
        {"null", "null", 4},
        {"/A#42", "/AB", 5},
        {"/A#4", "/A#234", 4},
        {"/Name}", "/Name", 5},
        {"<48 65 6c6C6f>", "<48656C6C6F>", 14},
        {"<4>", "<40>", 3},
        {"<>", "<>", 2},
        {"<< /K [1 (x) <</N null>>] >>", "<<\n/K [ 1 (x) <<\n/N null\n>>\n]\n>>\n", 28},
        // A key that is not a name ends the dictionary.
        {"<< 1 2 /A 3 >>", "<<\n>>\n", 6},
        {"[1 2", "[ 1 2 ]", 4},
    };
    for (const Case& c : cases) {
        TPDFStructure store;
        // Preset to 99 so each case proves that the parser writes the length on its path.
        std::size_t consumed = 99;
        TPDFObject* object = store.ParseObjectAndLength(c.input, consumed);
        EXPECT_EQ(Text(object), c.text) << c.input;
        EXPECT_EQ(consumed, c.consumed) << c.input;
    }
}

// When no object starts, the result is a TPDFNull object, never nullptr, and nothing is consumed.
// This covers a leading '+', a keyword run on into letters ("truex"), an unterminated string and
// an unterminated "<<". An unterminated array, by contrast, is returned.
TEST(PDFParser, NoObjectGivesNullAndNoLength)
{
    for (std::string input : {"", "  ", "+5", ">>", "]", "R", "obj", "truex", "{", "(abc", "<<"}) {
        TPDFStructure store;
        std::size_t consumed = 99;
        TPDFObject* object = store.ParseObjectAndLength(input, consumed);
        ASSERT_NE(object, nullptr) << input;
        EXPECT_EQ(object->Tag(), TPDFNull::KindTag) << input;
        EXPECT_EQ(consumed, 0u) << input;
    }
}

// The later /A replaces the value in place, so the dictionary stays at two entries and /A keeps
// index 0 with the value 3.
TEST(PDFParser, DuplicateKeyKeepsFirstPositionAndLaterValue)
{
    TPDFStructure store;
    auto* dictionary = PDFCast<TPDFDictionary>(store.ParseObject("<< /A 1 /B 2 /A 3 >>"));
    ASSERT_NE(dictionary, nullptr);
    ASSERT_EQ(dictionary->Count(), 2);
    TPDFName* key = nullptr;
    TPDFObject* value = nullptr;
    dictionary->GetEntry(0, key, value);
    EXPECT_EQ(key->GetValue(), "A");
    EXPECT_EQ(PDFCast<TPDFNumeric>(value)->GetValue(), 3);
    EXPECT_FALSE(key->IsSharedKey());
}

TEST(PDFParser, ReferencesAndNumbers)
{
    TPDFStructure store;
    auto* reference = PDFCast<TPDFIndRef>(store.ParseObject("12 3 R"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->ReferencedNumber(), 12);
    EXPECT_EQ(reference->ReferencedGeneration(), 3);
    // A number with a point never starts a reference.
    EXPECT_EQ(Text(store.ParseObject("[1.0 0 R]")), "[ 1 0 ]");
    EXPECT_DOUBLE_EQ(PDFCast<TPDFNumeric>(store.ParseObject("-0.000123"))->GetValue(), -0.000123);
    EXPECT_DOUBLE_EQ(PDFCast<TPDFNumeric>(store.ParseObject("-12345678"))->GetValue(), -12345678);
}

TEST(PDFParser, LiteralStrings)
{
    struct Case {
        std::string input;
        std::string bytes;
    };
    // "\0053" takes at most three octal digits, then the '3'. "\777" is octal 511, and only its
    // low byte 0xFF is kept. "\8" and "\q" drop the backslash. CR LF and a lone CR both become LF.
    // A backslash before a line end removes both.
    const Case cases[] = {
        {"(a\\(b\\)c)", "a(b)c"}, {"(a(b)c)", "a(b)c"},  {"(x\\101)", "xA"},  {"(\\8)", "8"},
        {"(\\q)", "q"},           {"(\\0053)", "\0053"}, {"(\\777)", "\xFF"}, {"(a\r\nb)", "a\nb"},
        {"(a\rb)", "a\nb"},       {"(a\\\r\nb)", "ab"},  {"(a\\\nb)", "ab"},  {"(\\n\\r\\t\\b\\f\\\\)", "\n\r\t\b\f\\"},
        {"(a\\\\)", "a\\"},
    };
    for (const Case& c : cases) {
        TPDFStructure store;
        auto* string = PDFCast<TPDFString>(store.ParseObject(c.input));
        ASSERT_NE(string, nullptr) << c.input;
        EXPECT_EQ(string->GetValue(), c.bytes) << c.input;
        EXPECT_EQ(string->GetMode(), TPDFString::ModeLiteral);
    }
}

TEST(PDFParser, ContentStreamStringDecoders)
{
    TPDFStructure store;
    // Unlike the object parser, this decoder keeps a bare CR. "\1234" reads octal 123, which is 83
    // or 'S', and then the '4'.
    EXPECT_EQ(store.DecodeLiteralString("(a\\101\rb\\))"), "aA\rb)");
    EXPECT_EQ(store.DecodeLiteralString("(\\1234)"), "S4");
    // A trailing lone backslash and a missing ')' give what was decoded before them.
    EXPECT_EQ(store.DecodeLiteralString("(x\\"), "x");
    EXPECT_EQ(store.DecodeLiteralString("("), "");
    EXPECT_EQ(store.DecodeHexString("<4a 4B>"), "JK");
    EXPECT_EQ(store.DecodeHexString("<4>"), "\x40");
    // The pair holding the non-hex 'G' yields a zero byte, and the next pair still decodes. A hex
    // string missing either bracket yields nothing.
    EXPECT_EQ(store.DecodeHexString("<4G41>"), std::string("\0A", 2));
    EXPECT_EQ(store.DecodeHexString("<41"), "");
    EXPECT_EQ(store.DecodeHexString("41>"), "");
}

TEST(PDFParser, LookAheadBeyondTheObjectIsReported)
{
    struct Case {
        std::string input;
        std::string text;
        std::size_t consumed;
        std::size_t examined;
    };
    const Case cases[] = {
        {"<< /A 1 >> tail", "<<\n/A 1\n>>\n", 10, 10},
        // The search for the bracket that closes a reference list.
        {"<< /A [1 0 R >> ]xx", "<<\n/A [ 1 0 R ]\n>>\n", 15, 16},
        // An unterminated string is searched to the end, once for all the
        // containers that try it.
        {"<< /A (open", "<<\n>>\n", 6, 11},
        {"[[[(x", "[ [ [ ] ] ]", 3, 5},
        {"[1 0 R [2 0 R [3 0 R]] 4 0 R] 5", "[ 1 0 R [ 2 0 R [ 3 0 R ] ] 4 0 R ]", 29, 29},
    };
    for (const Case& c : cases) {
        TPDFStructure store;
        std::size_t consumed = 99;
        std::size_t examined = 99;
        // examined can exceed consumed: it counts bytes the parser had to inspect past the
        // object's end, such as the search for a closing bracket or the scan to the end of an
        // unterminated string.
        TPDFObject* object = store.ParseObjectAndLength(c.input, consumed, examined);
        EXPECT_EQ(Text(object), c.text) << c.input;
        EXPECT_EQ(consumed, c.consumed) << c.input;
        EXPECT_EQ(examined, c.examined) << c.input;
    }
}

TEST(PDFParser, NestingIsCappedWithoutUsingTheStack)
{
    TPDFStructure store;
    // Exactly 512 levels of brackets still parse fully, and the whole input is consumed.
    const std::string deepest = std::string(512, '[') + std::string(512, ']');
    std::size_t consumed = 0;
    EXPECT_EQ(store.ParseObjectAndLength(deepest, consumed)->Tag(), TPDFArray::KindTag);
    EXPECT_EQ(consumed, deepest.size());

    EXPECT_EQ(store.ParseObject(std::string(513, '[') + std::string(513, ']'))->Tag(), TPDFNull::KindTag);
    std::string dictionaries;
    for (int i = 0; i < 600; ++i)
        dictionaries += "<</A ";
    EXPECT_EQ(store.ParseObject(dictionaries)->Tag(), TPDFNull::KindTag);

    // The parse gives up at the limit instead of looking through the rest.
    std::size_t examined = 0;
    // A million opening brackets are examined no further than about the limit, and the refusal is
    // left as a warning in the store's context.
    EXPECT_EQ(store.ParseObjectAndLength(std::string(1000000, '['), consumed, examined)->Tag(), TPDFNull::KindTag);
    EXPECT_LE(examined, 513u);
    EXPECT_NE(store.Context().Warnings().back().Message.find("nested too deeply"), std::string::npos);

    // The depth is the job's.
    TPDFLimits shallow;
    shallow.ParseDepthLimit = 3;
    TPDFContext context(shallow);
    TPDFStructure shallowStore(context);
    EXPECT_EQ(shallowStore.ParseObject("[[[1]]]")->Tag(), TPDFArray::KindTag);
    EXPECT_EQ(shallowStore.ParseObject("[[[[1]]]]")->Tag(), TPDFNull::KindTag);
}

// A document stand-in: object texts by number, references resolved through them.
class TTestDocument : public TPDFIndObjOwner {
public:
    TTestDocument() { Init(); }
    explicit TTestDocument(TPDFContext& context) : Store(context) { Init(); }
    void Init()
    {
        // Lookups go by object number alone, and the generation is ignored. A number never added
        // resolves to nullptr. Otherwise the entry's GetObject is what reads its text through
        // GetObjectText below.
        Store.ReferenceLookup = [this](TPDFIndRef*, int32_t number, int32_t) -> TPDFObject* {
            auto it = Objects.find(number);
            return it == Objects.end() ? nullptr : it->second->GetObject();
        };
    }
    // Adding a number again replaces both its text and its TPDFIndObj, so earlier loads of that
    // number are dropped.
    void Add(int32_t number, std::string text)
    {
        Texts[number] = std::move(text);
        Objects[number] = std::make_unique<TPDFIndObj>(*this, number, 0);
    }
    TPDFObject* Get(int32_t number) { return Objects.at(number)->GetObject(); }

    TPDFStructure& ObjectStore() override { return Store; }
    // Returns a view into Texts, which stays valid while the map element lives. operator[] inserts
    // an empty text for unknown numbers, and the scratch string is not used.
    std::string_view GetObjectText(const TPDFIndObj& object, std::string&) override
    {
        return Texts[object.ObjectNumber()];
    }

    TPDFStructure Store;
    std::map<int32_t, std::string> Texts;
    std::map<int32_t, std::unique_ptr<TPDFIndObj>> Objects;
};

TEST(PDFIndObj, StreamDataFollowsLengthAndEndstream)
{
    struct Case {
        std::string length;
        std::string data; // empty: the object stays a dictionary
    };
    // Length 3 is shorter than the data, so the data is stretched to "12345\n" up to endstream.
    // Length 9 reaches past endstream, so the object stays a dictionary, as it does for the
    // negative, the oversized and the name lengths except -4, which is stretched like 3.
    const Case cases[] = {
        {"5", "12345"},    {"3", "12345\n"}, // too short: stretched to just before endstream
        {"9", ""},                           // past endstream: no data
        {"-4", "12345\n"}, {"99999999999999", ""}, {"/Five", ""},
    };
    for (const Case& c : cases) {
        TTestDocument document;
        document.Add(1, "1 0 obj<</Length " + c.length + ">>stream\n12345\nendstream\nendobj\n");
        TPDFObject* object = document.Get(1);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->IsIndirect());
        EXPECT_EQ(object->ObjectNumber(), 1);
        if (c.data.empty()) {
            EXPECT_EQ(object->Tag(), TPDFDictionary::KindTag) << c.length;
            continue;
        }
        auto* stream = PDFCast<TPDFStream>(object);
        ASSERT_NE(stream, nullptr) << c.length;
        EXPECT_EQ(stream->GetRawData(), c.data) << c.length;
        // After a correction the dictionary's /Length is rewritten to the data's size: for
        // example, 3 becomes 6.
        EXPECT_EQ(stream->GetDictionary()->GetInteger("Length", -1), static_cast<int32_t>(c.data.size()));
    }
}

TEST(PDFIndObj, StreamKeywordLineEnds)
{
    TTestDocument document;
    // Blanks and CR LF after "stream" are skipped, and so is a lone CR. With no line end at all
    // after the keyword, object 3 stays a dictionary.
    document.Add(1, "1 0 obj <</Length 2>> stream \r\nab\r\nendstream");
    document.Add(2, "2 0 obj <</Length 2>> stream\rab endstream");
    document.Add(3, "3 0 obj <</Length 2>> streamab\nendstream endobj");
    EXPECT_EQ(PDFCast<TPDFStream>(document.Get(1))->GetRawData(), "ab");
    EXPECT_EQ(PDFCast<TPDFStream>(document.Get(2))->GetRawData(), "ab");
    EXPECT_EQ(document.Get(3)->Tag(), TPDFDictionary::KindTag);
}

TEST(PDFIndObj, HeaderMustMatchTheCrossReference)
{
    // The header must name the expected number and generation, followed by "obj" as a whole word.
    // Junk before the header is tolerated, while "objx", "xobj", a wrong number or generation, and
    // empty text all give null.
    const std::pair<std::string, char> cases[] = {
        {"8 0 obj 42 endobj", TPDFNumeric::KindTag},
        {"  junk 8 0 obj<</A 1>>", TPDFDictionary::KindTag},
        {"8 0 obj[1]", TPDFArray::KindTag},
        {"8 0 obj/Name", TPDFName::KindTag},
        {"7 0 obj 42 endobj", TPDFNull::KindTag},
        {"8 1 obj 42 endobj", TPDFNull::KindTag},
        {"8 0 objx 42", TPDFNull::KindTag},
        {"8 0 xobj 42", TPDFNull::KindTag},
        {"", TPDFNull::KindTag},
    };
    for (const auto& [text, tag] : cases) {
        TTestDocument document;
        document.Add(8, text);
        EXPECT_EQ(document.Get(8)->Tag(), tag) << text;
    }
}

TEST(PDFIndObj, IndirectLengthLoadsOnDemandAndLoopsResolveToNothing)
{
    TTestDocument document;
    document.Add(1, "1 0 obj <</Length 2 0 R>> stream\nabcd\nendstream");
    document.Add(2, "2 0 obj 4 endobj");
    // Its own length, and a pair of streams whose lengths point at each other.
    document.Add(3, "3 0 obj <</Length 3 0 R>> stream\nabcd\nendstream");
    document.Add(4, "4 0 obj <</Length 5 0 R>> stream\nabcd\nendstream");
    document.Add(5, "5 0 obj <</Length 4 0 R>> stream\nabcd\nendstream");

    // Object 1's /Length points at object 2, which holds 4, so four bytes are read.
    auto* stream = PDFCast<TPDFStream>(document.Get(1));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetRawData(), "abcd");
    EXPECT_EQ(document.Get(3)->Tag(), TPDFDictionary::KindTag);
    EXPECT_EQ(document.Get(4)->Tag(), TPDFDictionary::KindTag);
    // 5 was loaded while 4 was being loaded; it kept its dictionary form.
    EXPECT_EQ(document.Get(5)->Tag(), TPDFDictionary::KindTag);
    // The loading flag is cleared even after a load ended in a loop.
    EXPECT_FALSE(document.Objects[4]->IsLoading());
}

TEST(PDFIndObj, LongChainsOfIndirectLengthsStopAtTheLoadDepth)
{
    TTestDocument document;
    const int count = 20000;
    // Each stream's /Length names the next object, and only the last object, count, holds the
    // number 4 directly.
    for (int i = 1; i < count; ++i)
        document.Add(i, std::to_string(i) + " 0 obj <</Length " + std::to_string(i + 1) +
                            " 0 R>> stream\nabcd\nendstream");
    document.Add(count, std::to_string(count) + " 0 obj 4");
    // Deep chains give up instead of exhausting the stack; the objects
    // beyond the depth are still loaded fully when asked for themselves.
    EXPECT_EQ(document.Get(1)->Tag(), TPDFDictionary::KindTag);
    // count - 1 needs only one nested load, of the plain number, so it becomes a stream.
    EXPECT_EQ(document.Get(count - 1)->Tag(), TPDFStream::KindTag);
}

TEST(PDFIndObj, DamageBecomesAWarningWithObjectAndOffset)
{
    struct Case {
        std::string text;
        const char* warning; // part of the message; none: no warning
    };
    const Case cases[] = {
        {"8 0 obj<</Length 5>>stream\n12345\nendstream", nullptr},
        {"8 0 obj<</Length 3>>stream\n12345\nendstream", "corrected to 6"},
        {"8 0 obj<</Length 9>>stream\n12345\nendstream", "endstream"},
        {"8 0 obj<</Length /Five>>stream\n12345\nendstream", "not a number"},
        {"7 0 obj 42", "expects 8 0"},
        {"8 0 xobj 42", "obj"},
    };
    for (const Case& c : cases) {
        TTestDocument document;
        document.Add(8, c.text);
        // The offset that warnings report comes from TextStart, so 500 must reappear in each
        // warning.
        document.Objects[8]->TextStart = 500;
        document.Get(8);
        const auto& warnings = document.Store.Context().Warnings();
        if (!c.warning) {
            EXPECT_TRUE(warnings.empty()) << c.text;
            continue;
        }
        // Each kind of damage leaves exactly one warning, tagged with object 8.
        ASSERT_EQ(warnings.size(), 1u) << c.text;
        EXPECT_NE(warnings[0].Message.find(c.warning), std::string::npos) << warnings[0].Message;
        EXPECT_EQ(warnings[0].ObjectNumber, 8);
        EXPECT_EQ(warnings[0].Offset, 500);
    }
}

TEST(PDFIndObj, LoadDepthIsTheJobs)
{
    // An indirect /Length is a load inside a load: a job that allows one
    // level keeps the object as its dictionary, the default job reads it.
    TPDFLimits limits;
    limits.LoadDepthLimit = 1;
    TPDFContext shallow(limits);
    TPDFContext standard;
    // The same texts are run under both contexts, and only the load-depth limit differs between
    // them.
    for (TPDFContext* context : {&shallow, &standard}) {
        TTestDocument document(*context);
        document.Add(1, "1 0 obj <</Length 2 0 R>> stream\nabcd\nendstream");
        document.Add(2, "2 0 obj 4");
        EXPECT_EQ(document.Get(1)->Tag(), context == &shallow ? TPDFDictionary::KindTag : TPDFStream::KindTag);
    }
}

TEST(PDFIndObj, LoadTakesTextDirectly)
{
    TTestDocument document;
    TPDFIndObj object(document, 4, 2);
    // Load parses the given text instead of asking the owner for it, and the header must match the
    // 4 2 given to the constructor.
    TPDFObject* loaded = object.Load("4 2 obj\n<</Type /Page>>\nendobj");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(object.IsLoaded());
    EXPECT_EQ(object.GetObject(), loaded);
    EXPECT_EQ(loaded->Generation(), 2);
    EXPECT_EQ(PDFCast<TPDFDictionary>(loaded)->GetTypeName(), "Page");
}

} // namespace
