/*
 * Checks the table-of-contents file code in both directions. XML bytes are read into nested
 * TTocItem trees and written back. Files on disk are appended to, and the code is fed broken files
 * and very deep nesting. Flatten turns a tree into one string per entry, with a dash for each
 * level of depth, so a whole tree compares in one EXPECT_EQ. The disk tests each work inside their
 * own test::TempFolder.
 */
#include "model/TocFile.h"
#include "model/ModelError.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace pw {
namespace {

const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Titles with their depth, in reading order, so that a whole tree fits in
// one comparison.
QStringList Flatten(const TTocItems& items, int depth = 0)
{
    QStringList lines;
    for (const TTocItem& item : items) {
        // Depth 2, title "Deep" and page 4 give "--Deep:4"; the second arg call fills %3 after the
        // first call has replaced %1 and %2.
        lines << QStringLiteral("%1%2:%3").arg(QString(depth, QLatin1Char('-')), item.value).arg(item.page);
        lines += Flatten(item.Items, depth + 1);
    }
    return lines;
}

TEST(TocFile, ReadsNestedEntriesAndWritesThemBackTheSame)
{
    // The input mixes what the reader must cope with: UTF-8 bytes for the accented title, entity
    // references, a page that is not a number, a comment, and an element named entry rather than
    // item.
    const TTocItems items = TocItemsFromBytes("<toc><item page=\"1\" value=\"Cover\"/>"
                                              "<item page=\"2\" value=\"Chapter \xc3\xa9t\xc3\xa9\">"
                                              "<item page=\"3\" value=\"Part &amp; &quot;one&quot;\">"
                                              "<item page=\"4\" value=\"Deep\"/></item>"
                                              "<item page=\"x\" value=\"No number\"/></item>"
                                              "<!-- a note --><entry page=\"9\" value=\"Any name\"/></toc>");
    // The expectations show the reader's rules: page "x" reads as 0, the comment is skipped, the
    // entry element counts as an item, and each nested element goes one dash deeper.
    EXPECT_EQ(Flatten(items), (QStringList{QStringLiteral("Cover:1"), QStringLiteral("Chapter \u00e9t\u00e9:2"),
                                           QStringLiteral("-Part & \"one\":3"), QStringLiteral("--Deep:4"),
                                           QStringLiteral("-No number:0"), QStringLiteral("Any name:9")}));

    const QByteArray bytes = TocToBytes(items);
    EXPECT_TRUE(bytes.startsWith(Declaration)) << bytes.constData();
    // A childless item is written self-closing with a space before the slash, and with page ahead
    // of value.
    EXPECT_TRUE(bytes.contains("<item page=\"4\" value=\"Deep\" />")) << bytes.constData();
    EXPECT_EQ(Flatten(TocItemsFromBytes(bytes)), Flatten(items));
    // Writing what was read gives the same bytes again, so the output form is stable after one
    // round trip.
    EXPECT_EQ(TocToBytes(TocItemsFromBytes(bytes)), bytes);
    // An empty list still gives the declaration and an empty toc root, each followed by a line
    // end.
    EXPECT_EQ(TocToBytes({}), Declaration + "\n<toc />\n");
}

TEST(TocFile, TitlesWithCharactersXMLCannotHoldStillMakeXML)
{
    // Title is what goes in and Written is what a parser must read back. Forbidden control
    // characters, lone surrogates and U+FFFE/U+FFFF each become one U+FFFD, while legal characters
    // stay.
    const struct {
        QString Title;
        QString Written;
    } cases[] = {
        {QStringLiteral("A\u0001B\u0002"), QStringLiteral("A\uFFFDB\uFFFD")},
        {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("\uFFFDnul")},
        {QStringLiteral("\u000B\u000C\u001F\uFFFE\uFFFF"), QString(5, QChar(0xFFFD))},
        {QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00), QStringLiteral("\uFFFDx\uFFFD")},
        // What XML holds stays: tab, line ends, a character beyond U+FFFF.
        {QStringLiteral("a\tb\nc\rd \U0001F600"), QStringLiteral("a\tb\nc\rd \U0001F600")},
    };
    // Each title becomes the value of a single page-1 item, with no children.
    for (const auto& c : cases) {
        const QByteArray bytes = TocToBytes({TTocItem{1, c.Title, {}}});
        // A strict parser reads the file to its end, as a browser does.
        QXmlStreamReader reader(bytes);
        QString title;
        // Reading on to atEnd makes the parser check the whole document, so an error anywhere
        // after the value still fails the case.
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("item"))
                title = reader.attributes().value(QLatin1String("value")).toString();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << bytes.constData();
        // Tab and line ends come back unchanged from an attribute only if they were not written
        // literally, since XML attribute normalisation turns literal ones into spaces.
        EXPECT_EQ(title, c.Written) << bytes.constData();
    }
}

