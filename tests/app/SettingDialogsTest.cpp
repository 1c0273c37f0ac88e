/*
 * Drives each settings dialog through its buttons and fields, then checks what reached the model
 * object and the result code the dialog left: 1 after OK, 2 after Cancel or the close button, and
 * 0 while it is still open. Every dialog is built on a TPWButtons, TMBook or TPWProject passed by
 * reference. Each test reads that same object back afterwards, so a write made at the wrong moment
 * shows up as a wrong field. Message boxes and modal runs are answered by zero-delay timers queued
 * just before the click that opens them. The last test shows each dialog and checks its skinned
 * title picture.
 */
#include "app/dialogs/SettingDialogs.h"
#include "ProgramCopy.h"
#include "app/dialogs/HotKeyEdit.h"
#include "app/dialogs/frmBtnMargins.h"
#include "app/dialogs/frmDownloadSetting.h"
#include "app/dialogs/frmKeySetting.h"
#include "app/dialogs/frmSaveAsTemplate.h"
#include "app/dialogs/frmViewBg.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Answers the next message box with the button given; returns its text
// through message.
void AnswerNextMessageBox(QMessageBox::StandardButton answer, QString* message = nullptr)
{
    // A zero-delay timer fires only when an event loop runs. The click that follows opens the
    // box's own modal loop, so the timer finds the box as the active modal widget. Queue this
    // before the click: if it is queued after, the click blocks with nothing to answer it.
    QTimer::singleShot(0, [=] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (message)
                *message = box->windowTitle() + QLatin1Char('|') + box->text();
            // The box must offer this button, since the result of button() is used directly.
            box->button(answer)->click();
        }
    });
}

// sendEvent delivers the press synchronously and straight to the widget, without going through
// focus, so the field has reacted before the next line runs. No release is sent.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

class SettingDialogs : public ::testing::Test {
protected:
    // gtest builds a fresh fixture for each test, so every test holds its own FProgram for as long
    // as it runs.
    test::ProgramCopy FProgram;
};

// ------------------------------------------------------------------ keys

TEST_F(SettingDialogs, KeySettingStoresOnlyOnOK)
{
    // One row per way of leaving the dialog. act drives the dialog, result is the expected result
    // code, and keys holds the seven codes expected afterwards, in the order of the member
    // pointers below.
    struct Case {
        const char* name;
        std::function<void(TKeySettingForm&)> act;
        int result;
        std::array<int, 7> keys;
    };
    // Distinct start values make a change in any slot visible; the form shows 65 as "A".
    const std::array<int, 7> own{65, 66, 67, 68, 69, 70, 71};
    // These are the codes Reset puts in the fields. They reach the buttons only through OK: the
    // "Reset, OK" row gets them, while Reset followed by Cancel or the close button leaves own.
    const std::array<int, 7> defaults{122, 37, 39, 36, 35, 38, 40};
    const Case cases[] = {
        {"OK", [](TKeySettingForm& f) { f.BtnOK->click(); }, 1, own},
        {"Reset, Cancel",
         [](TKeySettingForm& f) {
             f.BtnReset->click();
             f.BtnCancel->click();
         },
         2, own},
        {"Reset, close button",
         [](TKeySettingForm& f) {
             f.BtnReset->click();
             f.CloseButton()->click();
         },
         2, own},
        {"Reset, OK",
         [](TKeySettingForm& f) {
             f.BtnReset->click();
             f.BtnOK->click();
         },
         1, defaults},
        {"keys typed, OK",
         [](TKeySettingForm& f) {
             // Keys land by field. EdtNext gets F5, stored as 116 in slot 2 (keynextpage).
             // Shift+PageUp is refused, so slot 1 keeps 66. Keypad plus and plain minus fill slots
             // 5 and 6, and slots 0, 3 and 4 keep their own values.
             PressKey(f.EdtNext, Qt::Key_F5);
             PressKey(f.EdtPrevious, Qt::Key_PageUp, Qt::ShiftModifier); // refused: a modifier
             PressKey(f.EdtZoomIn, Qt::Key_Plus, Qt::KeypadModifier);
             PressKey(f.EdtZoomout, Qt::Key_Minus);
             f.BtnOK->click();
         },
         1,
         {65, 66, 116, 68, 69, 0x6B, 0xBD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPWButtons buttons;
        // The member pointers follow the order of own and defaults, so index i ties each
        // TPWButtons field to its expected value.
        int32_t TPWButtons::*const keys[] = {
            &TPWButtons::keyfullscreen, &TPWButtons::keyprevpage, &TPWButtons::keynextpage, &TPWButtons::keyfirstpage,
            &TPWButtons::keylastpage,   &TPWButtons::keyzoomin,   &TPWButtons::keyzoomout};
        for (std::size_t i = 0; i < own.size(); ++i)
            buttons.*keys[i] = own[i];
        // The form reads buttons when constructed and writes back into the same object.
        TKeySettingForm form(buttons);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Key Setting"));
        EXPECT_EQ(form.EdtFullscreen->text(), QStringLiteral("A"));
        c.act(form);
        EXPECT_EQ(form.result(), c.result);
        for (std::size_t i = 0; i < own.size(); ++i)
            EXPECT_EQ(buttons.*keys[i], c.keys[i]) << i;
    }
}

TEST_F(SettingDialogs, KeyNamesMatchTheirCodes)
{
    // Named keys come from a table. A code with no name falls back to "Key n" with n in decimal,
    // so 0x2041 gives "Key 8257", and 0 reads "None".
    const std::pair<int, const char*> names[] = {{122, "F11"}, {37, "Left"},    {36, "Home"},
                                                 {35, "End"},  {65, "A"},       {0x61, "Num 1"},
                                                 {0, "None"},  {0x07, "Key 7"}, {0x2041, "Key 8257"}};
    for (const auto& [code, text] : names)
        EXPECT_EQ(VirtualKeyText(code), QLatin1String(text)) << code;
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_F11), 122);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_1, Qt::KeypadModifier), 0x61);
    // A bare modifier has no code of its own and maps to 0, the same value that reads as "None".
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Shift), 0);
}

