/*
 * Tests the PDF lexer's tokens: kind, source text, decoded bytes, number value and position, with
 * Peek agreeing with Next. Malformed and random input is checked to move forward on every token
 * and end. The file also checks HexTextToBytes edge cases, and shows ScanObject sharing one lexer
 * with a caller that reads keywords itself and then jumps ahead with SetPosition.
 */
#include "pdf/document/PDFLexer.h"
#include "pdf/document/PDFParser.h"
#include "pdf/document/PDFStructure.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace pw::pdf;

namespace {

using K = TPDFTokenKind;

TEST(PDFLexer, ContentStreamTokensWithPositions)
{
    // Mixes escaped name bytes, a literal string with an escaped parenthesis and a CR LF, a hex
    // string with an odd digit count, signed and dot-edged numbers, and a comment that must be
    // skipped.
    const std::string text = "BT /F#31 12 Tf (a\\)b\r\nc) Tj <48 6>' -.5 +3 5. [1 R]<</A{add}>> % note\n T* ET";
    struct Expected {
        K kind;
        std::string text;
        std::string bytes;
        double number;
    };
    // Bytes holds the decoded value: /F#31 gives F1, the CR LF in the string becomes one line
    // feed, and <48 6> pads the lone 6 to 0x60.
    const std::vector<Expected> expected = {
        {K::Keyword, "BT", "BT", 0},
        {K::Name, "/F#31", "F1", 0},
        {K::Number, "12", "", 12},
        {K::Keyword, "Tf", "Tf", 0},
        {K::String, "(a\\)b\r\nc)", "a)b\nc", 0},
        {K::Keyword, "Tj", "Tj", 0},
        {K::HexString, "<48 6>", "H`", 0},
        {K::Keyword, "'", "'", 0},
        {K::Number, "-.5", "", -0.5},
        {K::Number, "+3", "", 3},
        {K::Number, "5.", "", 5},
        {K::ArrayBegin, "[", "", 0},
        {K::Number, "1", "", 1},
        {K::Keyword, "R", "R", 0},
        {K::ArrayEnd, "]", "", 0},
        {K::DictionaryBegin, "<<", "", 0},
        {K::Name, "/A", "A", 0},
        {K::ProcedureBegin, "{", "", 0},
        {K::Keyword, "add", "add", 0},
        {K::ProcedureEnd, "}", "", 0},
        {K::DictionaryEnd, ">>", "", 0},
        {K::Keyword, "T*", "T*", 0},
        {K::Keyword, "ET", "ET", 0},
        {K::End, "", "", 0},
    };
    TPDFLexer lexer(text);
    for (const Expected& e : expected) {
        const TPDFToken peeked = lexer.Peek();
        const TPDFToken token = lexer.Next();
        EXPECT_EQ(peeked.Position, token.Position);
        EXPECT_EQ(token.Kind, e.kind) << e.text;
        EXPECT_EQ(token.Text, e.text);
        // Position is the offset of the token's first character, so the raw text can be cut back
        // out of the input.
        EXPECT_EQ(text.substr(token.Position, token.Text.size()), token.Text);
        if (e.kind == K::Number) {
            EXPECT_DOUBLE_EQ(token.Number, e.number) << e.text;
            // A number without a dot is an integer, so 5. counts as real.
            EXPECT_EQ(token.IsInteger, e.text.find('.') == std::string::npos) << e.text;
        } else {
            EXPECT_EQ(token.Bytes, e.bytes) << e.text;
        }
    }
    EXPECT_EQ(lexer.Next().Kind, K::End);
}

TEST(PDFLexer, BadInputGivesInvalidTokensAndAlwaysMovesOn)
{
    TPDFLexer stray(") > x (never closed [1 2]");
    EXPECT_EQ(stray.Next().Kind, K::Invalid);
    EXPECT_EQ(stray.Next().Kind, K::Invalid);
    EXPECT_EQ(stray.Next().Kind, K::Keyword);
    const TPDFToken open = stray.Next();
    EXPECT_EQ(open.Kind, K::Invalid);
    // The unclosed string starts at offset 6 and swallows the rest, so End follows at once.
    EXPECT_EQ(open.Position, 6u);
    EXPECT_EQ(stray.Next().Kind, K::End);

    // Any bytes: every token moves on, so the loop ends within the text.
    std::mt19937 rng(7);
    const std::string alphabet = "()<>[]{}/%\\#+-.0123456789 \r\nRTjab";
    for (int round = 0; round < 200; ++round) {
        std::string bytes(64, ' ');
        for (char& c : bytes)
            c = alphabet[rng() % alphabet.size()];
        TPDFLexer lexer(bytes);
        std::size_t tokens = 0;
        std::size_t last = 0;
        for (TPDFToken token = lexer.Next(); token.Kind != K::End; token = lexer.Next()) {
            // Each token must consume at least one byte, so tokens can never outnumber bytes.
            ASSERT_LE(++tokens, bytes.size()) << bytes;
            ASSERT_GE(token.Position, last);
            ASSERT_GT(lexer.Position(), token.Position);
            last = lexer.Position();
        }
    }
}

TEST(PDFLexer, HexTextToBytes)
{
    // Per these cases, a missing delimiter gives an empty result and a pair holding a non-hex
    // character gives a zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"<48 65 6c6C6f>", "Hello"},       {"<4>", "\x40"},      {"<>", ""},
        {"<4G41>", std::string("\0A", 2)}, {"<41", ""},          {"41>", ""},
        {"<z>", std::string(1, '\0')},     {"<\n41\t42>", "AB"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(HexTextToBytes(text), bytes) << text;
}

TEST(PDFLexer, ScanObjectReadsFromWhereAClientStands)
{
    // An inline image: the client reads the keywords, the parser the pairs.
    const std::string text = "q BI /W 4 /H 2 /F [/AHx /Fl] /DP null ID 0011223344>EI Q";
    TPDFStructure store;
    TPDFLexer lexer(text);
    EXPECT_EQ(lexer.Next().Bytes, "q");
    EXPECT_EQ(lexer.Next().Bytes, "BI");
    TPDFDictionary* image = store.NewDictionary();
    // ScanObject returns null at ID and leaves it for the client's own Next call, which ends this
    // loop.
    while (TPDFObject* key = ScanObject(store, lexer)) {
        TPDFObject* value = ScanObject(store, lexer);
        ASSERT_NE(PDFCast<TPDFName>(key), nullptr);
        ASSERT_NE(value, nullptr);
        image->PutEntry(PDFCast<TPDFName>(key), value);
    }
    EXPECT_EQ(image->WriteText(), "<<\n/W 4\n/H 2\n/F [ /AHx /Fl ]\n/DP null\n>>\n");
    const TPDFToken id = lexer.Next();
    EXPECT_EQ(id.Bytes, "ID");
    // After ID the lexer stands on the separating space, so the image data starts one byte later.
    EXPECT_EQ(text.substr(lexer.Position() + 1, 11), "0011223344>");
    lexer.SetPosition(text.find("EI"));
    EXPECT_EQ(lexer.Next().Bytes, "EI");
    EXPECT_EQ(lexer.Next().Bytes, "Q");
}

} // namespace
