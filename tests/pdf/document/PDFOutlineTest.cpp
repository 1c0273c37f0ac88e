// Outlines with explicit, named and action destinations checked against
// qpdf's listing, the name tree, cycles and limits in outlines, name trees
// and form fields, and the form's field kinds.

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFNameTree.h"
#include "pdf/document/PDFPageTree.h"

#include "PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace pw::pdf;
using pw::test::HasWarning;
using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;
using pw::test::TScratchFolder;

namespace {

// Four pages in two Pages nodes (objects 10 to 13) and an outline three
// levels deep whose destinations are explicit, named in the /Names /Dests
// tree, named in the catalog's /Dests, inside GoTo actions and missing.
std::string OutlineFile(const std::map<int, std::string>& replace = {})
{
    // The objects sit in a map keyed by number, so each replace entry swaps a whole object body
    // and the file is written in ascending object order, whatever the order here; the page tree
    // gives pages 10, 11, 12 and 13 the numbers 1 to 4.
    std::map<int, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /Names << /Dests 40 0 R >> /Dests 45 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 2 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 13 0 R] /Count 2 >>"},
        {10, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] >>"},
        {11, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] >>"},
        {12, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 612 792] >>"},
        {13, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 612 792] >>"},
        {20, "<< /Type /Outlines /First 21 0 R /Last 26 0 R /Count 3 >>"},
        {21, "<< /Title (Chapter 1) /Parent 20 0 R /Next 25 0 R /First 22 0 R /Last 24 0 R /Count 2 "
             "/Dest [10 0 R /XYZ 0 792 0] >>"},
        {22, "<< /Title (Section 1.1) /Parent 21 0 R /Next 24 0 R /First 23 0 R /Last 27 0 R /Count 2 "
             "/Dest (sec11) >>"},
        {23, "<< /Title (Item 1.1.1) /Parent 22 0 R /Next 27 0 R /A << /S /GoTo /D (item111) >> >>"},
        {27, "<< /Title (Item 1.1.2) /Parent 22 0 R /Prev 23 0 R /Dest /inDests >>"},
        {24, "<< /Title (Section 1.2) /Parent 21 0 R /Prev 22 0 R /Dest 47 0 R >>"},
        {25, "<< /Title <FEFF0047007200FC00DF0065> /Parent 20 0 R /Prev 21 0 R /Next 26 0 R /First 28 0 R "
             "/Last 28 0 R /Count 1 /A << /S /GoTo /D [13 0 R /Fit] >> >>"},
        {28, "<< /Title (Deep) /Parent 25 0 R /Dest 46 0 R >>"},
        {26, "<< /Title (Chapter 3) /Parent 20 0 R /Prev 25 0 R >>"},
        {40, "<< /Kids [41 0 R 42 0 R] >>"},
        {41, "<< /Limits [(a) (m)] /Names [(item111) [11 0 R /Fit] (k) [10 0 R /Fit]] >>"},
        {42, "<< /Limits [(n) (z)] /Names [(sec11) [12 0 R /Fit] (x) [13 0 R /Fit]] >>"},
        {45, "<< /inDests [13 0 R /Fit] >>"},
        {46, "[12 0 R /FitH 100]"},
        {47, "[11 0 R /Fit]"},
    };
    // operator[] also inserts, so a replacement may add an object number that is not in the list.
    for (const auto& [number, body] : replace)
        objects[number] = body;
    TPDFFileBuilder file;
    for (const auto& [number, body] : objects)
        file.Object(number, body);
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

// One outline item as both walks report it: depth with 0 for top-level items, the title in UTF-8,
// and the 1-based page, 0 where no destination leads to a page, as for Chapter 3.
struct TItem {
    int Level;
    std::string Title;
    int Page;
    bool operator==(const TItem&) const = default;
};

// Lets gtest print items when an EXPECT_EQ on TItem values or vectors of them fails.
std::ostream& operator<<(std::ostream& out, const TItem& item)
{
    return out << "(" << item.Level << ", " << item.Title << ", " << item.Page << ")";
}

