/*
 * Runs the real start-up code against a copy of the program folder and inspects the result.
 * RunWindow starts the authoring window's message loop and polls until the main form is visible.
 * It then runs the given checks and closes the form, which ends the loop. The tests cover the
 * log's start-up block, the work folder built under Temp and removed on close, the galleries
 * filled from res, and the handling of a broken thumbnail, a foreign Temp folder and the hint flag
 * in the settings file.
 */
#include "app/Startup.h"
#include "ProgramCopy.h"
#include "app/AppSettings.h"
#include "app/dialogs/frmUpdate.h"
#include "app/windows/Main.h"
#include "model/PWProject.h"
#include "ui/uMorToolTip.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace pw {
namespace {

// Returns a gallery's item captions in row order, so whole lists can be compared.
QStringList Captions(const QListWidget* gallery)
{
    QStringList captions;
    for (int i = 0; i < gallery->count(); ++i)
        captions << gallery->item(i)->text();
    return captions;
}

QStringList Captions(const QComboBox* list)
{
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        captions << list->itemText(i);
    return captions;
}

// Runs the start-up's window part; inspect sees the main window once the
// message loop runs, and the window is then closed as the author would.
void RunWindow(const std::function<void(TMainForm&)>& inspect)
{
    bool inspected = false;
    int polls = 0;
    QTimer poll;
    poll.setInterval(10);
    // The splash runs events before the main window exists: wait for it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMainForm*>(widget); form && form->isVisible()) {
                poll.stop();
                inspect(*form);
                inspected = true;
                form->close();
                return;
            }
        // 6000 polls at 10 ms each gives about a minute before giving up.
        if (++polls > 6000) { // a broken start-up must not hang the test
            poll.stop();
            QApplication::quit();
        }
    });
    poll.start();
    // Blocks until the loop ends; 0 is the expected exit code.
    EXPECT_EQ(RunAuthoringWindow(nullptr, 0), 0);
    EXPECT_TRUE(inspected) << "no main window was shown";
}

TEST(Startup, LogBlockHasElevenLabelledLines)
{
    test::TempFolder folder;
    // The log goes to Log/log1.txt under this folder. The setting is cleared afterwards so it does
    // not outlive the test.
    SetProgramFolder(folder.path());
    MorLogInitialization();
    LogSystemInfo();
    MorLogFinalization();
    SetProgramFolder(QString());

    const QStringList lines = QString::fromUtf8(test::ReadFileBytes(folder.file(QStringLiteral("Log/log1.txt"))))
                                  .split(QStringLiteral("\r\n"));
    // Each line is a 19-character prefix, then four blanks, then text from column 23. The block is
    // a rule of 69 equals signs, eight labelled lines, another rule and an empty line.
    ASSERT_EQ(lines.size(), 12); // eleven lines and the empty rest after the last CR LF
    QStringList texts;
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(lines[i].mid(19, 4), QStringLiteral("    ")) << i;
        texts << lines[i].mid(23);
    }
    const QString rule(69, QLatin1Char('='));
    EXPECT_EQ(texts[0], rule);
    const char* labels[] = {"System Version:  ", "Memory:          ", "Language:        ", "Country:         ",
                            "Metrics:         ", "Browser:         ", "Flash Player:    ", "Program Version: "};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(texts[i + 1].startsWith(QLatin1String(labels[i]))) << texts[i + 1].toStdString();
    // texts[6] is the Browser line. It is either just the padded label with no value, or a value
    // that contains a dot.
    EXPECT_TRUE(texts[6].endsWith(QStringLiteral("  ")) || texts[6].contains(QLatin1Char('.')));
    EXPECT_EQ(texts[9], rule);
    EXPECT_TRUE(texts[10].isEmpty());
}