// --------------------------------------------------------------- margins

TEST_F(SettingDialogs, ButtonMarginsStoreOnOKAndMoveThePreview)
{
    // Pairs a spin box of the form with the TPWButtons margin it edits; these six pairs are the
    // only margins this test checks.
    struct Field {
        QSpinBox* TBtnMarginsForm::*edit;
        int32_t TPWButtons::*margin;
    };
    const Field fields[] = {
        {&TBtnMarginsForm::EdtLeftTopX, &TPWButtons::margin_lt_x},
        {&TBtnMarginsForm::EdtLeftTopY, &TPWButtons::margin_lt_y},
        {&TBtnMarginsForm::EdtRightTopX, &TPWButtons::margin_rt_x},
        {&TBtnMarginsForm::EdtLeftBottomX, &TPWButtons::margin_lb_x},
        {&TBtnMarginsForm::EdtLeftBottomY, &TPWButtons::margin_lb_y},
        {&TBtnMarginsForm::EdtRightBottomX, &TPWButtons::margin_rb_x},
    };
    // The same edits run twice. OK must store 10 to 15 in field order, and Cancel must leave the
    // values a fresh TPWButtons holds.
    for (const bool ok : {true, false}) {
        TPWButtons buttons;
        TBtnMarginsForm form(buttons);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Button Margins"));
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            // Each field starts from the buttons' current margin before it is set to 10 + i.
            EXPECT_EQ((form.*fields[i].edit)->value(), buttons.*fields[i].margin);
            (form.*fields[i].edit)->setValue(10 + static_cast<int>(i));
        }
        (ok ? form.BtnOK : form.BtnCancel)->click();
        EXPECT_EQ(form.result(), ok ? 1 : 2);
        const TPWButtons defaults;
        for (std::size_t i = 0; i < std::size(fields); ++i)
            EXPECT_EQ(buttons.*fields[i].margin, ok ? 10 + static_cast<int>(i) : defaults.*fields[i].margin) << i;
    }

    // The preview follows the fields at once, with no OK needed. A right-top X of 10 puts
    // ImgRightTop's right edge 10 pixels inside the panel. A top Y of 7 sets both top corners' y.
    // A bottom Y of 12 lifts the bottom corners' lower edge 12 pixels above the panel's bottom.
    TPWButtons buttons;
    TBtnMarginsForm form(buttons);
    form.EdtRightTopX->setValue(10);
    form.EdtLeftTopY->setValue(7);
    form.EdtLeftBottomY->setValue(12);
    const int width = form.Pnl->width();
    const int height = form.Pnl->height();
    EXPECT_EQ(form.ImgRightTop->geometry().right() + 1, width - 10);
    EXPECT_EQ(form.ImgRightTop->y(), 7);
    EXPECT_EQ(form.ImgLeftTop->y(), 7);
    EXPECT_EQ(form.ImgLeftBottom->geometry().bottom() + 1, height - 12);
    // Both bottom corners use the one left-bottom Y margin, so their y values match.
    EXPECT_EQ(form.ImgRightBottom->y(), form.ImgLeftBottom->y());
    EXPECT_EQ(form.ImgLeftTop->size(), QSize(24, 24)); // the shipped corner picture
}

