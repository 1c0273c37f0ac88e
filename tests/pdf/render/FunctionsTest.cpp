/*
 * Checks PDF function objects made by CreatePDFFunction from dictionaries parsed into a
 * TPDFStructure. The fixture's Make parses a dictionary and turns it into a stream when data is
 * given or the type is 0 or 4. Run evaluates a function and checks its success flag, and
 * Calculator wraps a program in a type 4 dictionary with one wide domain and range pair per input
 * and output. The tests cover which types the factory accepts, sampled rounding and interpolation,
 * exponential and stitching functions with their depth and size caps, and calculator programs and
 * faults. Each calculator example is also written out as a fuzz seed.
 */
#include "pdf/render/LeafPDFFunctions.h"

#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pw::pdf {
namespace {

class FunctionsTest : public ::testing::Test {
protected:
    std::unique_ptr<TPDFFunction> Make(std::string_view dictionary, std::string data = {})
    {
        TPDFObject* object = FStore.ParseObject(dictionary);
        // Types 0 and 4 read their data from a stream, so they get one even when no data is given.
        if (!data.empty() || dictionary.find("/FunctionType 4") != std::string_view::npos ||
            dictionary.find("/FunctionType 0") != std::string_view::npos)
            object = FStore.NewStreamWithDictionary(PDFCast<TPDFDictionary>(object), std::move(data));
        return CreatePDFFunction(object);
    }
    TPDFDoubleArray Run(TPDFFunction& function, TPDFDoubleArray inputs, bool expectOk = true)
    {
        TPDFDoubleArray outputs;
        // The outputs are returned even when evaluation fails; the tests for failures ignore them.
        EXPECT_EQ(function.Evaluate(inputs, outputs), expectOk);
        return outputs;
    }
    std::unique_ptr<TPDFFunction> Calculator(std::string_view program, int inputs, int outputs)
    {
        std::string dictionary = "<< /FunctionType 4 /Domain [";
        for (int i = 0; i < inputs; ++i)
            dictionary += " -1000 1000";
        dictionary += "] /Range [";
        for (int i = 0; i < outputs; ++i)
            dictionary += " -1000 1000";
        dictionary += "] >>";
        return Make(dictionary, std::string(program));
    }
    // Holds the parsed objects the functions are made from, and the context whose warnings the cap
    // tests count.
    TPDFStructure FStore;
};

TEST_F(FunctionsTest, FactoryKnowsTheFourTypesOnly)
{
    // Type 3 with an empty Functions array is still made; type 1 and a dictionary without
    // FunctionType give null.
    EXPECT_NE(Make("<< /FunctionType 2 /Domain [0 1] >>"), nullptr);
    EXPECT_NE(Make("<< /FunctionType 3 /Domain [0 1] /Functions [] >>"), nullptr);
    EXPECT_EQ(Make("<< /FunctionType 1 /Domain [0 1] >>"), nullptr);
    EXPECT_EQ(Make("<< /Domain [0 1] >>"), nullptr);
    EXPECT_EQ(CreatePDFFunction(FStore.ParseObject("[1 2]")), nullptr);
    EXPECT_EQ(CreatePDFFunction(nullptr), nullptr);
}

TEST_F(FunctionsTest, SampledRoundsToTheNearestSampleHalvesToEven)
{
    auto f =
        Make("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", std::string("\x00\xff", 2));
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(Run(*f, {0.0})[0], 0.0);
    EXPECT_DOUBLE_EQ(Run(*f, {0.5})[0], 0.0);
    EXPECT_DOUBLE_EQ(Run(*f, {0.51})[0], 1.0);
    EXPECT_DOUBLE_EQ(Run(*f, {7.0})[0], 1.0);
}

TEST_F(FunctionsTest, GradientsInterpolateBetweenSamplesThroughStitching)
{
    // Three samples 0, 255, 0: a gradient's function rises and falls
    // between them, where a tint transform keeps the nearer sample.
    const std::string sampled = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 >>";
    auto f = Make(sampled, std::string("\x00\xff\x00", 3));
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(Run(*f, {0.2})[0], 0.0);
    f->SetInterpolated(true);
    // Once interpolated, 0.25 is half way to 255 and gives 0.5; 0.625 sits at position 1.25 and
    // gives 0.75; 3 is clamped to 1, which is the last sample, 0.
    const std::pair<double, double> cases[] = {{0, 0}, {0.25, 0.5}, {0.5, 1}, {0.625, 0.75}, {1, 0}, {3, 0}};
    for (const auto& [x, expected] : cases)
        EXPECT_NEAR(Run(*f, {x})[0], expected, 1e-12) << x;

    // A stitching function passes it on to its subfunctions.
    auto* stitching = PDFCast<TPDFDictionary>(
        FStore.ParseObject("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [] >>"));
    // With empty Bounds the one sampled subfunction covers the whole domain; at 0.25 it rounds
    // half to even, to 0, until SetInterpolated reaches it.
    PDFCast<TPDFArray>(stitching->GetValue("Functions"))
        ->Add(FStore.NewStreamWithDictionary(PDFCast<TPDFDictionary>(FStore.ParseObject(sampled)),
                                             std::string("\x00\xff\x00", 3)));
    auto stitched = CreatePDFFunction(stitching);
    ASSERT_NE(stitched, nullptr);
    EXPECT_DOUBLE_EQ(Run(*stitched, {0.25})[0], 0.0);
    stitched->SetInterpolated(true);
    EXPECT_NEAR(Run(*stitched, {0.25})[0], 0.5, 1e-12);
}

TEST_F(FunctionsTest, SampledPastTheDataReadsZeroAndOddDepthsStayDefined)
{
    // Two inputs of 4 samples each and 3 outputs need 48 bytes; 2 are given.
    auto f = Make("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [4 4] /BitsPerSample 8 >>",
                  std::string("\xff\xff", 2));
    ASSERT_NE(f, nullptr);
    // The two 0xFF bytes are the first two outputs of sample (0,0); sample (1,1) lies past the
    // data and reads zeros.
    EXPECT_EQ(Run(*f, {0, 0}), (TPDFDoubleArray{1, 1, 0}));
    EXPECT_EQ(Run(*f, {1, 1}), (TPDFDoubleArray{0, 0, 0}));
    for (const char* bits : {"0", "33", "-1"}) {
        auto odd =
            Make(std::string("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample ") + bits + " >>",
                 "\xff\xff");
        // Bit depths of 0, 33 and −1 still evaluate successfully, giving 0.
        EXPECT_EQ(Run(*odd, {1}), (TPDFDoubleArray{0})) << bits;
    }
    auto wide =
        Make("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32 >>", std::string(8, '\xff'));
    EXPECT_DOUBLE_EQ(Run(*wide, {1})[0], 1.0);
    auto huge =
        Make("<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [1e9 1e9 1e9] /BitsPerSample 8 >>", "\xff");
    EXPECT_EQ(Run(*huge, {1, 1, 1}), (TPDFDoubleArray{0}));
}

TEST_F(FunctionsTest, ExponentialWithoutRangeTakesItsOutputsFromC0)
{
    auto f = Make("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0.5] /N 2 >>");
    // x^N = 0.25, so each output is C0 + 0.25 × (C1 − C0): 0.25, 0 and 0.125.
    const TPDFDoubleArray out = Run(*f, {0.5});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0], 0.25);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 0.125);
    // A fractional power of a negative input has no value: black, not an abort.
    auto g = Make("<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>");
    Run(*g, {-0.5}, false);
}