TEST(Startup, FirstShowBuildsTheWorkFolderAndFillsTheGalleries)
{
    test::ProgramCopy program;
    const QString work = program.file(QStringLiteral("Temp/"));
    RunWindow([&](TMainForm& form) {
        EXPECT_TRUE(form.FirstShowDone());
        EXPECT_EQ(form.objectName(), QStringLiteral("TMainForm"));
        const QSize screen = form.screen()->geometry().size();
        // The expected size comes from the same MainWindowSize helper, given the 1100 by 719
        // design size and this screen.
        EXPECT_EQ(form.size(), MainWindowSize(QSize(1100, 719), screen));

        for (const char* file : {"index.html", "files/framework.swf", "files/book.swf", "files/js/expressInstall.swf",
                                 "files/js/swfaddress.js", "files/js/swfobject.js", "files/res/other/input.png",
                                 "files/res/other/videoskin.swf", "files/res/other/toolbar.swf"})
            EXPECT_TRUE(QFileInfo(work + QLatin1String(file)).isFile()) << file;
        for (const char* folder : {"downloads", "navbar", "navbtn", "other", "pages", "sounds"})
            EXPECT_TRUE(QFileInfo(work + QStringLiteral("files/res/") + QLatin1String(folder)).isDir()) << folder;

        EXPECT_EQ(Captions(form.cbxCategory), QStringList({"all", "feature", "theme"}));
        EXPECT_EQ(form.cbxCategory->currentText(), QStringLiteral("theme"));
        EXPECT_EQ(Captions(form.PVTheme), QStringList({"classic01", "classic02", "quiet01"}));
        EXPECT_EQ(Captions(form.pvButtonLayout), QStringList({"layout1", "layout2"}));
        EXPECT_EQ(Captions(form.pvNavBtn), QStringList({"plain", "rounded"}));
        EXPECT_EQ(Captions(form.CbxNavBarFile), QStringList({"dark", "light"}));
        EXPECT_EQ(form.CbxNavBarFile->currentIndex(), 0);
        EXPECT_EQ(Captions(form.PVPreloader), QStringList({"dots", "tunnel"}));
        EXPECT_EQ(Captions(form.CbxElemCategory), QStringList({"funny", "shapes"}));
        EXPECT_EQ(form.CbxElemCategory->currentText(), QStringLiteral("funny"));
        EXPECT_EQ(Captions(form.PVElem), QStringList({"smile", "star"}));
        EXPECT_EQ(Captions(form.PVEffect), QStringList({"bubbles.jpg", "sparkle.jpg"}));

        // The default theme is selected and applied over the default layout.
        EXPECT_EQ(form.PVTheme->currentRow(), 0);
        EXPECT_EQ(form.ThemeIndex(), 0);
        EXPECT_EQ(form.Project()->templatename, QStringLiteral("classic01"));
        EXPECT_EQ(form.Project()->layoutfile, QStringLiteral("res\\layout\\layout1\\toolbar.swf"));
        EXPECT_EQ(form.Project()->pagewidth, 0); // the page size stays the book's
        EXPECT_EQ(form.Project()->preloader->filename, QStringLiteral("tunnel.swf"));
        EXPECT_TRUE(form.PcMain->currentWidget() == form.tsFile);
        // A new settings file asks for the update check; without an address
        // it fails, and at start-up that stays silent.
        ASSERT_NE(form.UpdateForm(), nullptr);
        EXPECT_FALSE(form.UpdateForm()->isVisible());
    });

    // Closing removes the Temp folder this program built. The log then holds one start-up block
    // (two rules), and config.cfg now carries ShowChangeHint=True.
    EXPECT_FALSE(QFileInfo::exists(work)) << "closing deletes the work folder";
    const QString log = QString::fromUtf8(test::ReadFileBytes(program.file(QStringLiteral("Log/log1.txt"))));
    EXPECT_EQ(log.count(QString(69, QLatin1Char('='))), 2) << "one start-up block";
    EXPECT_TRUE(test::ReadFileBytes(program.file(QStringLiteral("config.cfg"))).contains("ShowChangeHint=True"));
}

TEST(Startup, ABrokenThumbnailOrAForeignWorkFolderNeverStopsTheFirstShow)
{
    test::ProgramCopy program;
    // An unreadable navbar thumbnail drops that entry, leaving only light, and is logged. A layout
    // missing its thumbnail is still listed.
    test::WriteFileBytes(program.file(QStringLiteral("res/navbar/dark/thumb.bmp")), "not a picture");
    QFile::remove(program.file(QStringLiteral("res/layout/layout2/thumb.jpg")));
    // A "Temp" that this program did not make is used but never deleted.
    test::WriteFileBytes(program.file(QStringLiteral("Temp/keep.txt")), "mine");
    // With ShowChangeHint=False, the tool tip's Checked flag is set.
    test::WriteFileBytes(program.file(QStringLiteral("config.cfg")), "[config]\r\nShowChangeHint=False\r\n");
    RunWindow([&](TMainForm& form) {
        EXPECT_TRUE(form.FirstShowDone());
        EXPECT_EQ(Captions(form.CbxNavBarFile), QStringList({"light"}));
        EXPECT_EQ(Captions(form.pvButtonLayout), QStringList({"layout1", "layout2"}));
        EXPECT_EQ(Captions(form.PVPreloader), QStringList({"dots", "tunnel"}));
        EXPECT_TRUE(form.ToolTip->Checked) << "the hint stays hidden";
    });
    // The foreign Temp folder survives closing, and the log says it was not made by this program.
    EXPECT_TRUE(QFileInfo(program.file(QStringLiteral("Temp/keep.txt"))).isFile());
    const QString log = QString::fromUtf8(test::ReadFileBytes(program.file(QStringLiteral("Log/log1.txt"))));
    EXPECT_TRUE(log.contains(QStringLiteral("res/navbar/dark/thumb.bmp")));
    EXPECT_TRUE(log.contains(QStringLiteral("was not made by this program")));
}

} // namespace
} // namespace pw
