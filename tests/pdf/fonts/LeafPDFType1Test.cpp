#include "GlyphTestSupport.h"
#include "support/FuzzSeed.h"

#include "pdf/fonts/LeafPDFType1.h"

#include <gtest/gtest.h>

using namespace pw::pdf;
using namespace pw::test;

namespace {

const std::string UrwType1 = "/usr/share/fonts/type1/urw-base35/";

struct TType1Parts {
    std::string Data;
    int64_t Length1 = 0, Length2 = 0, Length3 = 0;
};

// A URW .t1 file (clear text, binary encrypted part, zeros and
// cleartomark) split as an embedded FontFile gives it.
TType1Parts ToFontFile(const std::string& file)
{
    TType1Parts parts;
    std::size_t eexec = file.find("eexec");
    const std::size_t mark = file.rfind("cleartomark");
    if (eexec == std::string::npos || mark == std::string::npos)
        return parts;
    eexec += 5;
    while (eexec < file.size() && (file[eexec] == '\r' || file[eexec] == '\n'))
        ++eexec;
    std::size_t end = mark;
    while (end > eexec && (file[end - 1] == '0' || file[end - 1] == '\r' || file[end - 1] == '\n'))
        --end;
    parts.Data = file;
    parts.Length1 = int64_t(eexec);
    parts.Length2 = int64_t(end - eexec);
    parts.Length3 = int64_t(file.size() - end);
    return parts;
}

void LoadUrw(TPDFType1Decoder& decoder, const std::string& file)
{
    const TType1Parts parts = ToFontFile(ReadBinaryFile(UrwType1 + file));
    ASSERT_EQ(decoder.LoadType1Data(parts.Data, parts.Length1, parts.Length2, parts.Length3), 1) << file;
    ASSERT_EQ(decoder.ParseType1Header(), 1);
    decoder.ParseType1Private();
}

TEST(Type1Decoder, EveryUrwGlyphMatchesFreeType)
{
    for (const std::string file : {"NimbusSans-Regular.t1", "C059-Italic.t1", "D050000L.t1"}) {
        TPDFType1Decoder decoder;
        LoadUrw(decoder, file);
        ASSERT_GT(decoder.GlyphCount(), 100) << file;
        int compared = 0;
        for (const std::string& name : decoder.GlyphNames()) {
            const int index = FreeTypeGlyphIndex(UrwType1 + file, name);
            ASSERT_GE(index, 0) << name;
            bool ok = false;
            const TOutline expected = FreeTypeOutline(UrwType1 + file, uint32_t(index), false, ok);
            ASSERT_TRUE(ok) << name;
            TRecordingCanvas canvas;
            EXPECT_EQ(decoder.DrawGlyph(&canvas, TPDFGlyphMatrix(), name, 0, 0), 1) << name;
            const std::string difference = CompareOutlines(expected, canvas.Outline(), 0.01);
            ASSERT_EQ(difference, "") << file << " " << name;
            ++compared;
        }
        EXPECT_EQ(compared, decoder.GlyphCount());
    }
}

} // namespace
