/*
 * Checks the content-stream reader by running it over short content strings and comparing what
 * reaches a client with expected text. A recording client turns every operator, unknown keyword
 * and inline image into one line of text. Read pairs those lines with the context's warning
 * messages and with Run's result, and ExpectCases drives tables of content and expected lines
 * through it, each case with a fresh context and reader. Other tests use small clients of their
 * own to look at operand views, leave operands on the stack, stop a run, or start one from inside
 * a callback. Bounds on operators, operands and nesting come from TPDFLimits or from the reader's
 * budget.
 */
#include "pdf/document/PDFContentReader.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace pw::pdf;

namespace {

// Gives an operand the compact form that the expected lines use: "_" for a missing operand the
// reader padded in, numbers through %g, names after a slash, and strings and hex strings around
// their Bytes. Bytes holds the decoded bytes, so "(a\051)" shows as "(a))" and "<42>" as "<B>".
// Arrays and dictionaries recurse over Items with one space between them, so "[[1 2][3]]" comes
// out as "[[1 2] [3]]".
std::string Format(const TPDFOperand& operand)
{
    switch (operand.Kind) {
    case TPDFOperandKind::Missing:
        return "_";
    case TPDFOperandKind::Number: {
        char text[32];
        // %g keeps at most six significant digits and drops a trailing point, so "3." prints as
        // "3", ".5" as "0.5" and "+2" as "2".
        std::snprintf(text, sizeof text, "%g", operand.Number);
        return text;
    }
    case TPDFOperandKind::Boolean:
        // A Boolean operand keeps its value in Number, where nonzero means true.
        return operand.Number != 0 ? "true" : "false";
    case TPDFOperandKind::Null:
        return "null";
    case TPDFOperandKind::Name:
        return "/" + operand.Bytes;
    case TPDFOperandKind::String:
        return "(" + operand.Bytes + ")";
    case TPDFOperandKind::HexString:
        return "<" + operand.Bytes + ">";
    case TPDFOperandKind::Array:
    case TPDFOperandKind::Dictionary: {
        // Dictionary items come out in order as alternating key and value operands, which is how
        // "<</MCID 0>>" lists a name and then a number.
        std::string out = operand.IsArray() ? "[" : "<<";
        bool first = true;
        for (const TPDFOperand& item : operand.Items()) {
            out += (first ? "" : " ") + Format(item);
            first = false;
        }
        return out + (operand.IsArray() ? "]" : ">>");
    }
    }
    // Reached only when Kind holds none of the listed kinds.
    return "?";
}

// An object's text on one line.
std::string OneLine(const TPDFObject* object)
{
    std::string out;
    for (char c : object->WriteText()) {
        if (c == '\n') {
            // Each newline from WriteText becomes one space, unless the text so far is empty or
            // already ends in a space, "<" or "[". This means no doubled spaces and no space right
            // after an opener.
            if (!out.empty() && out.back() != ' ' && out.back() != '<' && out.back() != '[')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    // Tightens spacing inside brackets, so "[ 0 0 ]" becomes "[0 0]". Each search resumes where
    // the last replacement was made, so a run such as "[ [ 1" collapses fully to "[[1".
    for (const auto& [from, to] : {std::pair{" >>", ">>"}, std::pair{"[ ", "["}, std::pair{" ]", "]"}}) {
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at))
            out.replace(at, std::string_view(from).size(), to);
    }
    return out;
}

// Writes every call as a line of text: the operator and its operands, "?"
// and the word for an unknown operator, and "image" with the dictionary and
// the data for an inline image.
class TRecorder : public TPDFContentClient {
public:
    void Operator(TPDFContentOperator op, TPDFOperands& operands) override
    {
        // Records the operator's table name followed by every operand, padded missing ones
        // included, so "1 0 RG" records "RG _ 1 0".
        std::string call(ContentOperatorInfo(op).Name);
        for (std::size_t i = 0; i < operands.Count(); ++i)
            call += " " + Format(operands[i]);
        Calls.push_back(call);
        // Take(0) is called for the KeepFor operator; the d1 test below shows that the same six
        // numbers then reach the following cm.
        if (op == KeepFor)
            operands.Take(0);
        // A StopAt of zero never stops. Otherwise Stop is requested once the total number of
        // recorded lines reaches StopAt; since Calls keeps growing across runs, this total is not
        // counted per run.
        if (StopAt && Calls.size() == StopAt)
            Reader->Stop();
    }
    void InlineImage(const TPDFInlineImage& image) override
    {
        // The image dictionary is flattened by OneLine, followed by one space and the data bytes
        // as read.
        Calls.push_back("image " + OneLine(image.Dictionary) + " " + std::string(image.Data));
    }
    void UnknownOperator(std::string_view keyword, TPDFOperands& operands) override
    {
        // Unknown keywords record "?", the keyword and how many operands they saw, so "BX 1 2 foo"
        // gives "?foo 2".
        Calls.push_back("?" + std::string(keyword) + " " + std::to_string(operands.Count()));
    }