TEST_F(FunctionsTest, StitchingPicksTheSubfunctionAtTheEnds)
{
    // Bounds 0.5 splits the domain and Encode maps each half onto 0–1, so 0.25 gives 10.5. The
    // input 0.5 already belongs to the second subfunction and gives 20.
    auto f = Make("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                  "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [11] >>"
                  "<< /FunctionType 2 /Domain [0 1] /C0 [20] /C1 [21] >> ] >>");
    EXPECT_DOUBLE_EQ(Run(*f, {0})[0], 10.0);
    EXPECT_DOUBLE_EQ(Run(*f, {0.25})[0], 10.5);
    EXPECT_DOUBLE_EQ(Run(*f, {0.5})[0], 20.0);
    EXPECT_DOUBLE_EQ(Run(*f, {1})[0], 21.0);
    // A missing subfunction cannot be evaluated.
    auto g = Make("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [ 5 << /FunctionType 2 >> ] >>");
    Run(*g, {0.1}, false);
}

TEST_F(FunctionsTest, StitchingNestingIsCapped)
{
    std::string text = "<< /FunctionType 2 /Domain [0 1] /C0 [7] /C1 [7] >>";
    // Adding the limit minus one stitching levels over the exponential leaves a total depth equal
    // to the limit, which still evaluates. One more level is still made, but evaluating it fails
    // and logs a warning.
    for (int i = 0; i < PDFFunctionNestingLimit - 1; ++i)
        text = "<< /FunctionType 3 /Domain [0 1] /Functions [" + text + "] >>";
    auto deepest = Make(text);
    EXPECT_DOUBLE_EQ(Run(*deepest, {0.3})[0], 7.0);
    auto tooDeep = Make("<< /FunctionType 3 /Domain [0 1] /Functions [" + text + "] >>");
    Run(*tooDeep, {0.3}, false);
    EXPECT_GE(FStore.Context().WarningCount(), 1u);
}

