/*
 * Tests the main window: the tabs are locked until the book has a page, clicks in the gallery
 * lists set project fields, and navigation-bar thumbnails are drawn with red as transparent. Other
 * tests cover the first show with a damaged default theme, the apply-changes balloon and its saved
 * setting, hand-over logging, and optional screenshots. Most tests use the MainWindowTest fixture,
 * which supplies FForm and the FProgram folder. The start test builds its own program copy and
 * window, because it must damage a theme file before the window exists.
 */
#include "MainWindowFixture.h"
#include "app/ShockwaveEx.h"
#include "app/windows/Main.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "ui/uMorToolTip.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Presses a tab button and answers the message box it may show; returns
// the message's text, empty when none came.
QString PressTab(QPushButton* button)
{
    // Holds "title|text" of a box the click raised; it stays empty when no box came.
    QString message;
    // Queued before the click, so it runs inside a modal box's own event loop; if no box opens, it
    // runs in processEvents and finds no modal widget.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    button->click();
    QApplication::processEvents();
    return message;
}

// Adds nothing to the fixture; it only gives these tests their suite name.
class MainForm : public test::MainWindowTest {
protected:
};

TEST_F(MainForm, TabsWaitForTheFirstPage)
{
    // With no pages, each of the three tabs refuses with the same notice and leaves the File tab
    // active with the add-file button checked.
    for (QPushButton* button : {FForm->btnPage, FForm->BtnDesign, FForm->btnPublish}) {
        EXPECT_EQ(PressTab(button), QStringLiteral("Information|Please import file(s) first."));
        EXPECT_EQ(FForm->PcMain->currentWidget(), FForm->tsFile);
        EXPECT_TRUE(FForm->BtnAddFile->isChecked());
    }

    // One page is enough to unlock every tab.
    FForm->Chapter()->Pages->Add();
    ASSERT_TRUE(FForm->HasPages());
    EXPECT_EQ(PressTab(FForm->btnPage), QString());
    EXPECT_EQ(FForm->PcMain->currentWidget(), FForm->tsPage);
    // The page viewer moves between the page-list panel on the Page tab and the File tab, and the
    // import bar shows only on the File tab.
    EXPECT_EQ(FForm->PvPage->parentWidget(), FForm->pnlPageList);
    EXPECT_FALSE(FForm->pnlImportBar->isVisible());
    EXPECT_EQ(PressTab(FForm->BtnDesign), QString());
    EXPECT_EQ(FForm->PcMain->currentWidget(), FForm->tsDesign);
    EXPECT_EQ(PressTab(FForm->btnPublish), QString());
    EXPECT_EQ(FForm->PcMain->currentWidget(), FForm->tsPublish);
    EXPECT_EQ(PressTab(FForm->BtnAddFile), QString());
    EXPECT_EQ(FForm->PcMain->currentWidget(), FForm->tsFile);
    EXPECT_EQ(FForm->PvPage->parentWidget(), FForm->tsFile);
    EXPECT_TRUE(FForm->pnlImportBar->isVisible());
}

TEST_F(MainForm, ChoosingGalleryItemsSetsTheProject)
{
    FForm->PVPreloader->setCurrentRow(0);
    // setCurrentRow does not emit itemClicked, so the click is emitted by hand, as a mouse click
    // would be.
    emit FForm->PVPreloader->itemClicked(FForm->PVPreloader->item(0));
    EXPECT_EQ(FForm->Project()->preloader->filename, FForm->PVPreloader->item(0)->text() + QStringLiteral(".swf"));
    FForm->pvNavBtn->setCurrentRow(1);
    emit FForm->pvNavBtn->itemClicked(FForm->pvNavBtn->item(1));
    EXPECT_EQ(FForm->Project()->navbtn->name, FForm->pvNavBtn->item(1)->text());
    FForm->pvButtonLayout->setCurrentRow(1);
    emit FForm->pvButtonLayout->itemClicked(FForm->pvButtonLayout->item(1));
    // The layout path uses backslashes and the item's text as a folder name:
    // res\layout\<text>\toolbar.swf.
    EXPECT_EQ(FForm->Project()->layoutfile, QStringLiteral("res\\layout\\") + FForm->pvButtonLayout->item(1)->text() +
                                                QStringLiteral("\\toolbar.swf"));
    FForm->PVTheme->setCurrentRow(2);
    emit FForm->PVTheme->itemClicked(FForm->PVTheme->item(2));
    EXPECT_EQ(FForm->Project()->templatename, FForm->PVTheme->item(2)->text());
}

TEST_F(MainForm, NavigationBarPicturesAreDrawnWithRedTransparent)
{
    // Left half red, right half blue, so the transparent half and the kept half can each be
    // checked.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            picture.setPixelColor(x, y, QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(FProgram.file(QStringLiteral("res/navbar/dark/thumb.bmp")), "BMP"));
    // The galleries are rescanned, and the entry is named after its folder, "dark".
    FForm->InitGalleries();
    ASSERT_EQ(FForm->CbxNavBarFile->itemText(0), QStringLiteral("dark"));
    const QImage drawn = FForm->CbxNavBarFile->itemIcon(0).pixmap(QSize(20, 10)).toImage();
    ASSERT_EQ(drawn.size(), QSize(20, 10));
    // (3,5) lies in the red half and comes out fully transparent; (15,5) in the blue half keeps
    // its colour.
    EXPECT_EQ(drawn.pixelColor(3, 5).alpha(), 0);
    EXPECT_EQ(drawn.pixelColor(15, 5), QColor(0, 0, 255));
}