    // One line per callback, in call order. The list is never cleared, so a second Run on the same
    // recorder appends to it.
    std::vector<std::string> Calls;
    // An operator whose operands stay on the stack for later ones.
    TPDFContentOperator KeepFor = TPDFContentOperator::EndCompatibility;
    std::size_t StopAt = 0;
    // Must point at the running reader whenever StopAt is used; Read sets it to its own reader.
    TPDFContentReader* Reader = nullptr;
};

// One run's outcome: the recorded lines, the warning messages, and Run's result.
struct TRun {
    std::vector<std::string> Calls;
    std::vector<std::string> Warnings;
    bool Complete = false;
};

// A fresh context per call keeps warnings from other runs out; limits fall back to TPDFLimits' own
// defaults when none are given.
TRun Read(std::string_view content, const TPDFLimits& limits = {})
{
    TPDFContext context(limits);
    TRecorder recorder;
    TPDFContentReader reader(context, recorder);
    recorder.Reader = &reader;
    TRun run;
    // The damaged-content cases show Run returning false when the content ends inside an unclosed
    // string or inline image, or when a limit stops it.
    run.Complete = reader.Run(content);
    run.Calls = recorder.Calls;
    for (const TPDFWarning& warning : context.Warnings())
        run.Warnings.push_back(warning.Message);
    return run;
}

struct TCase {
    std::string Content;
    std::vector<std::string> Calls;
};

// Warnings are checked only for being present or absent, and the first message is printed on a
// mismatch.
void ExpectCases(const std::vector<TCase>& cases, bool warningsExpected)
{
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Content);
        const TRun run = Read(c.Content);
        EXPECT_EQ(run.Calls, c.Calls);
        EXPECT_EQ(run.Warnings.empty(), !warningsExpected) << (run.Warnings.empty() ? "" : run.Warnings.front());
    }
}

} // namespace

TEST(PDFContentReader, OperatorTableFindsEveryOperatorAndNothingElse)
{
    // Each table entry must be found by its name and must map back, by its operator, to the very
    // same entry.
    for (const TPDFContentOperatorInfo& info : PDFContentOperators) {
        const TPDFContentOperatorInfo* found = FindContentOperator(info.Name);
        ASSERT_NE(found, nullptr) << info.Name;
        EXPECT_EQ(found->Operator, info.Operator);
        EXPECT_EQ(&ContentOperatorInfo(info.Operator), found);
    }
    // Near misses, the empty word and object-syntax keywords such as "R", "obj" and "true" must
    // not be taken for operators.
    for (const char* word : {"", "Bx", "bi", "scnx", "ET1", "TJJ", "R", "obj", "true", "*", "d2"})
        EXPECT_EQ(FindContentOperator(word), nullptr) << word;
}

