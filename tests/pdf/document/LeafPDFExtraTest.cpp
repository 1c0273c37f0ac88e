/*
 * Exercises the helper layer beneath the PDF code. It covers string lists (sorting, name=value
 * lookups, growth, line splitting), integer lists and a paged set of 32-bit values, file streams
 * opened by UTF-16 names, path splitting, bounds handling in memory streams, inserting bytes into
 * the middle of a stream, and text and number formatting. Items flattens a string list for
 * comparison, Wide turns a test-folder path into the UTF-16 form the file functions take, and
 * Pattern makes position-dependent bytes so that a misplaced range shows. A temporary folder from
 * the test support holds every file the tests create.
 */
#include "pdf/document/LeafPDFExtra.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace pw::pdf;

namespace {

std::vector<std::string> Items(const TLeafPDFStringList& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.GetString(i));
    return items;
}

// Goes through UTF-8 because the test folder hands out QString paths while the file functions take
// std::u16string names.
std::u16string Wide(const QString& path)
{
    return UTF8ToWide(path.toStdString());
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

TEST(LeafPDFExtra, SortedListsHoldEachTextOnce)
{
    TLeafPDFStringList plain;
    plain.SetSorted(true);
    for (const char* s : {"b", "a", "B"})
        plain.Add(s);
    EXPECT_EQ(Items(plain), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(plain.IndexOf("A"), 0);
    // Add on a sorted list returns the index of the matching text already present, here b at 1,
    // and adds nothing.
    EXPECT_EQ(plain.Add("B"), 1);

    TLeafPDFCaseSensitiveStringList exact;
    exact.SetSorted(true);
    for (const char* s : {"b", "a", "B"})
        exact.Add(s);
    // The case-sensitive list keeps both b and B and puts b before B, which is not plain byte
    // order, since B is below b in ASCII.
    EXPECT_EQ(Items(exact), (std::vector<std::string>{"a", "b", "B"}));
    EXPECT_EQ(exact.IndexOf("A"), -1);
    int index = -1;
    // Find reports absence but sets the index to the place where the text would be inserted,
    // between a and b.
    EXPECT_FALSE(exact.Find("ab", index));
    EXPECT_EQ(index, 1);

    // Switching sorting on sorts but keeps texts already present twice.
    TLeafPDFStringList later;
    for (const char* s : {"z", "m", "z", "a"})
        later.Add(s);
    later.SetSorted(true);
    EXPECT_EQ(Items(later), (std::vector<std::string>{"a", "m", "z", "z"}));
}

TEST(LeafPDFExtra, StringListEditingAndLookups)
{
    int first = 1;
    int second = 2;
    TLeafPDFStringList list;
    list.AddObject("Width=100", &first);
    list.AddObject("name=Value=x", &second);
    list.Add("plain");
    // IndexOfName compares the part before the first equals sign, ignoring case; GetValue returns
    // everything after that first sign, so Value=x keeps its own equals sign.
    EXPECT_EQ(list.IndexOfName("NAME"), 1);
    EXPECT_EQ(list.GetValue("name"), "Value=x");
    EXPECT_EQ(list.GetValue("missing"), "");
    // A line without an equals sign has no name, even when the whole line matches.
    EXPECT_EQ(list.IndexOfName("plain"), -1);
    EXPECT_EQ(list.IndexOfObject(&second), 1);
    EXPECT_EQ(list.GetObject(0), &first);
    // GetObject answers an out-of-range index with nullptr, whereas GetString further down throws.
    EXPECT_EQ(list.GetObject(7), nullptr);

    // Inserting at Count appends; every other out-of-range index in these calls is silently
    // ignored, as the unchanged list below confirms.
    list.Insert(3, "end");
    list.Insert(9, "ignored");
    list.Insert(-1, "ignored");
    list.Delete(17);
    list.SetString(42, "ignored");
    list.SetObject(-3, &first);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Width=100", "name=Value=x", "plain", "end"}));
    // Swapping gives end, name=Value=x, plain, Width=100; deleting index 1 then drops the name
    // line.
    list.Exchange(0, 3);
    list.Delete(1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"end", "plain", "Width=100"}));
    EXPECT_THROW(list.GetString(3), PDFError);

    TLeafPDFStringList copy;
    copy.AddStrings(list);
    // Adding a list to itself doubles it from 3 to 6 items and carries the object pointers along,
    // so the second copy of Width=100, at index 5, still points at first.
    copy.AddStrings(copy);
    EXPECT_EQ(copy.Count(), 6);
    EXPECT_EQ(copy.GetObject(5), &first);

    // Clearing never frees the objects and releases the item storage.
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.Capacity(), 0);
    EXPECT_EQ(first, 1);
}