TEST(MainFormStart, ADamagedDefaultThemeStillCompletesTheFirstShowWithTheDefaults)
{
    test::ProgramCopy program;
    // An XML file cut short inside <title>, so the default theme fails to parse.
    test::WriteFileBytes(program.file(QStringLiteral("res/templates/theme/classic01.xml")), "<project><title>");
    const QString work = program.file(QStringLiteral("Temp"));
    QStringList notes;
    {
        TMainForm form;
        // Set before show, so the first-show error lands in the list instead of a message box.
        form.ProjectPrompts().Notify = [&notes](const QString& caption, const QString& text) {
            notes << caption + QLatin1Char('|') + text;
        };
        form.show();
        QApplication::processEvents();
        ASSERT_TRUE(form.FirstShowDone());
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].startsWith(QStringLiteral("Error|The theme \"classic01\" could not be loaded")))
            << notes[0].toStdString();
        // The project keeps its own defaults and the panels show them.
        EXPECT_EQ(form.Project()->templatename, QString());
        EXPECT_EQ(form.PVTheme->currentRow(), 0);
        EXPECT_EQ(form.EdtTitle->text(), QStringLiteral("Pagewright Studio"));
        form.EdtTitleURL->setText(QStringLiteral("http://example.invalid/"));
        // Editing the URL field writes straight into the project's title, next to the default
        // title value.
        EXPECT_EQ(form.Project()->title->value, QStringLiteral("Pagewright Studio"));
        EXPECT_EQ(form.Project()->title->url, QStringLiteral("http://example.invalid/"));
        // The Design tab applies the design.
        form.Chapter()->Pages->Add();
        form.BtnDesign->click();
        // Pressing Design renders the book file into the player and needs the work folder.
        EXPECT_EQ(form.SWF->Movie(), GetBookFile(true));
        EXPECT_TRUE(QFileInfo(work).isDir());
    }
    EXPECT_EQ(notes.size(), 1);
    // The work folder is removed when the window is destroyed, and no further notice appears.
    EXPECT_FALSE(QFileInfo::exists(work)) << "the work folder goes with the window";
}

TEST_F(MainForm, TheApplyHintShowsOnTheCustomisePageUntilTicked)
{
    FForm->ShowApplyChangeHint();
    // The hint shows only on the Design tab's Customize page, so on the File tab no balloon
    // exists.
    EXPECT_EQ(FForm->ToolTip->Balloon(), nullptr) << "not on the File tab";

    FForm->SelectTabSheet(FForm->tsDesign);
    FForm->PcTemplate->setCurrentWidget(FForm->tsCustomize);
    FForm->ShowApplyChangeHint();
    TToolTipForm* balloon = FForm->ToolTip->Balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->CloseAfter(), 4000);
    // Ticking the box sets Checked and saves ShowChangeHint=False to config.cfg.
    balloon->CheckBox()->click();
    EXPECT_TRUE(FForm->ToolTip->Checked);
    EXPECT_TRUE(test::ReadFileBytes(FProgram.file(QStringLiteral("config.cfg"))).contains("ShowChangeHint=False"));
    balloon->close();
    // Lets the close finish; after that, while Checked is set, ShowApplyChangeHint makes no
    // balloon.
    QApplication::processEvents();
    FForm->ShowApplyChangeHint();
    EXPECT_EQ(FForm->ToolTip->Balloon(), nullptr);
}

TEST_F(MainForm, AHandOverIsLogged)
{
    FForm->HandOver(QStringLiteral("open book.pw"));
    // HandOver writes its text to the log file in the program copy's Log folder.
    EXPECT_TRUE(test::ReadFileBytes(FProgram.file(QStringLiteral("Log/log1.txt"))).contains("open book.pw"));
}

// With PW_SCREENSHOT_DIR set, saves a picture of each tab there.
TEST_F(MainForm, EachTabRendersForAScreenshot)
{
    // A page is needed, or the tabs after File stay locked.
    FForm->Chapter()->Pages->Add();
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    const QList<QPair<QWidget*, QString>> sheets = {{FForm->tsFile, QStringLiteral("file")},
                                                    {FForm->tsPage, QStringLiteral("page")},
                                                    {FForm->tsDesign, QStringLiteral("design")},
                                                    {FForm->tsPublish, QStringLiteral("publish")}};
    for (const auto& [sheet, name] : sheets) {
        FForm->SelectTabSheet(sheet);
        if (sheet == FForm->tsPage && !folder.isEmpty()) {
            // The clipart page is shot only with a folder set, and the element page is restored
            // afterwards.
            FForm->pcElem->setCurrentWidget(FForm->tsClipart);
            FForm->grab().save(QDir(folder).filePath(QStringLiteral("tab-page-clipart.png")));
            FForm->pcElem->setCurrentWidget(FForm->tsElem);
        }
        if (sheet == FForm->tsDesign && !folder.isEmpty()) {
            const QPixmap viewer = FForm->grab();
            viewer.save(QDir(folder).filePath(QStringLiteral("tab-design-themes.png")));
            FForm->PcTemplate->setCurrentWidget(FForm->tsCustomize);
            // Shows the balloon on Customize so it can be shot; it may be null when the hint is
            // already ticked off.
            FForm->ShowApplyChangeHint();
            if (TToolTipForm* balloon = FForm->ToolTip->Balloon())
                balloon->grab().save(QDir(folder).filePath(QStringLiteral("balloon.png")));
        }
        // Lets the switched tab lay out before it is grabbed.
        QApplication::processEvents();
        const QPixmap picture = FForm->grab();
        // Every tab is grabbed and checked even with no folder set; files are saved only when one
        // is.
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("tab-") + name + QStringLiteral(".png"))));
        }
    }
}

} // namespace
} // namespace pw