TEST(PDFContentReader, EveryOperatorReachesTheClientWithItsOperandCount)
{
    for (const TPDFContentOperatorInfo& info : PDFContentOperators) {
        // BI, ID and EI are skipped because they belong to inline images, which reach InlineImage
        // rather than Operator.
        if (info.Name == "BI" || info.Name == "ID" || info.Name == "EI")
            continue;
        SCOPED_TRACE(info.Name);
        const TRun run = Read(std::string(info.Name));
        ASSERT_EQ(run.Calls.size(), 1u);
        // Fixed counts are padded with missing operands; colour operators see what is there.
        const std::size_t padding = info.Operands > 0 ? static_cast<std::size_t>(info.Operands) : 0;
        std::string expected(info.Name);
        for (std::size_t i = 0; i < padding; ++i)
            expected += " _";
        EXPECT_EQ(run.Calls[0], expected);
        EXPECT_TRUE(run.Complete);
    }
}

TEST(PDFContentReader, OperandsAsTheLexerReadsThem)
{
    // None of these cases may warn. In "/A/B gs" only /B is taken and /A is left over, and in "/N
    // true false null 4 SC" the colour operator takes only the trailing 4.
    ExpectCases(
        {
            {"q 1 0 0 1 10 20 cm Q", {"q", "cm 1 0 0 1 10 20", "Q"}},
            {"0 0 m 10 .5 l -1 +2 3. 4 5 6 c h S", {"m 0 0", "l 10 0.5", "c -1 2 3 4 5 6", "h", "S"}},
            // Numbers are never references: "0 0 RG" is no "0 0 R".
            {"1 0 0 RG 1 0 RG", {"RG 1 0 0", "RG _ 1 0"}},
            {"BT /F#31 12 Tf (a\\)b\\051) Tj [(A) -500 <42>] TJ 1 2 (c)\" (d)' ET",
             {"BT", "Tf /F1 12", "Tj (a)b))", "TJ [(A) -500 <B>]", "\" 1 2 (c)", "' (d)", "ET"}},
            // A property list is one operand, whatever ">" its strings hold.
            {"/Span <</MCID 0 /Alt (x>y) /Sub <</A [1 2]>>>> BDC EMC",
             {"BDC /Span <</MCID 0 /Alt (x>y) /Sub <</A [1 2]>>>>", "EMC"}},
            // Comments are no content, operators in them included.
            {"% q 1 0 0 1 5 5 cm\n0 g%1 g\rf", {"g 0", "f"}},
            {"/A/B gs [[1 2][3]] 0 d", {"gs /B", "d [[1 2] [3]] 0"}},
            {"/P0 scn 0.5 0.25 /P1 SCN 1 0 0 sc /N true false null 4 SC",
             {"scn /P0", "SCN 0.5 0.25 /P1", "sc 1 0 0", "SC 4"}},
            {"/Im1 Do /Sh sh /GS gs /Perceptual ri 50 i /Tag MP /Tag /P DP /Tag BMC",
             {"Do /Im1", "sh /Sh", "gs /GS", "ri /Perceptual", "i 50", "MP /Tag", "DP /Tag /P", "BMC /Tag"}},
            {"1000 0 d0 1000 0 0 0 750 750 d1", {"d0 1000 0", "d1 1000 0 0 0 750 750"}},
            // Compatibility sections pass unknown operators silently.
            {"BX 1 2 foo EX 3 w", {"BX", "?foo 2", "EX", "w 3"}},
        },
        false);
}

TEST(PDFContentReader, OperandsThatAnOperatorDoesNotTakeStayForLaterOnes)
{
    // cm takes the top six of seven numbers, leaving 5 for w. "3 4 cm" pads the missing slots in
    // front. Q takes nothing, so 7 and 8 wait for l.
    ExpectCases(
        {
            {"5 1 2 3 4 5 6 cm w", {"cm 1 2 3 4 5 6", "w 5"}},
            {"3 4 cm", {"cm _ _ _ _ 3 4"}},
            {"7 8 Q l", {"Q", "l 7 8"}},
            // Only the numbers on top are colour components.
            {"/Name 0.5 sc", {"sc 0.5"}},
        },
        false);

    // A client may leave its operands, as the renderer does for d1.
    TPDFContext context;
    TRecorder recorder;
    // With KeepFor set to d1, the operands d1 saw stay for cm, which receives 1 to 6 instead of
    // padding.
    recorder.KeepFor = TPDFContentOperator::SetCacheDevice;
    TPDFContentReader reader(context, recorder);
    EXPECT_TRUE(reader.Run("1 2 3 4 5 6 d1 cm n"));
    EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"d1 1 2 3 4 5 6", "cm 1 2 3 4 5 6", "n"}));
}

