#include "GlyphTestSupport.h"
#include "support/FuzzSeed.h"

#include "pdf/fonts/LeafPDFType1.h"

#include <gtest/gtest.h>

using namespace pw::pdf;
using namespace pw::test;

namespace {

const std::string UrwOpenType = "/usr/share/fonts/opentype/urw-base35/";

TEST(CFFDecoder, EveryUrwOpenTypeGlyphMatchesFreeType)
{
    for (const std::string file : {"NimbusSans-Regular.otf", "C059-BdIta.otf"}) {
        const std::string path = UrwOpenType + file;
        TPDFType1Decoder decoder;
        ASSERT_EQ(decoder.LoadCFF(ReadBinaryFile(path)), 1) << file;
        EXPECT_EQ(decoder.Mode(), TPDFType1Decoder::ModeCFF);
        EXPECT_FALSE(decoder.IsCIDKeyed());
        EXPECT_EQ(decoder.WidthScale(), 1.0);
        ASSERT_EQ(decoder.GlyphCount(), FreeTypeGlyphCount(path));
        for (int g = 0; g < decoder.GlyphCount(); ++g) {
            const std::string& name = decoder.GlyphNames()[std::size_t(g)];
            ASSERT_EQ(name, FreeTypeGlyphName(path, uint32_t(g))) << g;
            bool ok = false;
            const TOutline expected = FreeTypeOutline(path, uint32_t(g), false, ok);
            ASSERT_TRUE(ok) << name;
            TRecordingCanvas canvas;
            EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFGlyphMatrix(), name, 0, 0), 1) << name;
            ASSERT_EQ(CompareOutlines(expected, canvas.Outline(), 0.01), "") << file << " " << name;
        }
    }
}

} // namespace