TEST_F(SettingDialogs, ButtonMarginsStoreNothingWhileAFieldIsNoNumber)
{
    TPWButtons buttons;
    TBtnMarginsForm form(buttons);
    form.EdtLeftTopX->setValue(40);
    // Clearing the spin box's inner line edit leaves no number in it. MovePictures treats that
    // field as 0, so the left-bottom picture sits flush with the panel's bottom.
    form.EdtLeftBottomY->findChild<QLineEdit*>()->setText(QString());
    form.MovePictures();
    EXPECT_EQ(form.ImgLeftBottom->geometry().bottom() + 1, form.Pnl->height());

    QString message;
    // OK validates first. An error box names the empty text, the dialog stays open and nothing is
    // stored, so margin_lt_x keeps its default of 5 despite the 40 typed.
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    form.BtnOK->click();
    EXPECT_EQ(message, QStringLiteral("Error|'' is not a valid integer value."));
    EXPECT_EQ(form.result(), 0); // still open
    EXPECT_EQ(buttons.margin_lt_x, 5);
}

// -------------------------------------------------------------- download

class DownloadSetting : public SettingDialogs {
protected:
    // Each test starts from a fresh three-page book; the looping test calls MakeBook again to
    // reset it.
    void SetUp() override { MakeBook(); }
    // A book of three pages, each with its download.
    void MakeBook()
    {
        // Clearing first lets a repeated call rebuild the same book instead of adding a second
        // chapter.
        FBook.Chapters->Clear();
        FChapter = FBook.Chapters->Add();
        for (int i = 0; i < 3; ++i)
            FChapter->Pages->Add()->download = QStringLiteral("res/downloads/page_%1.pdf").arg(i + 1);
        FBook.download = QStringLiteral("res/downloads/magazine.pdf");
    }
    TMBook FBook;
    // Points into FBook's chapter list and is replaced by each MakeBook call.
    TMChapter* FChapter = nullptr;
};

TEST_F(DownloadSetting, TypingWritesAtOnceAndCancelPutsBackOnlyTheDownloads)
{
    for (const bool ok : {true, false}) {
        MakeBook();
        // Kept so the test can check that closing restores values into the same page object and
        // does not replace pages.
        TMPage* second = FChapter->Pages->GetItem(1);
        TDownloadSettingForm form(FBook);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Download Settings"));
        EXPECT_EQ(form.EdtPageDownload->text(), QStringLiteral("res/downloads/page_1.pdf"));
        // Typing writes straight into the page shown. Moving the slider TbPage to 2 also moves the
        // spin box EdtPage and reloads the field from page 2, and the spin box moves the slider
        // back the same way.
        form.EdtPageDownload->setText(QStringLiteral("one.pdf"));
        form.TbPage->setValue(2);
        EXPECT_EQ(form.EdtPage->value(), 2);
        EXPECT_EQ(form.EdtPageDownload->text(), QStringLiteral("res/downloads/page_2.pdf"));
        form.EdtPageDownload->setText(QStringLiteral("two.pdf"));
        form.EdtPage->setValue(3);
        EXPECT_EQ(form.TbPage->value(), 3);
        form.EdtBookDownload->setText(QStringLiteral("all.pdf"));
        // Before any button is pressed, the typed values are already in the book.
        EXPECT_EQ(FChapter->Pages->GetItem(0)->download, QStringLiteral("one.pdf"));
        EXPECT_EQ(FBook.download, QStringLiteral("all.pdf"));
        // Changes made elsewhere meanwhile are not the dialog's to undo.
        second->stiff = true;

        (ok ? form.BtnOK : form.BtnCancel)->click();
        // Cancel puts back only the download strings saved when the dialog opened. Pages 1 and 2
        // and the book revert, page 3 was never edited, and the stiff flag set in the meantime
        // survives.
        EXPECT_EQ(form.result(), ok ? 1 : 2);
        EXPECT_EQ(FChapter->Pages->GetItem(1), second);
        EXPECT_TRUE(second->stiff);
        EXPECT_EQ(FBook.download, ok ? QStringLiteral("all.pdf") : QStringLiteral("res/downloads/magazine.pdf"));
        EXPECT_EQ(FChapter->Pages->GetItem(0)->download,
                  ok ? QStringLiteral("one.pdf") : QStringLiteral("res/downloads/page_1.pdf"));
        EXPECT_EQ(second->download, ok ? QStringLiteral("two.pdf") : QStringLiteral("res/downloads/page_2.pdf"));
        EXPECT_EQ(FChapter->Pages->GetItem(2)->download, QStringLiteral("res/downloads/page_3.pdf"));
    }
}