// Subfunctions named many times over are made each time: ten wide and
// three deep (1,111 functions) is made, ten wide and four deep is past the
// cap and made not at all.
TEST_F(FunctionsTest, StitchingHoldsAtMostTheNodeLimit)
{
    const auto wide = [](const std::string& inner) {
        std::string functions;
        for (int i = 0; i < 10; ++i)
            functions += inner;
        return "<< /FunctionType 3 /Domain [0 1] /Bounds [0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9] /Functions [" +
               functions + "] >>";
    };
    // Three levels, ten wide, make 1 + 10 + 100 + 1000 = 1,111 functions; a fourth level would
    // make 11,111, so Make gives null and logs exactly one warning.
    const std::string three = wide(wide(wide("<< /FunctionType 2 /Domain [0 1] /C0 [3] /C1 [3] >>")));
    auto made = Make(three);
    ASSERT_NE(made, nullptr);
    EXPECT_DOUBLE_EQ(Run(*made, {0.55})[0], 3.0);
    EXPECT_EQ(Make(wide(three)), nullptr);
    EXPECT_EQ(FStore.Context().WarningCount(), 1u);
}

TEST_F(FunctionsTest, CalculatorExamples)
{
    struct TCase {
        const char* Program;
        TPDFDoubleArray Inputs;
        double Expected;
    };
    // Worked cases: "0 -1 atan" is 180 degrees. "-8 -1 bitshift" shifts the 32-bit pattern of −8
    // right by one, which gives 2147483644. 7 idiv 2 is 3 and −7 mod 2 is −1. 2.5 rounds up to 3
    // and cvi of 3.5 is 3. The unknown name foo is skipped.
    const TCase cases[] = {
        {"{ 2 copy gt { exch } if pop }", {3, 5}, 3},
        {"{ 2 copy gt { exch } if pop }", {5, 3}, 3},
        {"{ 1 exch sub }", {0.25}, 0.75},
        {"  { 1 exch sub }\n", {0.25}, 0.75},
        {"{ 1 0 atan }", {}, 90},
        {"{ 0 -1 atan }", {}, 180},
        {"{ 0 1 atan }", {}, 0},
        {"{ -1 0 atan }", {}, 270},
        {"{ 1 3 bitshift }", {}, 8},
        {"{ 8 -3 bitshift }", {}, 1},
        {"{ 1 32 bitshift }", {}, 0},
        {"{ -8 -1 bitshift }", {}, 2147483644},
        {"{ 7 2 idiv -7 2 mod add }", {}, 2},
        {"{ 2.5 round 3.5 cvi add }", {}, 6},
        {"{ -2.7 truncate 2.2 ceiling add }", {}, 1},
        {"{ 2 10 exp log }", {}, 10 * std::log10(2.0)},
        {"{ 1 2 3 3 1 roll pop pop }", {}, 3},
        {"{ 1 2 3 2 index add add add }", {}, 7},
        {"{ 0.4 0.6 lt { 1 } { 2 } ifelse }", {}, 1},
        {"{ 0.4 0.6 lt not { 1 } { 2 } ifelse }", {}, 2},
        {"{ 0.6 0.4 lt not { 1 } { 2 } ifelse }", {}, 1},
        {"{ 1 { 1 { 2 } if } if }", {}, 2},
        {"{ 1 foo 2 add }", {}, 3},
    };
    for (const TCase& c : cases) {
        auto f = Calculator(c.Program, int(c.Inputs.size()), 1);
        ASSERT_NE(f, nullptr);
        const TPDFDoubleArray out = Run(*f, c.Inputs);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(out[0], c.Expected, 1e-9) << c.Program;
        // The seed file is named after the case's index in the array.
        pw::test::WriteFuzzSeed("pdf/render", "fuzz_pdf_calculator", "case" + std::to_string(&c - cases) + ".ps",
                                c.Program);
    }
}

TEST_F(FunctionsTest, CalculatorFaultsGiveBlackAndLeaveNothingBehind)
{
    for (const char* program : {"{ 1 0 div }", "{ 1 0 idiv }", "{ 1 0 mod }", "{ -1 sqrt }", "{ 0 ln }",
                                "{ -2 0.5 exp }", "{ 1 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy }"}) {
        auto f = Calculator(program, 0, 1);
        Run(*f, {}, false);
    }
    // The stack starts empty at every evaluation: leftovers do not pile up.
    auto f = Calculator("{ dup dup }", 1, 1);
    // "dup dup" leaves three values; if they carried over, later runs would start with a longer
    // stack.
    for (int i = 0; i < 200; ++i)
        EXPECT_DOUBLE_EQ(Run(*f, {0.5})[0], 0.5);
    // copy and index are bounded by the stack; an empty stack pops 0.
    auto g = Calculator("{ 5 copy 7 index add add }", 2, 1);
    EXPECT_DOUBLE_EQ(Run(*g, {1, 2})[0], 3.0);
    // Popping an empty stack gives 0, so every operand here is 0.
    auto h = Calculator("{ pop pop exch add }", 0, 1);
    EXPECT_DOUBLE_EQ(Run(*h, {})[0], 0.0);
    // A program nested 1000 deep fails to evaluate.
    std::string deep(1000, '{');
    auto d = Calculator(deep + " 1 " + std::string(1000, '}'), 0, 1);
    Run(*d, {}, false);
}

} // namespace
} // namespace pw::pdf