TEST(TocFile, AppendingKeepsTheEntriesAndTheDeclaration)
{
    test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("res/other/toc.xml"));
    // The first append starts a new file, and that file carries the XML declaration.
    ASSERT_TRUE(AppendTocItems(file, {TTocItem{1, QStringLiteral("first"), {}}}));
    EXPECT_TRUE(test::ReadFileBytes(file).startsWith(Declaration));

    // A file written without a declaration gets one when it is saved again.
    for (const QByteArray& before :
         {test::ReadFileBytes(file), QByteArray("<toc><item page=\"1\" value=\"first\"/></toc>")}) {
        // The first pass keeps the file as it was saved; the second puts back a declaration-less
        // form of the same single entry. Both passes must end with the same four entries.
        test::WriteFileBytes(file, before);
        TTocItem nested{2, QStringLiteral("second"), {TTocItem{3, QStringLiteral("inner"), {}}}};
        // A nested item is appended whole, with its child one level down, after the entries
        // already there.
        ASSERT_TRUE(AppendTocItems(file, {nested}));
        ASSERT_TRUE(AppendTocItems(file, {TTocItem{4, QStringLiteral("third"), {}}}));
        EXPECT_TRUE(test::ReadFileBytes(file).startsWith(Declaration));
        EXPECT_EQ(Flatten(LoadTocFile(file)), (QStringList{QStringLiteral("first:1"), QStringLiteral("second:2"),
                                                           QStringLiteral("-inner:3"), QStringLiteral("third:4")}));
    }
}

TEST(TocFile, BadFilesRaiseOrStayAsTheyAre)
{
    test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("toc.xml"));
    // The file does not exist yet, so loading raises.
    EXPECT_THROW(LoadTocFile(file), ModelError);
    for (const QByteArray& bad :
         {QByteArray("<toc><item page=\"1\" value=\"broken\""), QByteArray(""), QByteArray("\x00\x01\x02", 3)}) {
        // Truncated XML, an empty file and binary bytes each make loading raise; appending then
        // returns false and leaves the bytes untouched.
        test::WriteFileBytes(file, bad);
        EXPECT_THROW(LoadTocFile(file), ModelError);
        EXPECT_FALSE(AppendTocItems(file, {TTocItem{1, QStringLiteral("lost"), {}}}));
        EXPECT_EQ(test::ReadFileBytes(file), bad);
    }
    // A folder in the way of the file cannot be written.
    const QString blocked = folder.file(QStringLiteral("blocked.xml"));
    // mkpath makes a folder at the very path the save aims at, so the file cannot be opened for
    // writing and SaveTocFile raises.
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_THROW(SaveTocFile({}, blocked), ModelError);
}

TEST(TocFile, DeepNestingIsCutWithoutRunningOutOfStack)
{
    // 5000 nested open tags, all closed at the end, many more levels than the reader keeps.
    QByteArray deep = "<toc>";
    for (int i = 0; i < 5000; ++i)
        deep += "<item page=\"1\" value=\"n\">";
    for (int i = 0; i < 5000; ++i)
        deep += "</item>";
    const TTocItems items = TocItemsFromBytes(deep + "</toc>");
    int depth = 0;
    // Follows the first child down until a level is empty, counting the levels that were kept.
    for (const TTocItems* level = &items; !level->isEmpty(); level = &level->first().Items)
        ++depth;
    EXPECT_EQ(depth, MaxTocDepth);
    // The cut tree can still be written.
    EXPECT_FALSE(TocToBytes(items).isEmpty());
}

} // namespace
} // namespace pw
