/*
 * Tests outline editing at two levels. StoreOutlineEdit and AcceptOutlineChar are tested as plain
 * functions, then the TPropertyEditLink delegate inside a two-column QTreeWidget driven by key
 * events. Column 0 holds a node's title and column 1 its page number. StoreOutlineEdit writes into
 * a TOutlineNodeData and sets Changed only when it stores.
 */
#include "app/windows/VsEditors.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Each case starts from page 7, title Intro. Page text is compared as a number, so 007 is
// unchanged while blank text stores 0. Anything that is not a whole number is refused with a
// message naming the text. Titles compare with case, and column 2 is never edited.
TEST(OutlineEditor, StoresOnlyWhatChanged)
{
    const struct {
        const char* Text;
        int Column;
        TOutlineEditResult Result;
        int Page;
        const char* Title;
    } cases[] = {
        {"12", 1, TOutlineEditResult::Stored, 12, "Intro"},      {"007", 1, TOutlineEditResult::Unchanged, 7, "Intro"},
        {"   ", 1, TOutlineEditResult::Stored, 0, "Intro"},      {"", 1, TOutlineEditResult::Stored, 0, "Intro"},
        {"7.5", 1, TOutlineEditResult::Refused, 7, "Intro"},     {"12abc", 1, TOutlineEditResult::Refused, 7, "Intro"},
        {"Intro", 0, TOutlineEditResult::Unchanged, 7, "Intro"}, {"intro", 0, TOutlineEditResult::Stored, 7, "intro"},
        {"x", 2, TOutlineEditResult::Unchanged, 7, "Intro"},
    };
    for (const auto& c : cases) {
        // A fresh node each time, so Changed from one case cannot reach the next.
        TOutlineNodeData node{1, QStringLiteral("Intro"), 7, 0};
        QString error;
        EXPECT_EQ(StoreOutlineEdit(node, c.Column, QString::fromLatin1(c.Text), error), c.Result) << c.Text;
        EXPECT_EQ(node.Page, c.Page) << c.Text;
        EXPECT_EQ(node.Title, QLatin1String(c.Title)) << c.Text;
        EXPECT_EQ(node.Changed, c.Result == TOutlineEditResult::Stored ? 1 : 0) << c.Text;
        if (c.Result == TOutlineEditResult::Refused) {
            EXPECT_EQ(error, QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(c.Text)));
        }
    }
}

// A 3000-character title ending in non-Latin characters is stored unchanged into a default node.
TEST(OutlineEditor, LongAndWideTitlesArriveWhole)
{
    TOutlineNodeData node;
    const QString title = QString(3000, QLatin1Char('t')) + QStringLiteral(" \u4E66 \u00E9");
    QString error;
    EXPECT_EQ(StoreOutlineEdit(node, 0, title, error), TOutlineEditResult::Stored);
    EXPECT_EQ(node.Title, title);
}

// The point is accepted while typing even though 7.5 is later refused when stored; the title
// column takes any character.
TEST(OutlineEditor, PageColumnTakesDigitsAndPointOnly)
{
    for (QChar ch : QStringLiteral("0123456789."))
        EXPECT_TRUE(AcceptOutlineChar(1, ch)) << int(ch.unicode());
    for (QChar ch : QStringLiteral("a-+ xZ"))
        EXPECT_FALSE(AcceptOutlineChar(1, ch)) << int(ch.unicode());
    EXPECT_TRUE(AcceptOutlineChar(0, QLatin1Char('a')));
}