TEST(PDFContentReader, OperandViewsStackAndObjects)
{
    struct TClient : TPDFContentClient {
        void Operator(TPDFContentOperator op, TPDFOperands& operands) override
        {
            if (op == TPDFContentOperator::SetLineWidth) {
                EXPECT_EQ(operands.Count(), 1u);
                // When w runs, BDC has already taken /Span and the dictionary, so /Tag, (s) and
                // 2.5 remain on the stack while w's own view holds only 2.5.
                EXPECT_EQ(operands.Stack().Count(), 3u);
                EXPECT_EQ(operands.Last(4).Count(), 4u);
                // Last(4) reaches one slot below the three-item stack, so index 0 is a padded
                // Missing and /Tag lands at index 1.
                EXPECT_EQ(operands.Last(4)[0].Kind, TPDFOperandKind::Missing);
                EXPECT_EQ(operands.Last(4).Bytes(1), "Tag");
                EXPECT_EQ(operands.Number(0), 2.5);
                // OperatorPosition is the offset of "w" in the content, and Position is the offset
                // just past it.
                EXPECT_EQ(Reader->OperatorPosition(), Reader->Content().find(" w") + 1);
                EXPECT_EQ(Reader->Position(), Reader->Content().find(" w") + 2);
            } else if (op == TPDFContentOperator::ShowTextArray) {
                // An array that the operator ended.
                EXPECT_EQ(operands[0].Text, "[(a) 1");
            } else if (op == TPDFContentOperator::BeginMarkedContentProps) {
                TPDFStructure store;
                // ToObject builds operand 1 into an object held by store. Index 5 is past the two
                // operands and yields null.
                auto* properties = PDFCast<TPDFDictionary>(operands.ToObject(1, store));
                ASSERT_NE(properties, nullptr);
                EXPECT_EQ(properties->GetInteger("MCID", -1), 7);
                EXPECT_EQ(operands[1].Text, "<< /MCID 7 >>");
                EXPECT_EQ(operands[0].Text, "/Span");
                EXPECT_EQ(operands.Bytes(0), "Span");
                // A dictionary operand has empty Bytes; its source text is in Text.
                EXPECT_EQ(operands.Bytes(1), "");
                EXPECT_EQ(operands.ToObject(5, store), nullptr);
            }
            ++Calls;
        }
        void InlineImage(const TPDFInlineImage&) override {}
        TPDFContentReader* Reader = nullptr;
        int Calls = 0;
    } client;
    TPDFContext context;
    TPDFContentReader reader(context, client);
    client.Reader = &reader;
    EXPECT_TRUE(reader.Run("/Span << /MCID 7 >> BDC /Tag (s) 2.5 w [(a) 1\nTJ"));
    // Three calls are expected: BDC, w and TJ, where TJ ends the array that was never closed.
    EXPECT_EQ(client.Calls, 3);
}

TEST(PDFContentReader, StreamsOfAnArrayJoinWithALineFeed)
{
    TPDFContext context;
    TRecorder recorder;
    TPDFContentReader reader(context, recorder);
    // The streams are joined with a line feed. This keeps "Q" and "q" at the seams as separate
    // tokens, and the string split across "(a" and "b) Tj" reads as a, a newline, and b.
    const std::vector<std::string_view> streams = {"0 0 m 5 5 l S Q", "q 2 w", "(a", "b) Tj"};
    EXPECT_TRUE(reader.Run(streams));
    EXPECT_EQ(recorder.Calls, (std::vector<std::string>{"m 0 0", "l 5 5", "S", "Q", "q", "w 2", "Tj (a\nb)"}));
    EXPECT_EQ(TPDFContentReader::JoinStreams(streams), "0 0 m 5 5 l S Q\nq 2 w\n(a\nb) Tj");
    // An empty list joins to an empty string.
    EXPECT_EQ(TPDFContentReader::JoinStreams({}), "");
}