// The outline as the import walks it: first item, first child, next; by
// object number, and the object numbers in walk order.
std::map<int, TItem> WalkOutline(TPDFDocument& document, std::vector<int>* order = nullptr)
{
    std::map<int, TItem> items;
    std::vector<std::pair<TPDFIndRef*, int>> stack;
    if (TPDFIndRef* first = document.FirstOutline())
        stack.push_back({first, 0});
    // Depth first; siblings are pushed as they are found so the walk stays in order.
    while (!stack.empty()) {
        auto [item, level] = stack.back();
        stack.pop_back();
        // Items are keyed by object number, so an item reached twice would keep one entry; the
        // size checks in the cycle test therefore count distinct objects.
        items[item->ReferencedNumber()] =
            TItem{level, WideToUTF8(document.OutlineTitle(item)), document.OutlineItemPage(item)};
        if (order)
            order->push_back(item->ReferencedNumber());
        // The next sibling is pushed before the first child, so the child pops first and the walk
        // is preorder: after 21, first 25 and then 22 are pushed, 22 pops, and 25 waits until the
        // subtrees of 22 and 24 are done, giving 21, 22, 23, 27, 24, 25, 28, 26.
        if (TPDFIndRef* next = document.NextOutline(item))
            stack.push_back({next, level});
        if (TPDFIndRef* child = document.FirstChildOutline(item))
            stack.push_back({child, level + 1});
    }
    return items;
}

// qpdf's outline listing: level from the indentation of each item's keys.
std::map<int, TItem> QpdfOutline(const std::string& json)
{
    // Reads the JSON line by line rather than parsing it, keeping for each indentation the last
    // page and object seen.
    std::map<int, TItem> items;
    std::map<std::size_t, int> pageAt;
    std::map<std::size_t, int> objectAt;
    // destpageposfrom1 is qpdf's 1-based page; null becomes 0, the same value the walk gives an
    // item without a page.
    const std::regex page("^( *)\"destpageposfrom1\": (null|[0-9]+),?$");
    const std::regex object("^( *)\"object\": \"([0-9]+) 0 R\",?$");
    const std::regex title("^( *)\"title\": \"(.*)\",?$");
    std::istringstream lines(json);
    std::string line;
    std::smatch m;
    // A title line takes the object and page recorded at its own indentation, so this relies on
    // both coming before the title within each item; the level is (indent - 6) / 4, so indents 6,
    // 10 and 14 give levels 0, 1 and 2.
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, page))
            pageAt[m[1].length()] = m[2] == "null" ? 0 : std::stoi(m[2]);
        else if (std::regex_match(line, m, object))
            objectAt[m[1].length()] = std::stoi(m[2]);
        else if (std::regex_match(line, m, title))
            items[objectAt[m[1].length()]] =
                TItem{static_cast<int>(m[1].length() - 6) / 4, m[2], pageAt[m[1].length()]};
    }
    return items;
}

} // namespace

TEST(PDFOutline, TitlesLevelsAndPagesEqualQpdfsListing)
{
    TScratchFolder folder;
    const std::string bytes = OutlineFile();
    pw::test::WriteBytes(folder / "outline.pdf", bytes);
    // The generated file is also kept as a seed for the page tree fuzzer.
    pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_page_tree", "outline.pdf", bytes);
    std::string json;
    ASSERT_EQ(RunCommand("qpdf --json --json-key=outlines " + Quoted(folder / "outline.pdf"), &json), 0) << json;
    const std::map<int, TItem> expected = QpdfOutline(json);
    // Eight items: two chapters with sections, their items, Deep and Chapter 3.
    ASSERT_EQ(expected.size(), 8u) << json;

    // The same through qpdf's object streams.
    std::string output;
    // The packed copy holds the objects in object streams, so the second load reads the outline
    // through them.
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate --preserve-unreferenced " + Quoted(folder / "outline.pdf") +
                             " " + Quoted(folder / "packed.pdf"),
                         &output),
              0)
        << output;
    for (const char* name : {"outline.pdf", "packed.pdf"}) {
        SCOPED_TRACE(name);
        TPDFDocument document;
        ASSERT_TRUE(document.LoadFromString(pw::test::ReadBytes(folder / name)));
        std::vector<int> order;
        const std::map<int, TItem> ours = WalkOutline(document, &order);
        // In the unpacked file the object numbers match qpdf's, so the maps compare directly and
        // the walk order is checked against the preorder traced in WalkOutline.
        if (std::string(name) == "outline.pdf") {
            EXPECT_EQ(ours, expected);
            EXPECT_EQ(order, (std::vector<int>{21, 22, 23, 27, 24, 25, 28, 26}));
        } else {
            // qpdf renumbers: compare in walk order.
            std::vector<TItem> mine, theirs;
            for (int number : order)
                mine.push_back(ours.at(number));
            // Mapping the expected walk order through qpdf's listing of the unpacked file gives
            // the items the packed file must yield, in the same sequence.
            for (int number : {21, 22, 23, 27, 24, 25, 28, 26})
                theirs.push_back(expected.at(number));
            EXPECT_EQ(mine, theirs);
        }
    }
}

