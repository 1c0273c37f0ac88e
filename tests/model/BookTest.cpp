/*
 * Checks how a book model saves and loads XML. The project form keeps every plain property as an
 * attribute and wraps chapters and pages in list elements, while the player form unwraps them. The
 * tests also cover the switch between page and spreadpage elements, page reordering, uid creation,
 * partial loads, error handling and a byte-exact file round trip. BookWithPages turns each letter
 * into a page whose print field is that letter, and PageNames reads the letters back, so a page
 * order can be checked as one short string. Saved output is parsed with pugixml and inspected
 * through ChildNames.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include "core/MorLog.h"
#include "model/MBook.h"
#include "model/ModelError.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

// Lets gtest print a QString as quoted text in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pw {
namespace {

// A book with one chapter of pages named by their print path.
std::unique_ptr<TMBook> BookWithPages(const QString& names)
{
    auto book = std::make_unique<TMBook>();
    TMChapter* chapter = book->Chapters->Add();
    // Each character of names becomes one page in the single chapter, so "AB" gives pages A then B
    // and an empty string gives a chapter with no pages.
    for (QChar c : names)
        chapter->Pages->Add()->print = QString(c);
    return book;
}

QString PageNames(const TMPages& pages)
{
    QString names;
    // Joins the print field of each page in list order, the inverse of BookWithPages while every
    // print value is one character.
    for (int i = 0; i < pages.Count(); ++i)
        names += pages.GetItem(i)->print;
    return names;
}

QStringList ChildNames(const pugi::xml_node& node)
{
    QStringList names;
    // Names of the direct children in document order, so a test checks both which elements appear
    // and their order.
    for (auto child : node.children())
        names << QString::fromUtf8(child.name());
    return names;
}

TEST(BookTest, ANewBookWritesEveryValueButTheSkippedOnes)
{
    TMBook book;
    const QByteArray bytes = book.SaveToBytes(bsmProject);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book uid=\"{"));

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    const pugi::xml_node root = doc.document_element();
    QStringList attributes;
    for (auto attr : root.attributes())
        attributes << QString::fromUtf8(attr.name());
    QStringList expected;
    // The project form writes every non-object property as a root attribute in ClassProps order; a
    // fresh book has 54 of them once the five skipped names are dropped.
    for (const TPropertyInfo& prop : TMBook::ClassProps())
        if (!prop.IsObject())
            expected << QString::fromLatin1(prop.Name);
    // These plain values are left out of the project form, so they are removed from the expected
    // list.
    for (const char* skipped : {"gaaccount", "startpage", "zoominit", "zoomsnap", "password"})
        expected.removeOne(QLatin1String(skipped));
    EXPECT_EQ(attributes, expected);
    EXPECT_EQ(attributes.size(), 54);
    EXPECT_STREQ(root.attribute("bgcolor").value(), "13421772");
    EXPECT_STREQ(root.attribute("spinecurvature").value(), "-0.5");
    EXPECT_STREQ(root.attribute("slidedelay").value(), "3");
    // An empty string property is still written, as an empty attribute.
    EXPECT_STREQ(root.attribute("lang").value(), "");

    // Object properties become child elements in this order; a new book has no chapters, so
    // Chapters is written empty.
    EXPECT_EQ(ChildNames(root), QStringList({"background", "Chapters", "langpos"}));
    EXPECT_EQ(ChildNames(root.child("background")), QStringList({"box"}));
    EXPECT_TRUE(ChildNames(root.child("Chapters")).isEmpty());
    // Pins the exact layout: a two-space indent per level and a space before "/>".
    EXPECT_TRUE(bytes.contains("\n  <background>\n    <box anchors=\"0, 0, pw, ph\" background=\"\" pos=\"0\" />\n"
                               "  </background>\n  <Chapters />\n  <langpos bookmarkbox=\"\""));
}

TEST(BookTest, ChaptersPagesAndElementsAreUnwrappedInThePlayerForm)
{
    auto book = BookWithPages("AB");
    TMPage* page = book->Chapters->GetItem(0)->Pages->GetItem(1);
    page->elem->AddNewOf<TMImg>()->SetSrc("res\\pages\\b.jpg");
    page->elem->AddNewOf<TMTxt>();

    pugi::xml_document project, player;
    QByteArray bytes = book->SaveToBytes(bsmProject);
    ASSERT_TRUE(project.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    // In the project form the pages sit in a Pages element inside each chapter element.
    EXPECT_EQ(ChildNames(project.document_element().child("Chapters").child("chapter")), QStringList({"Pages"}));
    EXPECT_EQ(ChildNames(project.document_element().child("Chapters").child("chapter").child("Pages")),
              QStringList({"page", "page"}));

    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // Writing "head" first shows that SaveToPlayerStream writes at the stream's current position
    // and leaves earlier bytes in place.
    stream.write("head");
    book->SaveToPlayerStream(stream);
    bytes = stream.data();
    ASSERT_TRUE(bytes.startsWith("head<?xml"));
    bytes.remove(0, 4);
    ASSERT_TRUE(player.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    const pugi::xml_node root = player.document_element();
    // The player form drops the Chapters, Pages and elem wrappers: chapter sits under book, pages
    // under chapter, and elements directly under their page, here img then txt in the order they
    // were added.
    EXPECT_EQ(ChildNames(root), QStringList({"background", "chapter", "langpos"}));
    EXPECT_EQ(ChildNames(root.child("chapter")), QStringList({"page", "page"}));
    EXPECT_EQ(ChildNames(root.child("chapter").last_child()), QStringList({"img", "txt"}));
}

TEST(BookTest, ALandscapePageIsASpreadPageOnlyInTheBook)
{
    test::TempFolder folder;
    auto book = BookWithPages("A");
    TMPage* page = book->Chapters->GetItem(0)->Pages->GetItem(0);
    page->SetIsSimplePage(true);
    page->turningenabled = false;
    // With isSimplePage set, the book's player form writes this page as a spreadpage element,
    // while the page's own GetXML still writes page; turningenabled appears once it is false.
    EXPECT_TRUE(book->SaveToBytes(bsmPlayer).contains("<spreadpage isSimplePage=\"true\" bgcolor=\"4291611852\""));
    EXPECT_TRUE(page->GetXML(bsmPlayer).startsWith("<page isSimplePage=\"true\""));
    EXPECT_TRUE(page->GetXML(bsmPlayer).contains("turningenabled=\"false\""));

    page->SaveToFile(folder.file("page.xml"), bsmPlayer);
    const QByteArray bytes = test::ReadFileBytes(folder.file("page.xml"));
    // SaveToFile adds the XML declaration but keeps the page element name.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<page isSimplePage=\"true\""));

    page->SetIsSimplePage(false);
    page->turningenabled = true;
    // Clearing both again brings back the page element, and turningenabled at its true value is
    // left out of GetXML.
    EXPECT_TRUE(book->SaveToBytes(bsmPlayer).contains("<page isSimplePage=\"false\""));
    EXPECT_FALSE(page->GetXML().contains("turningenabled"));

    // Loading runs the setter, so the element name follows the file.
    TMBook loaded;
    pugi::xml_document doc;
    doc.load_string("<book><Chapters><chapter><Pages><spreadpage isSimplePage=\"true\"/></Pages></chapter>"
                    "</Chapters></book>");
    loaded.LoadFromNode(doc.document_element());
    EXPECT_EQ(loaded.Chapters->GetItem(0)->Pages->GetItem(0)->ElementName(), "spreadpage");
}

TEST(BookTest, MovePagesKeepsTheMovedPagesInOrderAtTheTarget)
{
    // The letters of the pages, the indexes to move as strings, a target index into the original
    // list, and the expected letters.
    struct Case {
        const char* pages;
        QStringList indexes;
        int target;
        const char* result;
    };
    // Second case traced: B (1) and F (5) leave ACDEG and go in before D, the page at original
    // index 3, giving ACBFDEG. Indexes are ordered by number ("10" after "2" in the last case), a
    // repeated index counts once, a target equal to the count appends, and an empty list changes
    // nothing.
    const Case cases[] = {{"ABCDE", {"1", "3"}, 0, "BDACE"},
                          {"ABCDEFG", {"1", "5"}, 3, "ACBFDEG"},
                          {"ABCDE", {"3", "1"}, 0, "BDACE"},
                          {"ABCDE", {"0"}, 5, "BCDEA"},
                          {"ABCDE", {"4", "0"}, 2, "BAECD"},
                          {"ABCDE", {"1", "3"}, 2, "ABDCE"},
                          {"ABCDE", {"1", "1"}, 0, "BACDE"},
                          {"ABCDE", {}, 1, "ABCDE"},
                          {"ABCDEFGHIJK", {"10", "2"}, 0, "CKABDEFGHIJ"}};
    for (const Case& c : cases) {
        auto book = BookWithPages(c.pages);
        TMPages& pages = *book->Chapters->GetItem(0)->Pages;
        const TMPage* first = pages.GetItem(0);
        pages.MovePages(c.indexes, c.target);
        EXPECT_EQ(PageNames(pages), c.result) << c.pages << " " << c.target;
        // Every page, moved or not, must still name this list as its Owner.
        for (int i = 0; i < pages.Count(); ++i)
            EXPECT_EQ(pages.GetItem(i)->Owner, &pages);
        (void)first;
    }

    auto book = BookWithPages("ABCDE");
    TMPages& pages = *book->Chapters->GetItem(0)->Pages;
    pages.GetItem(1)->elem->AddNewOf<TMTxt>()->content = "kept";
    // A moved page carries its elements: after B goes to the front, its text element is found on
    // page 0.
    pages.MovePages({"1"}, 0);
    EXPECT_EQ(static_cast<TMTxt*>(pages.GetItem(0)->elem->GetItem(0))->content, "kept");

    // A bad index, or target, changes nothing.
    const std::pair<QStringList, int> bad[] = {{{"1", "x"}, 0}, {{"5"}, 0}, {{"-1"}, 0}, {{"1"}, 6}, {{"1"}, -1}};
    // Each case must raise ModelError and leave BACDE, the order after the move above: a
    // non-number index, index 5 or -1 with five pages, and target 6 or -1; target 5 would be valid
    // as it appends.
    for (const auto& [indexes, target] : bad) {
        EXPECT_THROW(pages.MovePages(indexes, target), ModelError);
        EXPECT_EQ(PageNames(pages), "BACDE");
    }
}

TEST(BookTest, EveryBookHasItsOwnUid)
{
    TMBook a, b;
    // A braced GUID in upper-case hex with groups of 8, 4, 4, 4 and 12 digits.
    const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    EXPECT_TRUE(form.match(a.uid).hasMatch()) << a.uid.toStdString();
    // Two books made one after the other get different uids.
    EXPECT_NE(a.uid, b.uid);
}

TEST(BookTest, LoadingKeepsWhatTheFileDoesNotName)
{
    auto book = BookWithPages("AB");
    book->zoominit = 0.8;
    book->pagewidth = 500;
    // Loading overwrites only what the file names: zoominit keeps 0.8, pagewidth takes 600, and
    // Chapters is rebuilt from the file as one chapter with no pages, dropping A and B.
    book->LoadFromBytes("<?xml version=\"1.0\"?><book pagewidth=\"600\"><Chapters><chapter/></Chapters></book>");
    EXPECT_EQ(book->zoominit, 0.8);
    EXPECT_EQ(book->pagewidth, 600);
    ASSERT_EQ(book->Chapters->Count(), 1);
    EXPECT_EQ(book->Chapters->GetItem(0)->Pages->Count(), 0);

    // A player-form file has no "Chapters" to rebuild them from.
    auto other = BookWithPages("AB");
    other->LoadFromBytes(BookWithPages("C")->SaveToBytes(bsmPlayer));
    // Pages A and B survive, and page C from the loaded bytes does not appear.
    EXPECT_EQ(PageNames(*other->Chapters->GetItem(0)->Pages), "AB");
}

TEST(BookTest, DamagedBooksRaiseAndKeepThePasswordOutOfTheLog)
{
    test::TempFolder folder;
    SetProgramFolder(folder.path());
    MorLogInitialization();
    TMBook book;
    // Truncated XML, binary bytes and a missing file all raise ModelError.
    EXPECT_THROW(book.LoadFromBytes("<book><Chapters>"), ModelError);
    EXPECT_THROW(book.LoadFromBytes(QByteArray("\0\1\2garbage", 10)), ModelError);
    EXPECT_THROW(book.LoadFromFile(folder.file("missing.xml")), ModelError);
    EXPECT_THROW(book.LoadFromBytes("<book password=\"hunter2\" ltr=\"yes\"/>"), ModelError);
    // The password attribute is applied before the bad ltr value raises, so a failed load keeps
    // what it set up to that point.
    EXPECT_EQ(book.password, "hunter2");
    // A failure inside the nested langpos element raises too.
    EXPECT_THROW(book.LoadFromBytes("<book password=\"x\"><langpos password=\"y\" pos_toc=\"-1\"/></book>"),
                 ModelError);
    MorLogFinalization();
    // The log in the program folder set above is read after MorLogFinalization; it must name the
    // bad ltr value but never the password.
    const QString log = QString::fromUtf8(test::ReadFileBytes(folder.file("Log/log1.txt")));
    EXPECT_TRUE(log.contains("Error on LoadXMLAttr:'yes' is not a valid boolean value  PropName:ltr  PropValue:yes"));
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST(BookTest, AFullBookRoundTripsThroughFilesByteForByte)
{
    test::TempFolder folder;
    auto book = BookWithPages("ABC");
    // Non-ASCII text, a path with backslashes and umlauts, and one element of each kind with a
    // non-default field all have to survive the round trip.
    book->password = QString::fromUtf8("pässwörd");
    book->zoominit = 0.75;
    book->keynextpage = 39;
    // 4294967295 is the largest unsigned 32-bit value.
    book->pos_search_ = 4294967295u;
    book->background->box->background = "gradient(linear,255,16711680)";
    book->langpos->toc = "x";
    TMChapter* chapter = book->Chapters->GetItem(0);
    chapter->bgsound = QString::fromUtf8("C:\\Musik\\Über.mp3");
    TMPage* page = chapter->Pages->GetItem(1);
    page->SetIsSimplePage(true);
    page->stiff = true;
    page->elem->AddNewOf<TMImg>()->SetSrc("res\\pages\\p.gif");
    auto* txt = page->elem->AddNewOf<TMTxt>();
    // A newline, angle brackets, an ampersand and quotes must survive attribute escaping.
    txt->content = "Zeile 1\nZeile <2> & \"3\"";
    txt->rotation = -15;
    // 1/3 has no short decimal form, so a byte-exact round trip needs it written with enough
    // digits to come back as the same text.
    page->elem->AddNewOf<TMArea>()->alpha = 1.0 / 3;
    page->elem->AddNewOf<TMVid>()->preview = "v.jpg";
    page->elem->AddNewOf<TMSnd>()->fade = 0;
    page->elem->AddNewOf<TMGif>()->cache = false;

    book->SaveToFile(folder.file("book.xml"));
    const QByteArray first = test::ReadFileBytes(folder.file("book.xml"));
    TMBook loaded;
    loaded.LoadFromFile(folder.file("book.xml"));
    // Loading takes the uid from the file instead of making a new one.
    EXPECT_EQ(loaded.uid, book->uid);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    loaded.SaveToStream(stream);
    // Save, load and save again must give the same bytes.
    EXPECT_EQ(stream.data(), first);
    // Rewinds past what SaveToStream wrote so LoadFromStream reads from the start.
    stream.seek(0);
    TMBook again;
    again.LoadFromStream(stream);
    // The player form of the twice-loaded book must match the original's.
    EXPECT_EQ(again.SaveToBytes(bsmPlayer), book->SaveToBytes(bsmPlayer));
    EXPECT_EQ(static_cast<TMTxt*>(again.Chapters->GetItem(0)->Pages->GetItem(1)->elem->GetItem(1))->content,
              txt->content);
}

} // namespace
} // namespace pw