TEST_F(DownloadSetting, ABookWithoutPagesHasNoPageToSet)
{
    // With no pages the single-page group is disabled. Text put in its field anyway goes nowhere,
    // and closing leaves the book's download as it was.
    FChapter->Pages->Clear();
    TDownloadSettingForm form(FBook);
    EXPECT_FALSE(form.GbSinglePage->isEnabled());
    form.EdtPageDownload->setText(QStringLiteral("x.pdf"));
    form.CloseButton()->click();
    EXPECT_EQ(form.result(), 2);
    EXPECT_EQ(FBook.download, QStringLiteral("res/downloads/magazine.pdf"));
}

// ------------------------------------------------------------ background

TEST_F(SettingDialogs, BackgroundChoiceBecomesTheProjectsBackground)
{
    // Pictures come from the program's res/background folder, with one subfolder per tab.
    const QString folder = ProgramFolder() + QStringLiteral("res/background/");
    struct Case {
        const char* tab;
        const char* caption;
        QString file;
        const char* filltype;
    };
    // Each row picks one caption on one tab; filltype is what the project must hold afterwards.
    // Choosing a picture that brings its own settings sets filltype and clears scale9grid, while
    // slate leaves the project's earlier center and 1,1,2,2 in place.
    const Case cases[] = {
        {"Static", "paper", folder + QStringLiteral("Static/paper.jpg"), "stretch"},
        {"Static", "lines", folder + QStringLiteral("Static/lines.jpg"), "tile"},
        {"Static", "slate", folder + QStringLiteral("Static/slate.jpg"), "center"}, // no ".ini": kept
        {"Dynamic", "waves", folder + QStringLiteral("Dynamic/waves.swf"), "stretch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TPWProject project;
        project.background->filltype = QStringLiteral("center");
        project.background->scale9grid = QStringLiteral("1,1,2,2");
        TViewBgForm form(project);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("View Background"));
        EXPECT_FALSE(form.BtnOK->isEnabled());
        // The Dynamic list is empty until its tab is made current, which is when it gets filled.
        EXPECT_EQ(form.LvDynamic->count(), 0);
        form.PcBackground->setCurrentIndex(form.PcBackground->indexOf(
            QLatin1String(c.tab) == QLatin1String("Static") ? form.LvStatic : form.LvDynamic));
        auto* grid = static_cast<QListWidget*>(form.PcBackground->currentWidget());
        const QList<QListWidgetItem*> found = grid->findItems(QLatin1String(c.caption), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // OK stays disabled until an item is selected.
        EXPECT_FALSE(form.BtnOK->isEnabled());
        found.first()->setSelected(true);
        ASSERT_TRUE(form.BtnOK->isEnabled());
        form.BtnOK->click();
        EXPECT_EQ(form.result(), 1);
        EXPECT_EQ(project.background->filename, c.file);
        EXPECT_EQ(project.background->filltype, QLatin1String(c.filltype));
        EXPECT_EQ(project.background->scale9grid,
                  QLatin1String(c.caption) == QLatin1String("slate") ? QStringLiteral("1,1,2,2") : QString());
    }

    // Cancel after a selection leaves the project's background file empty.
    TPWProject project;
    TViewBgForm form(project);
    EXPECT_EQ(form.LvStatic->count(), 3);
    form.LvStatic->item(0)->setSelected(true);
    form.BtnCancel->click();
    EXPECT_EQ(form.result(), 2);
    EXPECT_TRUE(project.background->filename.isEmpty());
}

// ---------------------------------------------------------------- theme

TEST_F(SettingDialogs, SaveAsThemeProposesAFreeNameAndAsksBeforeReplacing)
{
    // The proposed name is customN with the lowest N for which custom/customN.xml does not exist
    // in the templates folder. With none present it is custom1; with custom1, custom2 and custom4
    // present it is custom3.
    const QString custom = GetTemplatesFolder(true) + QStringLiteral("custom/");
    EXPECT_EQ(TSaveAsTemplateForm::ProposeName(), QStringLiteral("custom1"));
    QDir().mkpath(custom);
    for (const char* name : {"custom1.xml", "custom2.xml", "custom4.xml"})
        test::WriteFileBytes(custom + QLatin1String(name), "<project/>");

    TSaveAsTemplateForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Save as theme"));
    EXPECT_EQ(form.EdtName->text(), QStringLiteral("custom3"));
    // A free name needs no question, so OK closes the dialog with 1.
    form.BtnOK->click();
    EXPECT_EQ(form.result(), 1);

    // Taking an existing name asks before replacing it. Cancel on the question closes the dialog
    // with 2, and Ok closes it with 1.
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        TSaveAsTemplateForm replacing;
        replacing.EdtName->setText(QStringLiteral("custom1"));
        QString message;
        AnswerNextMessageBox(answer, &message);
        replacing.BtnOK->click();
        EXPECT_EQ(message, QStringLiteral("Information|Template \"custom1\" exist, do you want to replace it?"));
        EXPECT_EQ(replacing.result(), answer == QMessageBox::Ok ? 1 : 2);
    }
}

