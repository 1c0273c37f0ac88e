// Maps of files that another program changes while they are mapped.

#include "pdf/document/PDFFileMap.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pw::pdf;
using pw::test::TScratchFolder;
using pw::test::WriteBytes;

namespace {

std::shared_ptr<const TPDFFileMap> MapOf(const std::filesystem::path& file)
{
    return TPDFFileMap::Open(UTF8ToWide(file.string()));
}

} // namespace

TEST(PDFFileMapTest, ChangesInPlaceAreSeenAndACutFileReadsAsZeros)
{
    TScratchFolder folder;
    const std::filesystem::path file = folder / "mapped.bin";
    const std::string content(256 * 1024, 'x');
    using TChange = std::function<void()>;
    struct TCase {
        const char* Name;
        TChange Change;
        bool Changed;
        // What the map's last byte reads afterwards.
        char Last;
    };
    const TCase cases[] = {
        // Without the guard, reading the last byte would raise SIGBUS.
        {"cut to a quarter", [&] { std::filesystem::resize_file(file, content.size() / 4); }, true, '\0'},
        {"emptied", [&] { std::filesystem::resize_file(file, 0); }, true, '\0'},
        {"written in place",
         [&] {
             std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).write("y", 1);
             // A write within the clock's tick of the first one would keep its time.
             std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
         },
         true, 'x'},
        // The map keeps the file it was made of.
        {"replaced under its name",
         [&] {
             WriteBytes(folder / "new.bin", std::string(1000, 'z'));
             std::filesystem::rename(folder / "new.bin", file);
         },
         false, 'x'},
        {"removed", [&] { std::filesystem::remove(file); }, false, 'x'},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        WriteBytes(file, content);
        const std::shared_ptr<const TPDFFileMap> map = MapOf(file);
        ASSERT_TRUE(map);
        ASSERT_EQ(map->Bytes().size(), content.size());
        EXPECT_EQ(map->Bytes().back(), 'x');
        EXPECT_FALSE(map->Changed());
        item.Change();
        EXPECT_EQ(map->Bytes().back(), item.Last);
        EXPECT_EQ(map->Changed(), item.Changed);
        // What the name leads to now is other bytes: a map of its own.
        if (std::filesystem::exists(file) && std::filesystem::file_size(file) > 0) {
            const std::shared_ptr<const TPDFFileMap> again = MapOf(file);
            ASSERT_TRUE(again);
            EXPECT_NE(again, map);
            EXPECT_EQ(again->Bytes().size(), std::filesystem::file_size(file));
        }
    }
}

TEST(PDFFileMapTest, OneMapAFileForAsLongAsItIsHeld)
{
    TScratchFolder folder;
    WriteBytes(folder / "a.bin", "first file");
    WriteBytes(folder / "b.bin", "second file");
    WriteBytes(folder / "empty.bin", "");
    const int before = TPDFFileMap::LiveCount();
    {
        const auto a = MapOf(folder / "a.bin");
        const auto again = MapOf(folder / "a.bin");
        const auto b = MapOf(folder / "b.bin");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a, again);
        EXPECT_EQ(a->Bytes(), "first file");
        EXPECT_EQ(b->Bytes(), "second file");
        EXPECT_EQ(TPDFFileMap::LiveCount(), before + 2);
        // Nothing to map: the caller reads these, and fails as it would.
        EXPECT_FALSE(MapOf(folder / "empty.bin"));
        EXPECT_FALSE(MapOf(folder / "missing.bin"));
        EXPECT_FALSE(MapOf(folder.Path()));
    }
    EXPECT_EQ(TPDFFileMap::LiveCount(), before);
}

TEST(PDFFileMapTest, AFaultOutsideItsMapsStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TScratchFolder folder;
    WriteBytes(folder / "guarded.bin", std::string(65536, 'g'));
    WriteBytes(folder / "other.bin", std::string(65536, 'o'));
    const auto guarded = MapOf(folder / "guarded.bin");
    ASSERT_TRUE(guarded);
    const std::string other = (folder / "other.bin").string();
    EXPECT_EXIT(
        {
            const int handle = ::open(other.c_str(), O_RDONLY);
            const auto* bytes =
                static_cast<const volatile char*>(::mmap(nullptr, 65536, PROT_READ, MAP_PRIVATE, handle, 0));
            std::filesystem::resize_file(other, 0);
            const char read = bytes[40000];
            std::_Exit(read == 0 ? 3 : 4);
        },
        // Killed by the fault itself, or, under AddressSanitizer, by its abort on the fault.
        [](int status) { return WIFSIGNALED(status); }, "");
}