TEST(PDFOutline, DestinationsByIndexDictionaryAndDuplicateName)
{
    // Section 1.2 points to page index 1; Section 1.1's name is held as a
    // dictionary and listed twice, the later entry winning.
    TPDFDocument document;
    // Object 24 now gives a bare page index, and object 42 holds sec11 twice, each value a
    // dictionary whose /D is the destination array.
    ASSERT_TRUE(document.LoadFromString(OutlineFile({
        {24, "<< /Title (Section 1.2) /Parent 21 0 R /Prev 22 0 R /Dest [1 /Fit] >>"},
        {42, "<< /Limits [(n) (z)] /Names [(sec11) << /D [10 0 R /Fit] >> (sec11) << /D [12 0 R /Fit] >>] >>"},
    })));
    const std::map<int, TItem> items = WalkOutline(document);
    // The index is zero-based: 1 is the second page, object 11.
    EXPECT_EQ(items.at(24).Page, 2);
    auto* section = PDFCast<TPDFDictionary>(document.GetObject(24));
    // By this point the stored destination holds that page's reference in place of the index.
    EXPECT_EQ(section->GetValue("Dest")->WriteText(), "[ 11 0 R /Fit ]");
    // The later sec11 entry, [12 0 R /Fit], wins over the earlier one on object 10, so page 3
    // rather than 1.
    EXPECT_EQ(items.at(22).Page, 3);
    // The title, written as hex text with a byte order mark, comes out as UTF-8.
    EXPECT_EQ(items.at(25).Title, "Grüße");
    EXPECT_EQ(items.at(26).Page, 0);
    // PageIndexOfPageRef is zero-based, so object 13 is the fourth page; object 20, the outline
    // root, is no page and gives 0.
    EXPECT_EQ(document.PageIndexOfPageRef(document.ObjectStore().NewIndRef(13, 0)), 3);
    EXPECT_EQ(document.PageIndexOfPageRef(document.ObjectStore().NewIndRef(20, 0)), 0);
    // inDests is found in the catalog's /Dests dictionary rather than the name tree, as the
    // two-item array [13 0 R /Fit].
    EXPECT_EQ(PDFCast<TPDFArray>(document.FindNamedDestination("inDests"))->Count(), 2);
    EXPECT_EQ(document.FindNamedDestination("nowhere"), nullptr);

    // A document without outlines gets an empty outline root and no items.
    TPDFDocument blank;
    blank.NewDocument();
    EXPECT_EQ(blank.FirstOutline(), nullptr);
    // NewDocument writes an /Outlines reference into the catalog even though there are no items.
    EXPECT_TRUE(PDFCast<TPDFIndRef>(blank.GetCatalog()->GetValue("Outlines")));
}

