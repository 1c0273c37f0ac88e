// One-page PDF files as the import writes them: a page copied into a new
// document and saved to a file. The copy views the source's stream data
// until it is written; the file must hold the very bytes of the copy saved,
// opened again and saved (the copy as a document of its own), must outlive
// its source, and must leave nothing behind when it cannot be written.

#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace pw::pdf;
using pw::test::Quoted;
using pw::test::ReadBytes;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;
using pw::test::TScratchFolder;
using pw::test::WriteBytes;

namespace {

// A picture larger than a megabyte, so that its data goes out in several
// steps, with bytes that differ from place to place.
std::string PictureData()
{
    std::string data(1200 * 500 * 3, '\0');
    uint32_t state = 7;
    for (char& c : data) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return data;
}

// Three pages under a Pages node that hands down boxes and resources; pages
// 1 and 3 share the large picture, page 2 links to page 3, and a form has a
// field on page 1.
std::string SourceFile()
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [40 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
    file.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 /MediaBox [0 0 500 700] /Rotate 90 "
                   "/Resources << /Font << /F1 20 0 R >> /XObject << /Im 22 0 R >> >> >>");
    file.Object(10, "<< /Type /Page /Parent 2 0 R /Contents 30 0 R /Annots [40 0 R] >>");
    file.Object(11, "<< /Type /Page /Parent 2 0 R /Contents [31 0 R 32 0 R] /Annots [50 0 R] "
                    "/Resources << /Font << /F1 20 0 R >> >> >>");
    file.Object(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400.5] /Contents 33 0 R >>");
    file.Object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file.Stream(22, PictureData(),
                "/Type /XObject /Subtype /Image /Width 1200 /Height 500 /ColorSpace /DeviceRGB /BitsPerComponent 8");
    file.Stream(30, "q 400 0 0 200 50 50 cm /Im Do Q BT /F1 12 Tf 72 72 Td (Page 1) Tj ET");
    file.Stream(31, "BT /F1 12 Tf 72 72 Td (Page 2) Tj ET");
    file.Stream(32, "0 0 m 100 100 l S");
    file.Stream(33, "q 200 0 0 100 10 10 cm /Im Do Q");
    file.Object(40, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (first) /P 10 0 R /Rect [10 10 100 30] >>");
    file.Object(50, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [12 0 R /Fit] >>");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

// The moments ("D:" and 14 digits) and the identifier (32 hexadecimal
// digits) that a new document takes from the clock, zeroed.
std::string WithoutClock(std::string bytes)
{
    const auto zero = [&](std::string_view lead, std::size_t count, bool hex) {
        const auto digit = [hex](char c) { return (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F'); };
        for (std::size_t at = bytes.find(lead); at != std::string::npos; at = bytes.find(lead, at + 1)) {
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at + lead.size());
            if (at + lead.size() + count <= bytes.size() && std::all_of(from, from + count, digit))
                std::fill_n(from, count, '0');
        }
    };
    zero("(D:", 14, false);
    zero("<", 32, true);
    return bytes;
}

// Where two files part, told briefly: their bytes are too many to print.
::testing::AssertionResult SameBytes(std::string_view saved, std::string_view expected)
{
    if (saved == expected)
        return ::testing::AssertionSuccess();
    const auto parted = std::mismatch(saved.begin(), saved.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(parted.first - saved.begin());
    return ::testing::AssertionFailure() << saved.size() << " bytes where " << expected.size()
                                         << " were expected, differing from offset " << at << ": \""
                                         << saved.substr(at, 40) << "\" for \"" << expected.substr(at, 40) << "\"";
}

// Every object of the document stands in the saved file as its own text,
// at the place the file's cross-reference gives.
::testing::AssertionResult ObjectsAsTheirText(TPDFDocument& document, const std::string& saved)
{
    TPDFDocument reloaded;
    if (!reloaded.LoadFromString(saved))
        return ::testing::AssertionFailure() << "the file does not open";
    if (reloaded.IndObjCount() != document.IndObjCount())
        return ::testing::AssertionFailure() << reloaded.IndObjCount() << " objects for " << document.IndObjCount();
    for (std::size_t i = 0; i < document.IndObjCount(); ++i) {
        TPDFIndObj& object = *document.IndObjAt(i);
        std::string text = std::to_string(object.ObjectNumber()) + " " + std::to_string(object.Generation()) + " obj\n";
        text += object.GetObject()->WriteText();
        text += text.ends_with('\n') ? "endobj\n" : "\nendobj\n";
        const TPDFIndObj* found = reloaded.FindIndObj(object.ObjectNumber());
        const std::string_view span =
            found ? std::string_view(saved).substr(std::size_t(found->TextStart), std::size_t(found->TextLength)) : "";
        if (span != text)
            return ::testing::AssertionFailure() << "object " << object.ObjectNumber() << " is not its text";
    }
    return ::testing::AssertionSuccess();
}

// The page's file as the copy was written before it viewed its source: the
// copy saved, opened from those bytes and saved again.
std::string SavedThroughItsText(const std::string& source, const char* password, int32_t page)
{
    TLeafPDF leaf;
    if (password)
        leaf.SetLoadPassword(password);
    if (leaf.LoadFromFile(source) != 1)
        return "not loaded";
    TPDFDocument* from = leaf.CurrentDocument();
    leaf.MakePageCurrent(page);
    TPDFDocument* copy = leaf.CreateBlankDocument();
    if (!copy || !copy->CopyPages(*from, std::to_string(page) + "-" + std::to_string(page)))
        return "not copied";
    const std::string text = leaf.SaveToString();
    if (leaf.LoadFromString(text) != 1)
        return "not reloaded";
    leaf.MakePageCurrent(1);
    return leaf.SaveToString();
}

// The page's file as the import writes it.
bool SavePageFile(TLeafPDF& leaf, int32_t page, const std::filesystem::path& file)
{
    TPDFDocument* source = leaf.CurrentDocument();
    leaf.MakePageCurrent(page);
    if (leaf.CopyPagesToNewDocument(page, 1) != 1)
        return false;
    TPDFDocument* copy = leaf.CurrentDocument();
    leaf.MakePageCurrent(1);
    const bool saved = leaf.SaveToFile(file.string());
    leaf.DiscardDocument(copy);
    leaf.MakeDocumentCurrent(source);
    return saved;
}

std::set<std::string> Entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TPDFStream* PagePicture(TPDFDocument& document)
{
    auto* resources = PDFCast<TPDFDictionary>(document.PageTree().GetPageDictionary(1)->GetValue("Resources", true));
    auto* pictures = resources ? PDFCast<TPDFDictionary>(resources->GetValue("XObject", true)) : nullptr;
    return pictures ? PDFCast<TPDFStream>(pictures->GetValue("Im", true)) : nullptr;
}

class LeafPDFPageFile : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(FFolder / "plain.pdf", SourceFile()); }

    // The source protected or rewritten by qpdf.
    std::string Made(const std::string& name, const std::string& options)
    {
        const auto file = FFolder / (name + ".pdf");
        std::string output;
        EXPECT_EQ(RunCommand("qpdf " + options + " " + Quoted(FFolder / "plain.pdf") + " " + Quoted(file), &output), 0)
            << output;
        return file.string();
    }

    TScratchFolder FFolder;
};

} // namespace

TEST_F(LeafPDFPageFile, HoldsTheBytesOfTheCopySavedOpenedAndSavedAgain)
{
    struct TCase {
        std::string Name;
        std::string File;
        const char* Password;
        bool Viewed; // the copy's picture views the source's bytes
    };
    const TCase cases[] = {
        {"plain", (FFolder / "plain.pdf").string(), nullptr, true},
        {"packed", Made("packed", "--object-streams=generate"), nullptr, true},
        {"rc4", Made("rc4", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --"), "u", false},
        {"aes-packed", Made("aes-packed", "--object-streams=generate --encrypt u o 128 --use-aes=y --"), "o", false},
        {"aes-empty-user", Made("aes-empty-user", "--encrypt '' o 128 --use-aes=y --"), nullptr, false},
    };
    for (const TCase& c : cases) {
        for (int32_t page = 1; page <= 3; ++page) {
            SCOPED_TRACE(c.Name + " page " + std::to_string(page));
            const std::string expected = SavedThroughItsText(c.File, c.Password, page);
            ASSERT_TRUE(expected.starts_with("%PDF-")) << expected;

            TLeafPDF leaf;
            if (c.Password)
                leaf.SetLoadPassword(c.Password);
            ASSERT_EQ(leaf.LoadFromFile(c.File), 1);
            TPDFDocument* source = leaf.CurrentDocument();
            leaf.MakePageCurrent(page);
            ASSERT_EQ(leaf.CopyPagesToNewDocument(page, 1), 1);
            if (TPDFStream* picture = PagePicture(*leaf.CurrentDocument())) {
                const std::string_view data = picture->GetRawData();
                const std::string_view bytes = source->Bytes();
                EXPECT_EQ(picture->IsRawView(), c.Viewed);
                EXPECT_EQ(data.data() >= bytes.data() && data.data() + data.size() <= bytes.data() + bytes.size(),
                          c.Viewed);
            } else {
                EXPECT_EQ(page, 2);
            }
            leaf.MakePageCurrent(1);
            const auto file = FFolder / ("page-" + c.Name + std::to_string(page) + ".pdf");
            ASSERT_TRUE(leaf.SaveToFile(file.string()));
            const std::string saved = ReadBytes(file);
            EXPECT_TRUE(SameBytes(WithoutClock(saved), WithoutClock(expected)));
            EXPECT_TRUE(ObjectsAsTheirText(*leaf.CurrentDocument(), saved));
            std::string output;
            EXPECT_EQ(RunCommand("qpdf --check " + Quoted(file), &output), 0) << output;
            EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
        }
    }
}

TEST_F(LeafPDFPageFile, ACopyOutlivesTheSourceItViews)
{
    const std::string expected = WithoutClock(SavedThroughItsText((FFolder / "plain.pdf").string(), nullptr, 3));
    // The source's bytes in memory of their own, and in the file's map.
    const std::vector<std::pair<std::string, std::function<int(TLeafPDF&)>>> loads = {
        {"string", [](TLeafPDF& leaf) { return leaf.LoadFromString(SourceFile()); }},
        {"file", [&](TLeafPDF& leaf) { return leaf.LoadFromFile((FFolder / "plain.pdf").string()); }},
    };
    for (const auto& [name, load] : loads) {
        SCOPED_TRACE(name);
        WriteBytes(FFolder / "plain.pdf", SourceFile());
        TLeafPDF leaf;
        ASSERT_EQ(load(leaf), 1);
        TPDFDocument* source = leaf.CurrentDocument();
        leaf.MakePageCurrent(3);
        ASSERT_EQ(leaf.CopyPagesToNewDocument(3, 1), 1);
        TPDFDocument* copy = leaf.CurrentDocument();
        ASSERT_NE(PagePicture(*copy), nullptr);
        EXPECT_TRUE(PagePicture(*copy)->IsRawView());
        // The source goes first, and its file with it.
        ASSERT_EQ(leaf.DiscardDocument(source), 1);
        std::filesystem::remove(FFolder / "plain.pdf");
        ASSERT_EQ(leaf.MakeDocumentCurrent(copy), 1);
        leaf.MakePageCurrent(1);
        const auto file = FFolder / ("alone-" + name + ".pdf");
        ASSERT_TRUE(leaf.SaveToFile(file.string()));
        EXPECT_TRUE(SameBytes(WithoutClock(ReadBytes(file)), expected));
        EXPECT_TRUE(SameBytes(PagePicture(*copy)->GetRawData(), PictureData()));
    }
}

TEST_F(LeafPDFPageFile, AFileThatCannotBeWrittenFailsAndLeavesNothing)
{
    const auto old = FFolder / "old.pdf";
    WriteBytes(old, "the file that was there");
    std::filesystem::create_directory(FFolder / "folder.pdf");
    const std::set<std::string> before = Entries(FFolder.Path());

    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromFile((FFolder / "plain.pdf").string()), 1);
    for (const auto& target :
         {FFolder / "missing" / "page.pdf", FFolder / "plain.pdf" / "page.pdf", FFolder / "folder.pdf", FFolder / ""}) {
        SCOPED_TRACE(target.string());
        EXPECT_FALSE(SavePageFile(leaf, 1, target));
        EXPECT_EQ(Entries(FFolder.Path()), before);
    }

    // A disk that fills up: the system refuses writes past a size. The
    // page's file is larger, so the write fails part way.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 256 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool newSaved = SavePageFile(leaf, 1, FFolder / "new.pdf");
    const bool oldSaved = SavePageFile(leaf, 1, old);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(newSaved);
    EXPECT_FALSE(oldSaved);
    EXPECT_EQ(Entries(FFolder.Path()), before);
    EXPECT_EQ(ReadBytes(old), "the file that was there");

    // Written in full, the file takes the place, and the permissions, of the old one.
    std::filesystem::permissions(old, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(SavePageFile(leaf, 1, old));
    EXPECT_TRUE(ReadBytes(old).starts_with("%PDF-"));
    EXPECT_EQ(std::filesystem::status(old).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Entries(FFolder.Path()), before);
}
