/*
 * Tests the cache of installed font files. Parsers and bytes for one path are shared. Once the
 * cache is full, the entry used least recently is dropped, but pointers already handed out stay
 * valid. Missing, empty and oversized files give nothing, and a flag reports the size. Rasterizers
 * on several threads draw the same outlines they would draw from a parser loaded straight from the
 * file bytes.
 */
#include "GlyphTestSupport.h"
#include "support/TestSupport.h"

#include "pdf/fonts/InstalledFontFiles.h"
#include "pdf/fonts/InstalledFonts.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace pw::pdf;
using namespace pw::test;

namespace {

// Fixed system paths: the tests need these fonts to be installed.
const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string DejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string NimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

TEST(InstalledFontFiles, FilesAreReadOnceAndOutliveTheirPlaceInTheCache)
{
    // A capacity of two, so using a third distinct file forces one entry out.
    TInstalledFontFiles files(2);
    const std::shared_ptr<const TPDFTrueTypeParser> sans = files.Font(DejaVuSans);
    ASSERT_TRUE(sans);
    EXPECT_GT(sans->GlyphCount(), 1000);
    EXPECT_EQ(files.Font(DejaVuSans), sans);
    // The parser reads the bytes that the cache keeps, not a copy.
    const std::shared_ptr<const TFontFileBytes> bytes = files.Bytes(DejaVuSans);
    ASSERT_TRUE(bytes);
    // The pointers are equal, which shows the parser views the bytes that the cache holds.
    EXPECT_EQ(sans->Data().data(), bytes->View().data());
    EXPECT_EQ(sans->Data().size(), std::filesystem::file_size(DejaVuSans));

    // A third file drops the one used least recently; what was handed out
    // stays whole, and the file is read anew when asked again.
    ASSERT_TRUE(files.Font(DejaVuSerif));
    // Bytes also takes a slot. DejaVuSans was used last before DejaVuSerif, so loading NimbusSans
    // drops DejaVuSans.
    ASSERT_TRUE(files.Bytes(NimbusSans));
    EXPECT_EQ(files.Count(), 2u);
    TPDFTrueTypeRasterizer2 expected;
    expected.LoadFromString(ReadBinaryFile(DejaVuSans));
    // Although it has left the cache, the parser handed out earlier still reads glyph 36 the same
    // as a fresh parse does.
    EXPECT_EQ(sans->GetGlyph(36).X, expected.Parser().GetGlyph(36).X);
    const std::shared_ptr<const TPDFTrueTypeParser> again = files.Font(DejaVuSans);
    ASSERT_TRUE(again);
    // A new object, because the file was read again after being dropped.
    EXPECT_NE(again, sans);
    EXPECT_EQ(again->GlyphCount(), sans->GlyphCount());
    EXPECT_EQ(files.Count(), 2u);
}

TEST(InstalledFontFiles, MissingEmptyAndOversizedFilesGiveNothing)
{
    TempFolder folder;
    const std::string empty = folder.file("empty.ttf").toStdString();
    const std::string huge = folder.file("huge.ttf").toStdString();
    std::ofstream(empty, std::ios::binary).flush();
    {
        std::ofstream(huge, std::ios::binary) << "x";
    }
    // A file of exactly MaxSystemFontFileSize is expected to count as too large.
    std::filesystem::resize_file(huge, MaxSystemFontFileSize); // sparse: nothing is written
    struct TCase {
        std::string Path;
        bool TooLarge;
    };
    const TCase cases[] = {
        {folder.file("none.ttf").toStdString(), false},
        {folder.path().toStdString(), false}, // a folder, not a file
        {empty, false},
        {huge, true},
    };
    TInstalledFontFiles files;
    for (const TCase& c : cases) {
        // The flag starts at the opposite of the expected value, so each case proves that Font
        // writes it.
        bool tooLarge = !c.TooLarge;
        EXPECT_FALSE(files.Font(c.Path, &tooLarge)) << c.Path;
        EXPECT_EQ(tooLarge, c.TooLarge) << c.Path;
        EXPECT_FALSE(files.Bytes(c.Path)) << c.Path;
    }
    // Failed loads take no slot in the cache.
    EXPECT_EQ(files.Count(), 0u);
}

// Pages render on several threads, each with its own rasterizers, all taking
// their fonts from one cache.
TEST(InstalledFontFiles, ThreadsShareFilesSafely)
{
    struct TFace {
        const char* Family;
        bool Bold;
    };
    const std::array<TFace, 3> faces = {{{"Arial", false}, {"Arial", true}, {"Times New Roman", false}}};
    const std::array<const char*, 3> keys = {"A", "g", "ampersand"};
    constexpr int Threads = 4, Rounds = 6;
    struct TResult {
        const TPDFTrueTypeParser* Parser = nullptr;
        std::array<TOutline, 3> Outlines;
    };
    std::array<std::array<TResult, Rounds>, Threads> results;
    // A small cache of its own as well, so that files are dropped and read
    // again while other threads hold them.
    TInstalledFontFiles small(2);
    std::array<std::array<int, Rounds>, Threads> glyphCounts{};
    TFontconfigFontSource fontconfig;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round) {
                // Using (t + round) % 3 rotates the faces. Of the 24 rounds, 8 go to each face,
                // spread across all threads so the same face is loaded at the same time.
                const TFace& face = faces[std::size_t((t + round) % 3)];
                TPDFTrueTypeRasterizer2 rasterizer;
                rasterizer.GetFont().Face = face.Family;
                rasterizer.GetFont().Bold = face.Bold;
                rasterizer.LoadSystemFontData();
                TResult& result = results[std::size_t(t)][std::size_t(round)];
                // Only the address is kept; it is later compared with the parser held by the
                // shared InstalledFontFiles() cache.
                result.Parser = &rasterizer.Parser();
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    TRecordingCanvas canvas;
                    rasterizer.DrawGlyph(&canvas, TPDFMatrix(), keys[k], 0, 0);
                    result.Outlines[k] = canvas.Outline();
                }
                // Three paths pass through a cache of two, so entries are dropped while other
                // threads still hold them. A value of −1 records a failed load.
                const auto font = small.Font(fontconfig.FindFontFile(face.Family, face.Bold, false));
                glyphCounts[std::size_t(t)][std::size_t(round)] = font ? font->GlyphCount() : -1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    for (std::size_t f = 0; f < faces.size(); ++f) {
        SCOPED_TRACE(std::string(faces[f].Family) + (faces[f].Bold ? " bold" : ""));
        const std::string path = fontconfig.FindFontFile(faces[f].Family, faces[f].Bold, false);
        TPDFTrueTypeRasterizer2 expected;
        expected.LoadFromString(ReadBinaryFile(path));
        ASSERT_GT(expected.Parser().GlyphCount(), 0);
        for (int t = 0; t < Threads; ++t)
            for (int round = 0; round < Rounds; ++round) {
                // Skips rounds that drew a different face.
                if (std::size_t((t + round) % 3) != f)
                    continue;
                const TResult& result = results[std::size_t(t)][std::size_t(round)];
                EXPECT_EQ(result.Parser, InstalledFontFiles().Font(path).get()) << t << " " << round;
                EXPECT_EQ(glyphCounts[std::size_t(t)][std::size_t(round)], expected.Parser().GlyphCount());
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    TRecordingCanvas canvas;
                    expected.DrawGlyph(&canvas, TPDFMatrix(), keys[k], 0, 0);
                    ASSERT_FALSE(canvas.Outline().empty());
                    // A tolerance of 0 requires the outlines to be exactly equal.
                    EXPECT_EQ(CompareOutlines(canvas.Outline(), result.Outlines[k], 0), "") << keys[k];
                }
            }
    }
    EXPECT_LE(small.Count(), 2u);
}

} // namespace
