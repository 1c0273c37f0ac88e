// Maps of files that another program changes while they are mapped.

#include "pdf/document/PDFFileMap.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFTestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

// The kilobytes of the process's memory that the mapping starting at begin holds.
long ResidentKiB(const void* begin)
{
    std::ifstream maps("/proc/self/smaps");
    const auto start = reinterpret_cast<uintptr_t>(begin);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos)
            inside = std::stoull(line.substr(0, line.find('-')), nullptr, 16) == start;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::stol(line.substr(4));
    }
    return -1;
}

} // namespace

TEST(PDFFileMapTest, PagesLetGoAreReadAgainFromTheFileButADetachedMapKeepsItsOwn)
{
    TScratchFolder folder;
    const std::filesystem::path file = folder / "large.bin";
    std::string content(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char('a' + (i * 7 + i / 4096) % 26);
    WriteBytes(file, content);

    const std::shared_ptr<const TPDFFileMap> map = MapOf(file);
    ASSERT_TRUE(map);
    const std::string_view bytes = map->Bytes();
    ASSERT_EQ(bytes, content);
    EXPECT_GE(ResidentKiB(bytes.data()), 4000);
    // Only whole pages inside the range go; what is read later is the file's.
    TPDFFileMap::LetGo(bytes.data() + 1, bytes.data() + bytes.size());
    EXPECT_LT(ResidentKiB(bytes.data()), 100);
    EXPECT_EQ(bytes, content);
    // Bytes that no map holds are left alone.
    const std::string own = content.substr(0, 64 * 1024);
    TPDFFileMap::LetGo(own.data(), own.data() + own.size());
    EXPECT_EQ(own, content.substr(0, 64 * 1024));

    // Once detached, the map's pages are the only copy of the bytes.
    TPDFFileMap::DetachFromFile(UTF8ToWide(file.string()));
    WriteBytes(file, "written over");
    TPDFFileMap::LetGo(bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(bytes, content);
}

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
