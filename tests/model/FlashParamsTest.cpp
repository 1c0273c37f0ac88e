/*
 * Tests TFlashParamMerger, which builds an invoke request from a function name plus numbers and
 * strings added in order. It also tests TFlashParamParser, which reads the name and arguments
 * back. Damaged requests give an empty name and no arguments instead of raising.
 */
#include "model/FlashParams.h"

#include <gtest/gtest.h>

using namespace pw;

TEST(FlashParamMerger, WritesTheRequestByteForByte)
{
    TFlashParamMerger select("d_selectElem");
    select.AddNumber("3");
    // Each number goes in its own number element inside arguments, and returntype is xml.
    EXPECT_EQ(select.Request(),
              R"(<invoke name="d_selectElem" returntype="xml"><arguments><number>3</number></arguments></invoke>)");

    TFlashParamMerger dispose("dispose");
    // With no arguments, the arguments element is written empty and self-closed.
    EXPECT_EQ(dispose.Request(), R"(<invoke name="dispose" returntype="xml"><arguments/></invoke>)");
}

TEST(FlashParamMerger, EscapesTextAndKeepsArgumentOrder)
{
    TFlashParamMerger merger("d_setText");
    merger.AddString("a & b < c \"q\"");
    merger.AddNumber("12.5");
    merger.AddString("");
    // Ampersand and less-than are escaped, double quotes stay as they are, and an empty string
    // becomes <string/>.
    EXPECT_EQ(merger.Request(),
              R"(<invoke name="d_setText" returntype="xml"><arguments>)"
              R"(<string>a &amp; b &lt; c "q"</string><number>12.5</number><string/></arguments></invoke>)");

    TFlashParamParser back(merger.Request());
    EXPECT_EQ(back.FunctionName(), "d_setText");
    EXPECT_EQ(back.Arguments(), (QStringList{"a & b < c \"q\"", "12.5", ""}));
}

TEST(FlashParamMerger, EmptyNameBuildsNoRequest)
{
    TFlashParamMerger merger("");
    merger.AddNumber("1");
    EXPECT_FALSE(merger.IsValid());
    EXPECT_TRUE(merger.Request().isEmpty());
}

TEST(FlashParamParser, ReadsNumbersAndStringsInOrder)
{
    TFlashParamParser parser(
        R"(<invoke name="c_elemMoved" returntype="xml"><arguments>)"
        R"(<string>img1</string><number>12.5</number><string>x &amp; y</string><true/></arguments></invoke>)");
    EXPECT_EQ(parser.FunctionName(), "c_elemMoved");
    // A <true/> argument reads as an empty string, keeping its slot in the list.
    EXPECT_EQ(parser.Arguments(), (QStringList{"img1", "12.5", "x & y", ""}));
}

TEST(FlashParamParser, DamagedRequestsGiveNothingWithoutRaising)
{
    // Empty, blank, unclosed, not XML, and a root other than invoke.
    const char* cases[] = {
        "",
        "   ",
        R"(<invoke name="f" returntype="xml"><arguments><string>a</string>)",
        "<<<&&&",
        R"(<call name="f"><arguments><string>a</string></arguments></call>)",
    };
    for (const char* request : cases) {
        TFlashParamParser parser(QString::fromUtf8(request));
        EXPECT_TRUE(parser.FunctionName().isEmpty()) << request;
        EXPECT_TRUE(parser.Arguments().isEmpty()) << request;
    }
    // A request with no arguments element still gives its name.
    TFlashParamParser noArguments(R"(<invoke name="ping" returntype="xml"/>)");
    EXPECT_EQ(noArguments.FunctionName(), "ping");
    EXPECT_TRUE(noArguments.Arguments().isEmpty());
}