TEST(PDFOutline, CyclesAndOverlongOutlinesEndWithAWarning)
{
    struct Case {
        const char* What;
        std::map<int, std::string> Replace;
        std::size_t Items;
        const char* Warning;
    };
    // In each case the walk still yields all eight distinct items: Chapter 3 pointing back to
    // Chapter 1, Deep naming itself as both child and sibling, and Item 1.1.2's child being
    // Chapter 1, two levels up, each reach an item a second time and warn.
    const std::vector<Case> cases = {
        {"next loops back to the first item",
         {{26, "<< /Title (Chapter 3) /Parent 20 0 R /Next 21 0 R >>"}},
         8,
         "reached a second time"},
        {"first child is the item itself",
         {{28, "<< /Title (Deep) /Parent 25 0 R /First 28 0 R /Next 28 0 R >>"}},
         8,
         "reached a second time"},
        {"child leads back to its grandparent",
         {{27, "<< /Title (Item 1.1.2) /Parent 22 0 R /First 21 0 R >>"}},
         8,
         "reached a second time"},
        // /Parent is never followed by the walk: a loop there changes nothing.
        {"parents in a loop",
         {{21, "<< /Title (Chapter 1) /Parent 22 0 R /Next 25 0 R /First 22 0 R >>"},
          {22, "<< /Title (Section 1.1) /Parent 21 0 R /Next 24 0 R /First 23 0 R >>"}},
         8,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh context per case, so a warning from one case cannot satisfy the next.
        TPDFContext context;
        TPDFDocument document(context);
        const std::string bytes = OutlineFile(c.Replace);
        ASSERT_TRUE(document.LoadFromString(bytes));
        EXPECT_EQ(WalkOutline(document).size(), c.Items);
        if (*c.Warning) {
            EXPECT_TRUE(HasWarning(context, c.Warning));
        }
        // A second walk gives the same.
        EXPECT_EQ(WalkOutline(document).size(), c.Items);
    }

    // A long chain of siblings stops at the job's limit.
    TPDFFileBuilder file;
    // Fifty items, T0 to T49, in one /Next chain; the last points at object 150, which is never
    // written.
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    file.Object(3, "<< /First 100 0 R >>");
    for (int i = 0; i < 50; ++i)
        file.Object(100 + i, "<< /Title (T" + std::to_string(i) + ") /Next " + std::to_string(101 + i) + " 0 R >>");
    file.Finish("/Root 1 0 R");
    // With OutlineItemLimit at 20 the walk stops after the twentieth item, well before the chain
    // ends.
    TPDFLimits limits;
    limits.OutlineItemLimit = 20;
    TPDFContext context(limits);
    TPDFDocument document(context);
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    EXPECT_EQ(WalkOutline(document).size(), 20u);
    EXPECT_TRUE(HasWarning(context, "more than 20 items"));
}

TEST(PDFNameTree, LookupFollowsLimitsAndEndsInLoops)
{
    TPDFContext context;
    TPDFDocument document(context);
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 3 0 R >> >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Root kids: 4 covers a to c through a further kid, 5 is a leaf for d to f, and 7 covers x to
    // z.
    file.Object(3, "<< /Kids [4 0 R 5 0 R 7 0 R] >>");
    file.Object(4, "<< /Limits [(a) (c)] /Kids [6 0 R] >>");
    // e appears twice; the later pair gives the value.
    file.Object(5, "<< /Limits [(d) (f)] /Names [(d) 1 (e) 2 (e) 3] >>");
    file.Object(6, "<< /Limits [(a) (c)] /Names [(a) 10 (b) 11] >>");
    // A node that lists itself, within its own limits.
    file.Object(7, "<< /Limits [(x) (z)] /Kids [7 0 R] >>");
    file.Object(8, "<< /Names [(a) 1] /Kids [] >>");
    file.Finish("/Root 1 0 R");
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    TPDFDictionary* root = document.GetNamesTree("Dests");
    ASSERT_TRUE(root);
    auto value = [&](std::string_view name) {
        TPDFObject* found = NameTreeLookup(root, name);
        return found ? found->WriteText() : "none";
    };
    // b lies within 4's limits and is found in its kid 6.
    EXPECT_EQ(value("b"), "11");
    EXPECT_EQ(value("e"), "3");
    // c lies within 4's limits, but no leaf holds it.
    EXPECT_EQ(value("c"), "none");
    // q falls between the limits of every kid.
    EXPECT_EQ(value("q"), "none");
    // y lies within 7's limits, so the lookup follows 7 into itself; it gives none and warns.
    EXPECT_EQ(value("y"), "none");
    EXPECT_TRUE(HasWarning(context, "name tree leads back"));
    // Object 8 has both /Names and /Kids; looked up directly, it yields nothing even though its
    // /Names holds a.
    EXPECT_EQ(NameTreeLookup(PDFCast<TPDFDictionary>(document.GetObject(8)), "a"), nullptr);
}

TEST(PDFNameTree, DamagedTreesStillGiveTheirNamesOrNone)
{
    // Each tree is the root 3 of /Names /Dests; a value is the object it was
    // found under or none.
    struct Case {
        const char* What;
        std::map<int, std::string> Objects;
        std::vector<std::pair<const char*, const char*>> Lookups;
        const char* Warning = "";
    };
    // Expected values are WriteText output, so "1" is the integer 1 and "none" a failed lookup.
    const Case cases[] = {
        {"limits that leave out a key their leaf holds",
         {{3, "<< /Kids [4 0 R 5 0 R] >>"},
          {4, "<< /Limits [(a) (b)] /Names [(a) 1 (c) 2] >>"},
          {5, "<< /Limits [(d) (f)] /Names [(d) 3 (f) 4] >>"}},
         {{"a", "1"}, {"c", "2"}, {"f", "4"}, {"b", "none"}}},
        {"unsorted names, kids out of order, a kid without limits and one in place",
         {{3, "<< /Kids [5 0 R 4 0 R 6 0 R << /Names [(w) 9] >>] >>"},
          {4, "<< /Limits [(a) (k)] /Names [(k) 1 (b) 2 (e) 3] >>"},
          {5, "<< /Limits [(m) (z)] /Names [(z) 4 (m) 5] >>"},
          {6, "<< /Names [(q) 6] >>"}},
         {{"b", "2"}, {"e", "3"}, {"k", "1"}, {"m", "5"}, {"z", "4"}, {"q", "6"}, {"w", "9"}, {"c", "none"}}},
        {"a key twice: the leaf whose limits hold it, then the first leaf, then the last pair",
         {{3, "<< /Kids [4 0 R 5 0 R 6 0 R] >>"},
          {4, "<< /Limits [(a) (b)] /Names [(a) 1 (c) 2 (a) 3] >>"},
          {5, "<< /Limits [(c) (d)] /Names [(c) 4 (d) 5] >>"},
          {6, "<< /Limits [(c) (d)] /Names [(d) 6] >>"}},
         {{"a", "3"}, {"c", "4"}, {"d", "5"}}},
        {"a node listed twice and a loop",
         {{3, "<< /Kids [4 0 R 4 0 R 5 0 R] >>"},
          {4, "<< /Limits [(a) (b)] /Names [(a) 1] >>"},
          {5, "<< /Limits [(c) (z)] /Kids [3 0 R 6 0 R] >>"},
          {6, "<< /Limits [(c) (d)] /Names [(c) 2] >>"}},
         {{"a", "1"}, {"c", "2"}, {"y", "none"}},
         "name tree leads back"},
        {"nodes with both /Kids and /Names, or neither, and odd items",
         {{3, "<< /Kids [4 0 R 5 0 R 6 0 R 7 0 R] >>"},
          {4, "<< /Limits [(a) (b)] /Names [(a) 1] /Kids [] >>"},
          {5, "<< /Limits [(c) (d)] >>"},
          {6, "<< /Limits [(e) (h)] /Names [(e) 2 /f 3 (g)] >>"},
          {7, "(not a node)"}},
         {{"a", "none"}, {"e", "2"}, {"f", "none"}, {"g", "none"}},
         "both /Kids and /Names"},
    };
    // In the first case c lies outside leaf 4's limits of a to b yet is found there, while b,
    // inside them but not listed, gives none; in the third case c is held by the limits of both 5
    // and 6, the first of them, 5, answers with 4, and a, listed twice in 4, takes the later
    // pair's 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TPDFFileBuilder file;
        file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 3 0 R >> >>");
        file.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        for (const auto& [number, body] : c.Objects)
            file.Object(number, body);
        file.Finish("/Root 1 0 R");
        TPDFContext context;
        TPDFDocument document(context);
        ASSERT_TRUE(document.LoadFromString(file.Bytes));
        const TPDFNameTree tree(document.GetNamesTree("Dests"));
        for (const auto& [name, expected] : c.Lookups) {
            TPDFObject* found = tree.Lookup(name);
            EXPECT_EQ(found ? found->WriteText() : "none", expected) << name;
        }
        if (*c.Warning) {
            EXPECT_TRUE(HasWarning(context, c.Warning));
        }
    }

    // A chain deeper than the job's limit ends there.
    TPDFFileBuilder file;
    // Nodes 10 to 309 each have the next as their only kid and limits covering a to z, and 310 is
    // the leaf; every limit check passes, so only the depth limit stops the search.
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 10 0 R >> >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int i = 0; i < 300; ++i)
        file.Object(10 + i, "<< /Kids [" + std::to_string(11 + i) + " 0 R] /Limits [(a) (z)] >>");
    file.Object(310, "<< /Limits [(a) (z)] /Names [(deep) 1] >>");
    file.Finish("/Root 1 0 R");
    TPDFContext context;
    TPDFDocument document(context);
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    EXPECT_EQ(NameTreeLookup(document.GetNamesTree("Dests"), "deep"), nullptr);
    EXPECT_TRUE(HasWarning(context, "runs too deep"));
}