// Drives the editor in a tree as the author would.
class OutlineTree : public ::testing::Test {
protected:
    // Three editable kind-1 chapters with pages 1 to 3, and one kind-0 node. Column 0 is fixed at
    // 150 pixels for the geometry test. CurrentChanged opens an editor whenever the current item
    // moves, which the Down test relies on.
    void SetUp() override
    {
        FTree.setColumnCount(2);
        FTree.header()->resizeSection(0, 150);
        // The delegate is parented to the tree, which deletes it.
        FTree.setItemDelegate(new TPropertyEditLink(&FTree));
        FTree.setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked);
        FTree.resize(400, 300);
        for (int i = 0; i < 3; ++i) {
            auto* item = new QTreeWidgetItem(&FTree);
            SetOutlineNode(*item, {1, QStringLiteral("Chapter %1").arg(i + 1), i + 1, 0});
        }
        auto* fixed = new QTreeWidgetItem(&FTree);
        SetOutlineNode(*fixed, {0, QStringLiteral("Fixed"), 9, 0});
        FTree.show();
    }
    // The open editor is a QLineEdit in the viewport; this gives null when none is open.
    QLineEdit* Editor() { return FTree.viewport()->findChild<QLineEdit*>(); }
    // sendEvent delivers the key at once; processEvents then runs whatever the key queued, such as
    // closing or reopening the editor.
    void Key(QWidget* target, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QApplication::processEvents();
    }

    QTreeWidget FTree;
};

TEST_F(OutlineTree, EnterStoresEscCancelsAndTypingIsFiltered)
{
    FTree.editItem(FTree.topLevelItem(0), 1);
    QLineEdit* edit = Editor();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    edit->clear();
    Key(edit, Qt::Key_4, QStringLiteral("4"));
    // The page column filters the letter out.
    Key(edit, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(edit->text(), QStringLiteral("4"));
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(OutlineNodeOf(*FTree.topLevelItem(0)).Page, 4);
    EXPECT_EQ(OutlineNodeOf(*FTree.topLevelItem(0)).Changed, 1);

    FTree.editItem(FTree.topLevelItem(1), 0);
    edit = Editor();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Other"));
    Key(edit, Qt::Key_Escape);
    EXPECT_EQ(OutlineNodeOf(*FTree.topLevelItem(1)).Title, QStringLiteral("Chapter 2"));
    EXPECT_EQ(OutlineNodeOf(*FTree.topLevelItem(1)).Changed, 0);

    // A node of kind 0 gets no editor.
    FTree.editItem(FTree.topLevelItem(3), 0);
    EXPECT_EQ(Editor(), nullptr);
}

// A refused page number shows an error box, keeps the same editor open and leaves the node at page
// 3, unchanged.
TEST_F(OutlineTree, AWrongPageNumberIsRefusedAndTheBoxStays)
{
    FTree.editItem(FTree.topLevelItem(2), 1);
    QLineEdit* edit = Editor();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("7.5"));
    QString shown;
    // The box is modal and would block Key. This zero-time single shot runs from inside the box's
    // own event loop, records the box and closes it.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(shown, QStringLiteral("Error|'7.5' is not a valid integer value"));
    EXPECT_EQ(Editor(), edit);
    EXPECT_EQ(OutlineNodeOf(*FTree.topLevelItem(2)).Page, 3);
    EXPECT_EQ(OutlineNodeOf(*FTree.topLevelItem(2)).Changed, 0);
}

// Down stores the edit and moves the current item; the CurrentChanged trigger then opens an editor
// on the next node, showing its title.
TEST_F(OutlineTree, DownStoresAndGoesOnEditingTheNextNode)
{
    FTree.setCurrentItem(FTree.topLevelItem(0), 0);
    QApplication::processEvents();
    QLineEdit* edit = Editor();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Opening"));
    Key(edit, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(OutlineNodeOf(*FTree.topLevelItem(0)).Title, QStringLiteral("Opening"));
    EXPECT_EQ(FTree.currentItem(), FTree.topLevelItem(1));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text(), QStringLiteral("Chapter 2"));
}

TEST_F(OutlineTree, TheEditBoxRunsToTheEndOfItsColumn)
{
    FTree.editItem(FTree.topLevelItem(0), 0);
    QLineEdit* edit = Editor();
    ASSERT_NE(edit, nullptr);
    // QRect::right is inclusive, so the editor ends one pixel before the section start plus 150.
    EXPECT_EQ(edit->geometry().right(), FTree.header()->sectionViewportPosition(0) + 150 - 1);
}

} // namespace
} // namespace pw