TEST_F(SettingDialogs, ThemeNameIsOnePlainName)
{
    // A name is accepted when it is not blank, is not . or .., and has no slash, backslash, colon
    // or control character; three dots pass. The OK button follows the same test as the field
    // changes.
    const std::pair<const char*, bool> names[] = {
        {"my theme", true}, {"custom7", true}, {"", false},       {"  ", false},  {".", false},         {"..", false},
        {"a/b", false},     {"a\\b", false},   {"..\\up", false}, {"C:x", false}, {"tab\there", false}, {"...", true},
    };
    TSaveAsTemplateForm form;
    for (const auto& [name, plain] : names) {
        EXPECT_EQ(IsPlainThemeName(QString::fromUtf8(name)), plain) << name;
        form.EdtName->setText(QString::fromUtf8(name));
        EXPECT_EQ(form.BtnOK->isEnabled(), plain) << name;
    }
}

TEST_F(SettingDialogs, EntryRoutinesRunModallyAndGiveTheirResult)
{
    // Queues the closing of whichever dialog runs modally next, by clicking its BtnOK or its
    // btnClose, both found by object name. Call it just before each Show routine, since the
    // routine blocks in the dialog's loop.
    const auto closeNext = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                (ok ? dialog->findChild<QPushButton*>(QStringLiteral("BtnOK"))
                    : dialog->findChild<QPushButton*>(QStringLiteral("btnClose")))
                    ->click();
        });
    };
    TPWProject project;
    TMBook book;
    closeNext(false);
    EXPECT_EQ(ShowKeySettingForm(*project.navbtn), 2);
    closeNext(true);
    EXPECT_EQ(ShowBtnMarginsForm(*project.navbtn), 1);
    closeNext(false);
    EXPECT_EQ(ShowDownloadSettingForm(book), 2);
    closeNext(false);
    EXPECT_EQ(ShowViewBgForm(project), 2);
    QString name;
    closeNext(false);
    // Even after a cancel, the out parameter holds the proposed name, custom1 here.
    EXPECT_EQ(ShowSaveAsTemplateForm(name), 2);
    EXPECT_EQ(name, QStringLiteral("custom1"));
}

// Each dialog wears the skin when shown; with PW_SCREENSHOT_DIR set, a
// picture of each is saved there.
TEST_F(SettingDialogs, EachDialogShowsSkinned)
{
    // Empty unless the variable is set; when it is set, grabs are written there.
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    TPWProject project;
    TMBook book;
    TMChapter* chapter = book.Chapters->Add();
    chapter->Pages->Add()->download = QStringLiteral("res/downloads/page_1.pdf");
    chapter->Pages->Add();
    std::vector<std::pair<std::unique_ptr<TSkinnedDialog>, QString>> dialogs;
    dialogs.emplace_back(std::make_unique<TKeySettingForm>(*project.navbtn), QStringLiteral("key-setting"));
    dialogs.emplace_back(std::make_unique<TBtnMarginsForm>(*project.navbtn), QStringLiteral("button-margins"));
    dialogs.emplace_back(std::make_unique<TDownloadSettingForm>(book), QStringLiteral("download-settings"));
    auto background = std::make_unique<TViewBgForm>(project);
    // A selection enables OK, so the background dialog is shown in a usable state.
    background->LvStatic->item(1)->setSelected(true);
    dialogs.emplace_back(std::move(background), QStringLiteral("background"));
    dialogs.emplace_back(std::make_unique<TSaveAsTemplateForm>(), QStringLiteral("save-as-theme"));
    for (auto& [dialog, name] : dialogs) {
        dialog->show();
        // Lets showing and skinning finish before the title picture is read.
        QApplication::processEvents();
        EXPECT_FALSE(dialog->TitlePicture()->pixmap().isNull()) << name.toStdString();
        if (!folder.isEmpty()) {
            EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
        }
        // Closes each dialog without a modal loop; the unique_ptr deletes it when the test ends.
        dialog->done(2);
    }
}

} // namespace
} // namespace pw