TEST(PDFNameTree, ManyNamedDestinationsAreFoundInFlatAndDeepTrees)
{
    // 40,000 destinations, as a manual with hyperlinks has them: all in one
    // leaf (as Ghostscript writes them), and in leaves of six under kids of
    // six (as pdfTeX does).
    constexpr int Count = 40000;
    // Names are zero-padded to six digits, e.g. 42 gives dest.000042, so byte order matches
    // numeric order and each node's /Limits are its first and last key.
    auto key = [](int i) {
        std::string text = std::to_string(i);
        return "dest." + std::string(6 - text.size(), '0') + text;
    };
    for (const bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "flat" : "deep");
        TPDFFileBuilder file;
        file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 5 0 R >> >>");
        file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
        file.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
        // Nodes as (first key, last key, body); each level groups six of the one below.
        std::vector<std::tuple<int, int, std::string>> level;
        // Flat puts all 40,000 pairs in one leaf; deep makes 6,667 leaves of six, the last holding
        // four (39,996 to 39,999).
        const int perLeaf = flat ? Count : 6;
        for (int first = 0; first < Count; first += perLeaf) {
            std::string names;
            const int last = std::min(first + perLeaf, Count) - 1;
            for (int i = first; i <= last; ++i)
                names += "(" + key(i) + ") [" + std::to_string(3 + i % 2) + " 0 R /Fit] ";
            level.emplace_back(first, last, "/Names [" + names + "]");
        }
        int number = 100;
        // Each pass writes the current level's nodes, with their limits, as objects numbered from
        // 100, and groups them six to a parent; for the deep tree the levels shrink 6,667, 1,112,
        // 186, 31, 6, 1, while the flat tree is a single node and skips this loop.
        while (level.size() > 1) {
            std::vector<std::tuple<int, int, std::string>> above;
            for (std::size_t at = 0; at < level.size(); at += 6) {
                std::string kids;
                for (std::size_t k = at; k < std::min(at + 6, level.size()); ++k) {
                    const auto& [first, last, body] = level[k];
                    file.Object(number, "<< /Limits [(" + key(first) + ") (" + key(last) + ")] " + body + " >>");
                    kids += std::to_string(number++) + " 0 R ";
                }
                // A parent's limits run from its first kid's first key to its last kid's last key;
                // min clamps the final, shorter group.
                above.emplace_back(std::get<0>(level[at]), std::get<1>(level[std::min(at + 6, level.size()) - 1]),
                                   "/Kids [" + kids + "]");
            }
            level = std::move(above);
        }
        // The one remaining node becomes the root, object 5, without /Limits.
        file.Object(5, "<< " + std::get<2>(level.front()) + " >>");
        file.Finish("/Root 1 0 R");
        TPDFContext context;
        TPDFDocument document(context);
        ASSERT_TRUE(document.LoadFromString(file.Bytes));
        for (int i = 0; i < Count; ++i) {
            TPDFString* name = document.ObjectStore().NewString(key(i));
            ASSERT_EQ(document.DestinationPage(name), 1 + i % 2) << key(i);
        }
        // dest.1 sorts among the real keys but matches none of them, giving page 0.
        TPDFString* missing = document.ObjectStore().NewString("dest.1");
        EXPECT_EQ(document.DestinationPage(missing), 0);
        // A sound tree of either shape must raise no warning.
        EXPECT_EQ(context.WarningCount(), 0u);
    }
}