TEST(PDFContentReader, InlineImagesWithAndWithoutAbbreviations)
{
    // Abbreviated keys, and the values of ColorSpace, Filter and DecodeParms, are expanded in the
    // dictionary the client gets, so /W becomes /Width and /G becomes /DeviceGray. A key named
    // /CMYK stays as written, while the same name as a ColorSpace value becomes /DeviceCMYK. White
    // space inside the hex string is dropped, and "ID  EI" gives empty data.
    ExpectCases(
        {
            {"q BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00FF00FF> EI Q",
             {"q",
              "image <</Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /ASCIIHexDecode>> "
              "00FF00FF>",
              "Q"}},
            {"BI /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID abc\nEI",
             {"image <</Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB>> abc"}},
            {"BI /IM true /W 8 /H 1 /D [1 0] /I true /F [/A85 /Fl /RL /CCF /DCT /LZW] "
             "/DP [null <</K -1 /Columns 8>>] ID x EI",
             {"image <</ImageMask true /Width 8 /Height 1 /Decode [1 0] /Interpolate true /Filter [/ASCII85Decode "
              "/FlateDecode /RunLengthDecode /CCITTFaxDecode /DCTDecode /LZWDecode] /DecodeParms [null <</K -1 "
              "/Columns 8>>]>> x"}},
            {"BI /CS [/I /RGB 1 <FF0000 00FF00>] /W 2 /H 1 /BPC 1 ID \x40 EI",
             {"image <</ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /Width 2 /Height 1 /BitsPerComponent 1>> "
              "\x40"}},
            {"BI /CMYK /CMYK /CS /CMYK ID  EI 0 g", {"image <</CMYK /CMYK /ColorSpace /DeviceCMYK>> ", "g 0"}},
            // Two images in a row, and one that ends the content.
            {"BI /W 1 ID a EI BI /W 2 ID b EI", {"image <</Width 1>> a", "image <</Width 2>> b"}},
        },
        false);
}

TEST(PDFContentReader, InlineImageDataHoldingEI)
{
    // The explicit length of 19 keeps the embedded zero byte. The data holds "EI" more than once,
    // yet with the DCT filter the image runs on to the final "\nEI Q", taking all of binary.
    const std::string binary = std::string("\xFF\xD8 EI \x01\x02\x80junk\nEI\n\x00\xFF", 19) + "\nEI ) ";
    const std::string content = "q BI /W 4 /H 4 /CS /G /BPC 8 /F /DCT ID " + binary + "\nEI Q";
    const TRun run = Read(content);
    // Three calls are expected: q, the image, and Q.
    ASSERT_EQ(run.Calls.size(), 3u);
    EXPECT_EQ(run.Calls[1], "image <</Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                            "/DCTDecode>> " +
                                binary);
    EXPECT_EQ(run.Calls[2], "Q");
    EXPECT_TRUE(run.Warnings.empty());

    // Unfiltered data of a size the dictionary gives: "EI" and what looks
    // like content inside it do not end it.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xDA\x00\x02x\nEI Q\n\xFF\xD0y EI q\xFF\xD9", 23);
    // Width 6, Height 1, a gray colour space and 8 bits give 6 bytes of data, exactly "a EI Q", so
    // the EI inside them is data and the next EI ends the image.
    ExpectCases({{"BI /W 6 /H 1 /CS /G /BPC 8 ID a EI Q\n EI 1 w",
                  {"image <</Width 6 /Height 1 /ColorSpace "
                   "/DeviceGray /BitsPerComponent 8>> a EI Q",
                   "w 1"}},
                 // No white space before EI is needed.
                 {"BI /W 1 /H 1 ID abcEI", {"image <</Width 1 /Height 1>> abc"}},
                 {"BI /W 1 /H 1 /BPC 8 /CS /RGB /L 7 /F /AHx ID 01 EI q EI n",
                  {"image <</Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length 7 /Filter "
                   "/ASCIIHexDecode>> 01 EI q",
                   "n"}},
                 // DCT data is walked marker by marker, past restart markers, to its end.
                 {"BI /W 1 /H 1 /F /DCT ID " + jpeg + "\nEI Q",
                  {"image <</Width 1 /Height 1 /Filter /DCTDecode>> " + jpeg, "Q"}},
                 // An EI after a regular data byte ends the data only when no EI stands as a token.
                 {"BI /F /AHx ID 0aEI Q EI n", {"image <</Filter /ASCIIHexDecode>> 0aEI Q", "n"}}},
                false);
}