TEST(LeafPDFExtra, StringListGrowsByTheRule)
{
    TLeafPDFStringList list;
    std::vector<int> capacities;
    // Capacity is recorded each time it changes while 200 items are added.
    for (int i = 0; i < 200; ++i) {
        list.Add(std::to_string(i));
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // Traced from these numbers: growth is by 4 up to 12 (0 to 4, 8, 12), by 16 up to 76 (28, 44,
    // 60, 76), and above 64 by a quarter rounded down (76+19=95, 95+23=118, 118+29=147,
    // 147+36=183, 183+45=228).
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
}

TEST(LeafPDFExtra, StringListTextLines)
{
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"x", {"x"}},
        {"", {""}},
        {"x\ny", {"x", "y"}},
        {"ab\r\n", {"ab"}},
        {"ab\r\n\r\n", {"ab", ""}},
        {"a\rb\n\nc", {"a", "b", "", "c"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {std::string("\0\0", 2), {"", ""}},
    };
    // SetText breaks lines at CR, LF, CRLF and NUL. A single break at the very end adds no empty
    // line, but an empty text gives one empty line and two NULs give two.
    for (const auto& c : cases) {
        TLeafPDFStringList list;
        list.SetText(c.Text);
        EXPECT_EQ(Items(list), c.Lines) << testing::PrintToString(c.Text);
    }
    TLeafPDFStringList list;
    list.SetText("one\ntwo");
    // GetText ends every line with CRLF, the last one included, whatever break the text was set
    // with.
    EXPECT_EQ(list.GetText(), "one\r\ntwo\r\n");
    TMemoryStream stream;
    list.SaveToStream(stream);
    // SaveToStream writes the same bytes that GetText returns.
    EXPECT_EQ(stream.Bytes(), "one\r\ntwo\r\n");
}

TEST(LeafPDFExtra, IntegerListsAndSets)
{
    TSortedNumberList numbers;
    // On an empty list NextAbove returns 0.
    EXPECT_EQ(numbers.NextAbove(5), 0);
    for (int32_t v : {30, 10, 20})
        numbers.Add(v);
    // NextAbove returns the smallest value strictly greater than the argument, or the largest
    // value when none is greater: 10 gives 20, while 30 and 99 both give 30.
    const std::pair<int32_t, int32_t> cases[] = {{5, 10}, {10, 20}, {25, 30}, {30, 30}, {99, 30}, {-7, 10}};
    for (const auto& [value, next] : cases)
        EXPECT_EQ(numbers.NextAbove(value), next) << value;

    TLeafPDFIntegerList list;
    list.Add(3);
    list.Add(-1);
    // Sort orders ascending, and GetItem throws PDFError past the end.
    list.Sort();
    EXPECT_EQ(list.GetItem(0), -1);
    EXPECT_THROW(list.GetItem(2), PDFError);

    TLPLSortedUniqueIntegerList set;
    // Contains on an empty set is false for any value and allocates nothing, as AllocatedPages
    // shows.
    EXPECT_FALSE(set.Contains(0xFFFFFFFFu));
    EXPECT_FALSE(set.Contains(70000));
    EXPECT_EQ(set.AllocatedPages(), 0u);
    // Add returns true only when the value was new.
    EXPECT_TRUE(set.Add(70000));
    EXPECT_FALSE(set.Add(70000));
    EXPECT_TRUE(set.Contains(70000));
    // Neighbouring values stay absent, although adding 70000 caused a page to be allocated.
    EXPECT_FALSE(set.Contains(70001));
    EXPECT_FALSE(set.Contains(5));
    EXPECT_EQ(set.AllocatedPages(), 1u);
    // 0xFFFFFFFF falls in a different page from 70000, so a second page is allocated.
    EXPECT_TRUE(set.Add(0xFFFFFFFFu));
    EXPECT_EQ(set.AllocatedPages(), 2u);
    // Clear frees every page as well as the values.
    set.Clear();
    EXPECT_FALSE(set.Contains(70000));
    EXPECT_EQ(set.AllocatedPages(), 0u);
}

TEST(LeafPDFExtra, WideFileStreams)
{
    pw::test::TempFolder folder;
    // The name holds accented and CJK characters, so the UTF-16 name has to carry them through to
    // create, open and check the file.
    const std::u16string name = Wide(folder.file(QString::fromUtf16(u"R\u00E9sum\u00E9 \u65E5.pdf")));
    {
        auto out = OpenWideFileStream(name, fmCreateWide);
        out->WriteText("hello world");
        EXPECT_EQ(out->Seek(6, TSeekOrigin::soBeginning), 6);
        out->WriteText("WORLD");
        // Writing hello world, overwriting from offset 6 with WORLD and then cutting to 8 bytes
        // leaves hello WO; the position, which was past the new end, is pulled back to 8.
        out->SetSize(8);
        EXPECT_EQ(out->Position(), 8);
        EXPECT_EQ(out->Size(), 8);
    }
    EXPECT_TRUE(WideFileExists(name));
    {
        auto in = OpenWideFileStream(name, 0x20);
        EXPECT_EQ(in->ReadAll(), "hello WO");
        char c = 0;
        // After ReadAll the position is at the end, so a further Read returns 0 bytes.
        EXPECT_EQ(in->Read(&c, 1), 0);
        EXPECT_EQ(in->Write("x", 1), 0); // opened for reading only
    }
    {
        // Mode 0x02 both writes and reads: the ! is appended at the end, yet ReadAll returns the
        // whole file, so ReadAll reads from the start and not from the current position.
        auto update = OpenWideFileStream(name, 0x02);
        update->Seek(0, TSeekOrigin::soEnd);
        update->WriteText("!");
        EXPECT_EQ(update->ReadAll(), "hello WO!");
    }
    // Creating again empties the file.
    EXPECT_EQ(OpenWideFileStream(name, fmCreateWide)->Size(), 0);

    // Each of these modes throws EFCreateError, whose text is just Error.
    for (uint32_t badMode : {0x03u, 0x50u, 0x123u}) {
        try {
            OpenWideFileStream(name, badMode);
            FAIL() << badMode;
        } catch (const EFCreateError& e) {
            EXPECT_STREQ(e.what(), "Error");
        }
    }
    // A missing file, a folder and an empty name all fail to open for reading.
    EXPECT_THROW(OpenWideFileStream(Wide(folder.file("missing.pdf")), 0x20), EFCreateError);
    EXPECT_THROW(OpenWideFileStream(Wide(folder.path()), 0x20), EFCreateError);
    EXPECT_THROW(OpenWideFileStream(u"", 0x20), EFCreateError);
    // WideFileExists is false for a folder.
    EXPECT_FALSE(WideFileExists(Wide(folder.path())));

    // A NUL would cut the name short at the system and reach another file.
    const std::u16string cut = name + std::u16string(1, u'\0') + u".txt";
    // A name with an embedded NUL is refused both for reading and for creating; the existence
    // check and removal refuse it too, and the real file is left in place.
    EXPECT_THROW(OpenWideFileStream(cut, 0x20), EFCreateError);
    EXPECT_THROW(OpenWideFileStream(cut, fmCreateWide), EFCreateError);
    EXPECT_FALSE(WideFileExists(cut));
    EXPECT_FALSE(RemoveFile(cut));
    EXPECT_TRUE(WideFileExists(name));

    EXPECT_TRUE(RemoveFile(name));
    // RemoveFile returns false once the file is already gone.
    EXPECT_FALSE(RemoveFile(name));
    EXPECT_FALSE(WideFileExists(name));
}

TEST(LeafPDFExtra, PathParts)
{
    // Both slash and backslash count as separators; the folder part keeps its trailing separator,
    // and a bare name has an empty folder part.
    EXPECT_EQ(FileNamePartW(u"/a/b/c.pdf"), u"c.pdf");
    EXPECT_EQ(FolderPartW(u"/a/b/c.pdf"), u"/a/b/");
    EXPECT_EQ(FileNamePartW(u"res\\pages\\p.jpg"), u"p.jpg");
    EXPECT_EQ(FolderPartW(u"res\\pages\\p.jpg"), u"res\\pages\\");
    EXPECT_EQ(FileNamePartW(u"plain.pdf"), u"plain.pdf");
    EXPECT_EQ(FolderPartW(u"plain.pdf"), u"");
    EXPECT_EQ(FileNamePartW(u""), u"");
    // FullPathW resolves . and .. parts, and a name with an embedded NUL gives an empty result.
    EXPECT_EQ(FullPathW(u"/a/./b/../c.pdf"), u"/a/c.pdf");
    EXPECT_EQ(FullPathW(std::u16string(u"/a\0/b", 5)), u"");
    const std::u16string relative = FullPathW(u"x.pdf");
    // A relative name is resolved against the current directory.
    EXPECT_EQ(relative, UTF8ToWide((std::filesystem::current_path() / "x.pdf").string()));
}

TEST(LeafPDFExtra, MemoryStreamFailuresMoveNothing)
{
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    TMemoryStream stream("abc");
    // Seeking far past the end is allowed and returns the new position, but writing 2 bytes at
    // top-1 would pass the int64 limit, so Write returns 0.
    EXPECT_EQ(stream.Seek(top - 1, TSeekOrigin::soBeginning), top - 1);
    EXPECT_EQ(stream.Write("xy", 2), 0);
    // From top-1, adding top overflows; from the end, 3+top overflows; 3-4 is negative. Each of
    // these seeks returns -1.
    EXPECT_EQ(stream.Seek(top, TSeekOrigin::soCurrent), -1);
    EXPECT_EQ(stream.Seek(top, TSeekOrigin::soEnd), -1);
    EXPECT_EQ(stream.Seek(-4, TSeekOrigin::soEnd), -1);
    char c = 0;
    // The position is still past the data, so Read returns 0 and the bytes are unchanged.
    EXPECT_EQ(stream.Read(&c, 1), 0);
    EXPECT_EQ(stream.Bytes(), "abc");
    // A size that the memory cannot hold throws EOSError and leaves the content as it was.
    EXPECT_THROW(stream.SetSize(top), EOSError);
    EXPECT_EQ(stream.Bytes(), "abc");
}

TEST(LeafPDFExtra, InsertIntoStreamMovesTheTail)
{
    pw::test::TempFolder folder;
    const std::string original = Pattern(200000);
    const std::string data = Pattern(70000).substr(1000, 5000);
    // The offsets are the start, just inside, 131072 and exactly the end; an offset equal to the
    // size appends.
    for (int64_t offset : {int64_t(0), int64_t(123), int64_t(131072), int64_t(200000)}) {
        TMemoryStream memory(original);
        memory.Seek(150000, TSeekOrigin::soBeginning);
        InsertIntoStream(memory, data, offset);
        std::string expected = original;
        expected.insert(static_cast<size_t>(offset), data);
        EXPECT_EQ(memory.Bytes(), expected) << offset;
        // The position follows the bytes it pointed at: it moves by the 5000 inserted bytes when
        // the insertion is at or before it (offset 123 takes 150000 to 155000) and stays at 150000
        // for offset 200000.
        EXPECT_EQ(memory.Position(), offset <= 150000 ? 155000 : 150000) << offset;

        const std::u16string name = Wide(folder.file("insert.bin"));
        {
            // The same insertion on a real file, recreated with fmCreateWide each round so that it
            // starts from the original again.
            auto file = OpenWideFileStream(name, fmCreateWide);
            file->WriteText(original);
            file->SetPosition(10);
            InsertIntoStream(*file, data, offset);
            // With the position at 10, only offset 0 lies at or before it, and it shifts the
            // position to 5010.
            EXPECT_EQ(file->Position(), offset <= 10 ? 5010 : 10);
        }
        EXPECT_EQ(OpenWideFileStream(name, 0x20)->ReadAll(), expected) << offset;
    }
    TMemoryStream small("abc");
    // An offset past the end throws PDFError, and inserting empty data changes nothing.
    EXPECT_THROW(InsertIntoStream(small, "x", 4), PDFError);
    InsertIntoStream(small, "", 1);
    EXPECT_EQ(small.Bytes(), "abc");
}

TEST(LeafPDFExtra, TextRoutines)
{
    // TextPos gives a 1-based position, so lo in hello is at 4; no match and an empty needle both
    // give 0.
    EXPECT_EQ(TextPos("lo", "hello"), 4);
    EXPECT_EQ(TextPos("x", "hello"), 0);
    EXPECT_EQ(TextPos("", "hello"), 0);
    EXPECT_EQ(TextPosW(u"\u00E9", u"caf\u00E9"), 4);
    // SubStr takes a 1-based start and a count: 2 and 3 give bcd, a start of 0 behaves like 1, a
    // count past the end is clipped, and a start past the end gives empty text.
    EXPECT_EQ(SubStr("abcdef", 2, 3), "bcd");
    EXPECT_EQ(SubStr("abcdef", 0, 2), "ab");
    EXPECT_EQ(SubStr("abcdef", 5, 99), "ef");
    EXPECT_EQ(SubStr("abcdef", 9, 1), "");
    // TrimText strips tabs and line breaks as well as spaces, while TrimBlanksW strips spaces only
    // and keeps the tab.
    EXPECT_EQ(TrimText("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimBlanksW(u" \ta "), u"\ta");
    // Upper-casing touches ASCII letters only and leaves the UTF-8 bytes of é as they are.
    EXPECT_EQ(UpperCaseText("abz\xC3\xA9"), "ABZ\xC3\xA9");
    // Flags of 0 replace the first match only; replacement text is not searched again, so aaa with
    // a turned into aa gives six letters.
    EXPECT_EQ(ReplaceSubstring("a-b-c", "-", "+", 0), "a+b-c");
    EXPECT_EQ(ReplaceSubstring("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
    EXPECT_EQ(ReplaceSubstring("xAbxab", "ab", "_", rfReplaceAll | rfIgnoreCase), "x_x_");
    EXPECT_EQ(ReplaceSubstring("aaa", "a", "aa", rfReplaceAll), "aaaaaa");
    EXPECT_EQ(ReplaceSubstringW(u"F\u00E9e", u"\u00E9", u"e", 0), u"Fee");

    // TextToIntDef allows leading spaces but not trailing ones, reads $ as hex and lets $FFFFFFFF
    // wrap to -1. It returns the default for 2147483648, which is past the int32 range, and for
    // any malformed text.
    const std::pair<const char*, int32_t> integers[] = {
        {"42", 42},
        {"-17", -17},
        {" 5", 5},
        {"$1F", 31},
        {"$FFFFFFFF", -1},
        {"2147483648", -99},
        {"-2147483648", INT32_MIN},
        {"12x", -99},
        {"", -99},
        {"$", -99},
        {"5 ", -99},
    };
    for (const auto& [text, value] : integers)
        EXPECT_EQ(TextToIntDef(text, -99), value) << text;
    EXPECT_EQ(TextToInt64Def("9223372036854775807", 0), INT64_MAX);
    // One past INT64_MAX falls back to the default.
    EXPECT_EQ(TextToInt64Def("9223372036854775808", 7), 7);
    EXPECT_EQ(IntToText(-12), "-12");
    // IntToHexText pads with zeros to the given width, in upper case, and never cuts a longer
    // value.
    EXPECT_EQ(IntToHexText(255, 4), "00FF");
    EXPECT_EQ(IntToHexText(0xABCDEF, 2), "ABCDEF");

    // FloatToText writes an upper-case E with no plus sign and no leading zeros in the exponent.
    EXPECT_EQ(FloatToText(0.1), "0.1");
    EXPECT_EQ(FloatToText(1e20), "1E20");
    EXPECT_EQ(FloatToText(-2.5e-7), "-2.5E-7");
    // In the format, 0 forces a digit and # shows one only when needed, so 0.25 with #.## loses
    // its leading zero; -0.0001 rounds to zero and loses its sign.
    EXPECT_EQ(FormatFloatText("00", 7), "07");
    EXPECT_EQ(FormatFloatText("0.00", 1.5), "1.50");
    EXPECT_EQ(FormatFloatText("#.##", 0.25), ".25");
    EXPECT_EQ(FormatFloatText("0.###", -0.0001), "0");

    std::tm t{};
    t.tm_year = 99;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    // tm_year counts from 1900 and tm_mon from 0, giving 1999 and 12; nn stands for minutes, so mm
    // stays the month.
    EXPECT_EQ(FormatDateTimeText("yyyymmdd hh:nn:ss", t), "19991231 23:59:58");

    EXPECT_EQ(CopyText("abc"), "abc");
    // A shorter text that is a prefix of the other compares lower; CompareTextExact puts abc
    // before ABC yet B after a, so it is not byte order.
    EXPECT_LT(CompareTextIgnoreCase("apple", "Banana"), 0);
    EXPECT_EQ(CompareTextIgnoreCase("ABC", "abc"), 0);
    EXPECT_GT(CompareTextIgnoreCase("abcd", "ABC"), 0);
    EXPECT_LT(CompareTextExact("abc", "ABC"), 0);
    EXPECT_GT(CompareTextExact("B", "a"), 0);
    EXPECT_EQ(CompareTextExact("same", "same"), 0);
}