TEST(PDFForm, FieldsKindsAndLoopsInKids)
{
    TPDFContext context;
    TPDFDocument document(context);
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    file.Object(3, "<< /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R] >>");
    // The /Rect corners are given out of order; the field's box comes out normalized, as checked
    // below.
    file.Object(10, "<< /FT /Tx /T <FEFF00C4> /Rect [100 200 50 20] >>");
    // In the PDF field flags, 65536 sets the push-button bit and 32768 the radio bit; 13 has
    // neither and is a check box.
    file.Object(11, "<< /FT /Btn /Ff 65536 /T (push) >>");
    file.Object(12, "<< /FT /Btn /Ff 32768 /T (radio) >>");
    file.Object(13, "<< /FT /Btn /T (check) >>");
    // A check box with kids is a radio group; its kids are not fields of their own.
    file.Object(14, "<< /FT /Btn /T (group) /Kids [20 0 R] >>");
    file.Object(15, "<< /FT /Ch /T (choice) >>");
    // No kind of its own, with kids that inherit nothing and one that loops back.
    file.Object(16, "<< /T (parent) /Kids [21 0 R 22 0 R] >>");
    file.Object(17, "<< /FT /Sig /T (sig) >>");
    file.Object(20, "<< /Parent 14 0 R /Rect [0 0 10 10] >>");
    // 21 lists its parent 16 and itself as kids, both reached already, which triggers the warning
    // checked below.
    file.Object(21, "<< /Parent 16 0 R /FT /Tx /T (child) /Kids [16 0 R 21 0 R] >>");
    file.Object(22, "<< /Parent 16 0 R /T (plain) >>");
    file.Finish("/Root 1 0 R");
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    ASSERT_TRUE(document.LoadForm());
    TPDFForm* form = document.Form();
    ASSERT_TRUE(form);
    // Loading gave the form /CO and /DR.
    auto* dictionary = PDFCast<TPDFDictionary>(document.GetObject(3));
    EXPECT_TRUE(PDFCast<TPDFArray>(dictionary->GetValue("CO")));
    EXPECT_TRUE(PDFCast<TPDFDictionary>(dictionary->GetValue("DR")));

    std::vector<std::tuple<std::u16string, int, int>> fields;
    for (int i = 0; i < form->FieldCount(); ++i)
        fields.emplace_back(form->Field(i)->Title, form->Field(i)->Kind(),
                            form->Field(i)->Parent ? form->Field(i)->Parent->Reference->ReferencedNumber() : 0);
    // Fields are listed depth first, a parent before its kids, so child and plain come after
    // parent and before sig; top-level fields report parent 0, and object 20, the kid of group,
    // has no entry.
    const std::vector<std::tuple<std::u16string, int, int>> expected = {
        {u"\u00C4", pdfFieldText, 0},    {u"push", pdfFieldPushButton, 0},   {u"radio", pdfFieldRadioButton, 0},
        {u"check", pdfFieldCheckBox, 0}, {u"group", pdfFieldRadioButton, 0}, {u"choice", pdfFieldChoice, 0},
        {u"parent", pdfFieldGroup, 0},   {u"child", pdfFieldText, 16},       {u"plain", pdfFieldUnknown, 16},
        {u"sig", pdfFieldSignature, 0},
    };
    EXPECT_EQ(fields, expected);
    EXPECT_TRUE(HasWarning(context, "reached a second time"));
    const TPDFField* text = form->Field(0);
    // From [100 200 50 20], x runs from 50 to 100 and y from 20 to 200, so Left is 50, Width 50,
    // Height 180 and Top is the upper edge, 200.
    EXPECT_DOUBLE_EQ(text->Left, 50);
    EXPECT_DOUBLE_EQ(text->Width, 50);
    EXPECT_DOUBLE_EQ(text->Height, 180);
    EXPECT_DOUBLE_EQ(text->Top, 200);

    // A document without a form gets an empty one on request.
    TPDFDocument blank;
    blank.NewDocument();
    // LoadForm fails while the catalog has no /AcroForm; CreateForm adds one, after which loading
    // succeeds with no fields.
    EXPECT_FALSE(blank.LoadForm());
    blank.CreateForm();
    ASSERT_TRUE(blank.LoadForm());
    EXPECT_EQ(blank.Form()->FieldCount(), 0);
    EXPECT_TRUE(blank.Form()->DefaultResources());
}