TEST(PDFContentReader, DamagedContentWarnsAndStopsCleanly)
{
    struct TDamage {
        std::string Content;
        std::vector<std::string> Calls;
        bool Complete;
    };
    // Every case must warn. Complete is false only where the content ends inside an unclosed
    // string or inside an inline image lacking ID or EI. Stray closers, unclosed arrays and
    // dictionaries, and unknown keywords inside arrays are dropped or closed, and reading goes on;
    // in "[1 <</A ] 2>> 3] 0 d" the stray "]" inside the dictionary is dropped.
    const std::vector<TDamage> cases = {
        {"[(a) (b) TJ Q", {"TJ [(a) (b)]", "Q"}, true},
        {"/P <</MCID 1 BDC EMC", {"BDC /P <</MCID 1>>", "EMC"}, true},
        {"1 0 0 1 0 0 cm >> ] ) } { > Q", {"cm 1 0 0 1 0 0", "Q"}, true},
        {"[1 <</A ] 2>> 3] 0 d", {"d [1 <</A 2>> 3] 0"}, true},
        {"foo 1 g [1 bar 2] 0 d", {"?foo 0", "g 1", "d [1 2] 0"}, true},
        {"0 g [1 2", {"g 0"}, true},
        {"0 g (never closed Tj", {"g 0"}, false},
        // Inline images cut short, without ID or without EI.
        {"BI /W 1 /H 1 q 1 w", {"q", "w 1"}, true},
        {"q BI /W 1 /H 1", {"q"}, false},
        {"q BI /W 1 /H 1 ID abc", {"q"}, false},
        {"BI /W [1 ID ab EI n", {"image <</Width [1]>> ab", "n"}, true},
        // Only an EI that no content follows: it ends the image all the same.
        {"BI /W 1 ID ab EI \x01\x02", {"image <</Width 1>> ab", "?\x01\x02 0"}, true},
        {"ID a b EI Q", {"Q"}, true},
        {"EI Q", {"Q"}, true},
    };
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.Content);
        const TRun run = Read(c.Content);
        EXPECT_EQ(run.Calls, c.Calls);
        EXPECT_FALSE(run.Warnings.empty());
        EXPECT_EQ(run.Complete, c.Complete);
    }

    TPDFLimits shallow;
    shallow.ParseDepthLimit = 8;
    // A hundred nested arrays pass the ParseDepthLimit of 8, so reading stops after q and Q is
    // never reached.
    const TRun deep = Read("q " + std::string(100, '[') + " Q", shallow);
    EXPECT_EQ(deep.Calls, std::vector<std::string>{"q"});
    EXPECT_FALSE(deep.Complete);
}

TEST(PDFContentReader, OperatorBudgetAndOperandStackAreBounded)
{
    TPDFLimits limits;
    limits.ContentOperatorLimit = 3;
    // The limit counts unknown keywords too: q, x and q are delivered, the fourth operator stops
    // the run, and the last warning names the limit.
    const TRun budget = Read("q x q q Q", limits);
    EXPECT_EQ(budget.Calls, (std::vector<std::string>{"q", "?x 0", "q"}));
    EXPECT_FALSE(budget.Complete);
    EXPECT_NE(budget.Warnings.back().find("after 3 operators"), std::string::npos);

    TPDFContext context;
    TRecorder recorder;
    TPDFContentReader reader(context, recorder);
    // A budget set on the reader works the same way; OperatorCount still reads 2 for "q Q" under a
    // budget of 1.
    reader.SetOperatorBudget(1);
    EXPECT_FALSE(reader.Run("q Q"));
    EXPECT_EQ(reader.OperatorCount(), 2u);

    // Leftovers beyond the bound are dropped oldest first; the operands of
    // the operator are still there.
    limits = {};
    limits.ContentOperandLimit = 64;
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "9 ";
    // A thousand leftover 9s overflow the 64-operand bound. The oldest are dropped first, so cm
    // still gets its six numbers, and one warning covers all the drops.
    const TRun full = Read(many + "1 2 3 4 5 6 cm", limits);
    EXPECT_EQ(full.Calls, std::vector<std::string>{"cm 1 2 3 4 5 6"});
    EXPECT_EQ(full.Warnings.size(), 1u);
    EXPECT_TRUE(full.Complete);

    // An array of a thousand items exceeds the bound as well, but here the run stops after q, and
    // neither d nor Q arrives.
    const TRun array = Read("q [" + many + "] 0 d Q", limits);
    EXPECT_EQ(array.Calls, std::vector<std::string>{"q"});
    EXPECT_FALSE(array.Complete);
}

TEST(PDFContentReader, ManyImagesWhoseEndIsNotConfirmedAreReadInLinearTime)
{
    struct TCounter : TPDFContentClient {
        void Operator(TPDFContentOperator, TPDFOperands&) override {}
        void InlineImage(const TPDFInlineImage& image) override
        {
            Sizes += image.Data.size();
            ++Images;
        }
        std::size_t Sizes = 0;
        int Images = 0;
    } counter;
    std::string content;
    // Each image is 14 bytes, so 50000 of them make 700000 bytes. Each ends with "EI" followed by
    // byte 1, which does not confirm the end, as in the damaged case above; still, every image
    // must get its two data bytes "ab". A reader that rescanned the rest of the content for each
    // image would take quadratic time here.
    for (int i = 0; i < 50000; ++i)
        content += "BI ID ab EI \x01 ";
    TPDFContext context;
    TPDFContentReader reader(context, counter);
    EXPECT_TRUE(reader.Run(content));
    EXPECT_EQ(counter.Images, 50000);
    EXPECT_EQ(counter.Sizes, 100000u);
}

TEST(PDFContentReader, ClientStopsTheRun)
{
    TPDFContext context;
    TRecorder recorder;
    recorder.StopAt = 2;
    TPDFContentReader reader(context, recorder);
    recorder.Reader = &reader;
    // Stop requested during the second call makes Run return false, with two lines recorded.
    EXPECT_FALSE(reader.Run("q Q q Q"));
    EXPECT_EQ(recorder.Calls.size(), 2u);
    // The next run starts afresh.
    recorder.StopAt = 0;
    // Calls was not cleared, so the third line is this run's q.
    EXPECT_TRUE(reader.Run("q"));
    EXPECT_EQ(recorder.Calls.size(), 3u);
}

TEST(PDFContentReader, ANestedContentNeedsAReaderOfItsOwn)
{
    struct TNesting : TRecorder {
        void Operator(TPDFContentOperator op, TPDFOperands& operands) override
        {
            TRecorder::Operator(op, operands);
            if (op == TPDFContentOperator::PaintXObject) {
                // A Run on a reader that is already inside Run fails, for a single string and for
                // a stream list alike. Each failure adds a warning, which gives the two counted
                // below.
                EXPECT_FALSE(Reader->Run("1 w"));
                EXPECT_FALSE(Reader->Run(std::vector<std::string_view>{"2 w"}));
                TPDFContext inner;
                TRecorder recorder;
                // A separate reader with a context of its own reads the nested content normally.
                TPDFContentReader own(inner, recorder);
                EXPECT_TRUE(own.Run("3 w"));
                EXPECT_EQ(recorder.Calls, std::vector<std::string>{"w 3"});
            }
        }
    } client;
    TPDFContext context;
    TPDFContentReader reader(context, client);
    client.Reader = &reader;
    // The outer run still completes, Q included.
    EXPECT_TRUE(reader.Run(std::vector<std::string_view>{"q /Fm0 Do", "Q"}));
    EXPECT_EQ(client.Calls, (std::vector<std::string>{"q", "Do /Fm0", "Q"}));
    EXPECT_EQ(context.Warnings().size(), 2u);
}
