/*
 * Drives the publishing progress window (TPublishForm) and the end window (TPublishEndForm) with
 * GoogleTest against real files. PublishFormTest builds a one-page book whose picture lies in the
 * work folder and copies the player files into FProgram, and each test publishes into FOutput
 * under the name "book". The derived PublishEndFormTest fills that folder with ready-made output
 * and swaps the desktop open and mail programs for scripts that record their arguments. Progress
 * comes either from a real run or from WM_PUBLISH_PROGRESS and WM_PACK_* messages sent to the
 * form's port. Questions and error notices go through callbacks set on the form, and end-window
 * boxes are collected by a MessageBoxAnswerer.
 */
#include "MessageBoxAnswerer.h"
#include "ProgramCopy.h"
#include "app/dialogs/frmPublish.h"
#include "app/dialogs/frmPublishEnd.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Shell.h"
#include "platform/WindowMessages.h"
#include "publish/PublishMessages.h"
#include "storage/StorageMessages.h"
#include "support/ScriptStandIn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pw {
namespace {

// A program folder with its archiver, an output folder and a one-page book
// whose picture lies in the work folder.
class PublishFormTest : public ::testing::Test {
protected:
    // ASSERT inside SetUp only aborts SetUp itself, and GoogleTest then skips the test body, so a
    // missing program file stops the test before publishing starts.
    void SetUp() override
    {
        // Both files are copied from PW_PROGRAM_DIR, so that path must end with a separator for
        // the concatenation to name a file inside it.
        for (const char* program : {"morz.dll", "PagewrightPlayer.exe"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(PW_PROGRAM_DIR) + program, FProgram.file(program)));
        const QString pages = GetWorkFolder(true) + QStringLiteral("files/res/pages/");
        ASSERT_TRUE(QDir().mkpath(pages));
        test::WriteFileBytes(pages + QStringLiteral("p1.jpg"), "JPEG bytes");
        // Builds chapter, page and image element in one chain, so the book has exactly one page
        // whose picture points at the p1.jpg just written; publishing renames it to page_001.jpg.
        FBook.Chapters->Add()->Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(pages + QStringLiteral("p1.jpg"));
    }
    // Puts back the desktop programs that PublishEndFormTest replaces, so later tests are not sent
    // to the recorder scripts.
    void TearDown() override { ResetDesktopPrograms(); }

    // The publication folder is the output folder plus the book name; with no argument the result
    // keeps its trailing slash.
    QString D(const QString& rel = QString()) const { return FOutput.path() + QStringLiteral("book/") + rel; }

    test::ProgramCopy FProgram;
    test::TempFolder FOutput;
    TPWProject FProject;
    TMBook FBook;
};

// Kind 0 is a plain folder publication run to its end through exec.
TEST_F(PublishFormTest, AFolderPublishMovesTheBarStepByStepAndFinishes)
{
    TPublishForm form(FProject, FBook, FOutput.path(), QStringLiteral("book"), 0);
    std::vector<int> values;
    QObject::connect(form.PbProgress(), &QProgressBar::valueChanged, [&values](int v) { values.push_back(v); });
    EXPECT_EQ(form.exec(), mrPublishFinished);
    // These are the truncated percentages of 2/13 through 13/13, for example 2*100/13 = 15.38
    // gives 15 and 7*100/13 = 53.8 gives 53.
    EXPECT_EQ(values, (std::vector<int>{15, 23, 30, 38, 46, 53, 61, 69, 76, 84, 92, 100}));
    EXPECT_TRUE(QFile::exists(D(QStringLiteral("files/res/pages/page_001.jpg"))));
}

// Kind 2 packs its output, so pack messages move the bar between two publish steps.
TEST_F(PublishFormTest, PackMessagesAddOnePercentBelow99)
{
    TPublishForm form(FProject, FBook, FOutput.path(), QStringLiteral("book"), 2);
    // 13 of 25 publish steps sets the bar to 56 before any pack message arrives.
    SendMessage(form.Port(), WM_PUBLISH_PROGRESS, 13, 25);
    EXPECT_EQ(form.PbProgress()->value(), 56);
    for (int i = 0; i < 12; ++i)
        SendMessage(form.Port(), WM_PACK_PROGRESS, i + 1, 0);
    // The twelve pack messages raise the bar one percent each and WM_PACK_DONE adds nothing, so 56
    // + 12 = 68 whatever the first argument carries.
    SendMessage(form.Port(), WM_PACK_DONE, 9, 0);
    EXPECT_EQ(form.PbProgress()->value(), 68);
    // Fifty more would reach 118, but the bar stops at 99 while packing is still going.
    for (int i = 0; i < 50; ++i)
        SendMessage(form.Port(), WM_PACK_PROGRESS, 1, 0);
    EXPECT_EQ(form.PbProgress()->value(), 99);
    // Only the final publish step takes the bar to 100.
    SendMessage(form.Port(), WM_PUBLISH_PROGRESS, 25, 25);
    EXPECT_EQ(form.PbProgress()->value(), 100);
}

// Yes clears the folder, No publishes over the old file, and Cancel publishes nothing at all.
TEST_F(PublishFormTest, TheNonEmptyFolderQuestionIsAnswered)
{
    struct Case {
        std::intptr_t Answer;
        int Result;
        bool OldFileKept;
    };
    for (const Case c : {Case{IDCANCEL, mrPublishCancelled, true}, Case{IDNO, mrPublishFinished, true},
                         Case{IDYES, mrPublishFinished, false}}) {
        SCOPED_TRACE(c.Answer);
        // Each case starts from a non-empty book folder so that the question is asked.
        ASSERT_TRUE(QDir().mkpath(D()));
        test::WriteFileBytes(D(QStringLiteral("old.txt")), "old");
        TPublishForm form(FProject, FBook, FOutput.path(), QStringLiteral("book"), 0);
        QString question;
        // The question's owner must be the form itself, and its answer decides the exec result.
        form.SetQuestion([&](QWidget* owner, const QString& text) {
            EXPECT_EQ(owner, &form);
            question = text;
            return c.Answer;
        });
        EXPECT_EQ(form.exec(), c.Result);
        EXPECT_EQ(question,
                  QLatin1Char('"') + D() +
                      QStringLiteral("\" is not empty, do you want to clear it?\r\n click \"Yes\" to clear the "
                                     "folder; click \"No\" to continue; click \"Cancel\" to cancel "
                                     "publishing."));
        EXPECT_EQ(QFile::exists(D(QStringLiteral("old.txt"))), c.OldFileKept);
        EXPECT_EQ(QFile::exists(D(QStringLiteral("files/res/pages/page_001.jpg"))), c.Result == mrPublishFinished);
        // Removes the whole publication so the next case again starts from old.txt alone.
        QDir(D()).removeRecursively();
    }
}

// Kind 1 produces book.zip, which is checked after the window closes.
TEST_F(PublishFormTest, CancelWaitsInTheWindowForTheThreadAndGivesCancelled)
{
    ASSERT_TRUE(QDir().mkpath(D()));
    test::WriteFileBytes(D(QStringLiteral("old.txt")), "old");
    TPublishForm form(FProject, FBook, FOutput.path(), QStringLiteral("book"), 1);
    bool waitingShown = false;
    // The thread waits for this answer, so the cancel comes while it runs.
    form.SetQuestion([&](QWidget*, const QString&) {
        // The click comes while the publishing thread is blocked on this question, so the form has
        // to wait instead of closing.
        form.BtnCancel()->click();
        waitingShown = form.isVisible() && !form.BtnCancel()->isEnabled() &&
                       form.Message()->text().startsWith(QStringLiteral("Cancelling"));
        // No lets the thread carry on, so the run finishes even though the result is Cancelled.
        return IDNO;
    });
    EXPECT_EQ(form.exec(), mrPublishCancelled);
    EXPECT_TRUE(waitingShown);
    // The publication ran to its end before the window closed.
    EXPECT_TRUE(QFile::exists(D(QStringLiteral("book.zip"))));
}

// The old file forces a question, which is never answered by the callback because the form is gone
// first.
TEST_F(PublishFormTest, ClosingWhileAQuestionIsPendingNeitherHangsNorAsks)
{
    ASSERT_TRUE(QDir().mkpath(D()));
    test::WriteFileBytes(D(QStringLiteral("old.txt")), "old");
    {
        TPublishForm form(FProject, FBook, FOutput.path(), QStringLiteral("book"), 0);
        form.SetQuestion([](QWidget*, const QString&) -> std::intptr_t {
            ADD_FAILURE() << "asked after the window was gone";
            return IDYES;
        });
        form.show();
        // Destroyed at once: the thread's question must still get its answer.
    }
    // Neither clearing nor publishing took place once the window was gone.
    EXPECT_TRUE(QFile::exists(D(QStringLiteral("old.txt"))));
    EXPECT_FALSE(QFile::exists(D(QStringLiteral("files"))));
}

TEST_F(PublishFormTest, AFailedPublishShowsItsErrorAndGivesCancelled)
{
    // The output folder is a name that does not exist, so publishing fails at once.
    TPublishForm form(FProject, FBook, FOutput.path() + QStringLiteral("missing"), QStringLiteral("book"), 0);
    QString shown;
    form.SetErrorNotice([&](QWidget*, const QString& text) { shown = text; });
    EXPECT_EQ(form.exec(), mrPublishCancelled);
    EXPECT_TRUE(shown.contains(QStringLiteral("output folder does not exist"))) << shown.toStdString();
    // The text shown in the notice is also kept on the form after exec returns.
    EXPECT_EQ(form.ErrorText(), shown);
}

// ---- end window -----------------------------------------------------------

class PublishEndFormTest : public PublishFormTest {
protected:
    // Lays out a finished publication of every kind in the one book folder: index.html with files
    // for kind 0, book.zip for kind 1 and book.exe for kind 2.
    void SetUp() override
    {
        PublishFormTest::SetUp();
        // Each recorder writes the arguments it gets into a .args file beside it, named after the
        // script.
        test::WriteArgumentRecorder(FScripts.file(QStringLiteral("open.sh")), Record(QStringLiteral("open")));
        test::WriteArgumentRecorder(FScripts.file(QStringLiteral("mail.sh")), Record(QStringLiteral("mail")));
        SetDesktopOpenProgram(FScripts.file(QStringLiteral("open.sh")));
        SetDesktopMailProgram(FScripts.file(QStringLiteral("mail.sh")));
        ASSERT_TRUE(QDir().mkpath(D(QStringLiteral("files"))));
        test::WriteFileBytes(D(QStringLiteral("index.html")), "<html>");
        test::WriteFileBytes(D(QStringLiteral("files/page.txt")), "page");
        test::WriteFileBytes(D(QStringLiteral("book.exe")), "program");
        test::WriteFileBytes(D(QStringLiteral("book.zip")), "PK published");
    }
    // Mail archives are removed before the base TearDown restores the desktop programs.
    void TearDown() override
    {
        DeleteMailArchives();
        PublishFormTest::TearDown();
    }
    QString Record(const QString& name) const { return FScripts.file(name + QStringLiteral(".args")); }
    // Reads back what the named recorder wrote; the arguments come back as a list.
    QStringList Taken(const QString& name) const { return test::TakeRecordedArguments(Record(name)); }
    // The attachment handed to the mail program.
    QString Attachment() const
    {
        const QStringList arguments = Taken(QStringLiteral("mail"));
        const auto at = arguments.indexOf(QStringLiteral("--attach"));
        // Gives an empty string when "--attach" is missing or is the last argument.
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    }
    // The opener is handed file URLs in encoded form, so expected values are built the same way.
    static QString Url(const QString& path) { return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()); }

    test::TempFolder FScripts;
};

TEST_F(PublishEndFormTest, ViewItOpensWhatTheKindProduced)
{
    // Kind 0 shows index.html and kind 1 shows book.zip, both through the desktop open program.
    for (const auto& [kind, file] : {std::pair{0, "index.html"}, std::pair{1, "book.zip"}}) {
        TPublishEndForm form(FOutput.path(), QStringLiteral("book"), kind);
        form.BtnViewIt()->click();
        EXPECT_EQ(Taken(QStringLiteral("open")), QStringList{Url(D(QString::fromLatin1(file)))}) << kind;
    }
}

// Kind 2 starts book.exe itself instead of the open program.
TEST_F(PublishEndFormTest, ViewItRunsAPublishedProgram)
{
    // The program stands in as a recorder of its arguments and working folder.
    const QString record = Record(QStringLiteral("program"));
    // The script writes pwd and then its arguments to a .tmp file and renames it at the end, so
    // the record appears only once it is complete.
    test::WriteFileBytes(
        D(QStringLiteral("book.exe")),
        QStringLiteral("#!/bin/sh\npwd > '%1.tmp'\nprintf '%s\\n' \"$@\" >> '%1.tmp'\nmv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8());
    QFile::setPermissions(D(QStringLiteral("book.exe")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::MessageBoxAnswerer boxes;
    TPublishEndForm form(FOutput.path(), QStringLiteral("book"), 2);
    form.BtnViewIt()->click();
    const QStringList lines = Taken(QStringLiteral("program"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QDir(lines.first()).canonicalPath(), QDir(D()).canonicalPath());
    // printf with no arguments still prints one empty line, so every line after the working folder
    // must be empty.
    EXPECT_TRUE(lines.mid(1).join(QString()).isEmpty()) << lines.join(QLatin1Char('|')).toStdString();
    // The open program's record was never written, so it was never called.
    EXPECT_FALSE(QFile::exists(Record(QStringLiteral("open"))));
    // Lets a late error box arrive before checking that none came.
    test::ProcessEventsFor();
    EXPECT_TRUE(boxes.Seen.isEmpty()) << "a program that ends well says nothing";
}

// Each case pairs a button and kind with an opener that works, fails with status 1, or is missing,
// and gives the expected box text.
TEST_F(PublishEndFormTest, WhatCouldNotBeOpenedIsToldWithWhereItIs)
{
    test::MessageBoxAnswerer boxes;
    const QString failing = FScripts.file(QStringLiteral("failing.sh"));
    // The trailing 1 makes this recorder end with that exit status.
    test::WriteArgumentRecorder(failing, Record(QStringLiteral("failing")), 1);
    const QString missing = FScripts.file(QStringLiteral("no-opener"));
    const QString working = FScripts.file(QStringLiteral("open.sh"));
    // Drops the trailing slash so the folder reads the same inside each message.
    const QString folder = D().chopped(1);
    const QString failed = QStringLiteral("the opener \"%1\" ended with error status 1").arg(failing);
    const QString notInstalled =
        QStringLiteral("no program to open it was found (\"%1\" is not installed)").arg(missing);
    const auto file = [&folder](const char* name, const QString& why) {
        return QStringLiteral("The file \"%1/%2\" could not be opened: %3. It is in \"%1\".")
            .arg(folder, QLatin1String(name), why);
    };
    const QString folderText = QStringLiteral("The folder \"%1\" could not be opened: %2.");
    using TButton = QPushButton* (TPublishEndForm::*)() const;
    const TButton viewIt = &TPublishEndForm::BtnViewIt;
    const TButton browse = &TPublishEndForm::BtnBrowse;
    struct Case {
        TButton Button;
        int Kind;
        QString Opener;
        QString Text; // empty: nothing is said
    };
    const Case cases[] = {
        {viewIt, 0, working, {}},
        {viewIt, 0, failing, file("index.html", failed)},
        {viewIt, 1, missing, file("book.zip", notInstalled)},
        {browse, 0, working, {}},
        {browse, 0, failing, folderText.arg(folder, failed)},
        {browse, 0, missing, folderText.arg(folder, notInstalled)},
        // The fixture's program is a text file without the right to run.
        {viewIt, 2, working,
         file("book.exe", QStringLiteral("it did not start (%1)").arg(QString::fromLocal8Bit(std::strerror(EACCES))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        SetDesktopOpenProgram(c.Opener);
        // Boxes from the previous case are cleared so each case is judged on its own.
        boxes.Seen.clear();
        TPublishEndForm form(FOutput.path(), QStringLiteral("book"), c.Kind);
        (form.*c.Button)()->click();
        if (c.Text.isEmpty()) {
            // A working opener is called exactly once, and nothing is shown.
            EXPECT_EQ(Taken(QStringLiteral("open")).size(), 1);
            test::ProcessEventsFor();
            EXPECT_TRUE(boxes.Seen.isEmpty()) << boxes.Seen.join(QLatin1Char('\n')).toStdString();
        } else {
            // The box can come after the click returns, so events are pumped until one shows.
            test::ProcessEventsUntil([&boxes] { return !boxes.Seen.isEmpty(); });
            EXPECT_EQ(boxes.Seen, QStringList{QStringLiteral("Error|") + c.Text});
        }
    }

    // A program that cannot open its book ends with an error status.
    test::WriteFileBytes(D(QStringLiteral("book.exe")), "#!/bin/sh\nexit 1\n");
    // Now executable, so the failure is its status 1 rather than EACCES.
    QFile::setPermissions(D(QStringLiteral("book.exe")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    boxes.Seen.clear();
    TPublishEndForm form(FOutput.path(), QStringLiteral("book"), 2);
    form.BtnViewIt()->click();
    test::ProcessEventsUntil([&boxes] { return !boxes.Seen.isEmpty(); });
    EXPECT_EQ(boxes.Seen,
              QStringList{QStringLiteral("Error|") + file("book.exe", QStringLiteral("it ended with error status 1"))});
}

// Browse hands the opener the URL of the book folder, and PublishFolder builds that same path,
// with its trailing slash.
TEST_F(PublishEndFormTest, OpenOutputFolderOpensThePublishFolder)
{
    TPublishEndForm form(FOutput.path(), QStringLiteral("book"), 0);
    form.BtnBrowse()->click();
    EXPECT_EQ(Taken(QStringLiteral("open")), QStringList{Url(D())});
    EXPECT_EQ(TPublishEndForm::PublishFolder(FOutput.path(), QStringLiteral("book")), D());
}

// Kind 1 already has an archive, so the mail carries book.zip itself.
TEST_F(PublishEndFormTest, MailingAZipAttachesThePublishedArchiveAndKeepsIt)
{
    TPublishEndForm form(FOutput.path(), QStringLiteral("book"), 1);
    form.BtnEmail()->click();
    EXPECT_EQ(Attachment(), D(QStringLiteral("book.zip")));
    // Removing mail archives must leave the published archive untouched.
    DeleteMailArchives();
    EXPECT_EQ(test::ReadFileBytes(D(QStringLiteral("book.zip"))), "PK published");
}

// Kinds 0 and 2 have no archive of their own, so mailing packs a fresh book.zip outside the book
// folder.
TEST_F(PublishEndFormTest, AMailArchiveOutlivesTheMailProgramUntilTheProgramEnds)
{
    struct Case {
        int Kind;
        std::vector<const char*> Packed;
        std::vector<const char*> NotPacked;
    };
    for (const Case& c :
         {Case{0, {"index.html", "files/page.txt"}, {}}, Case{2, {"book.exe"}, {"index.html", "files/page.txt"}}}) {
        SCOPED_TRACE(c.Kind);
        TPublishEndForm form(FOutput.path(), QStringLiteral("book"), c.Kind);
        form.BtnEmail()->click();
        const QString attached = Attachment();
        EXPECT_EQ(attached, form.MailArchive());
        EXPECT_TRUE(attached.endsWith(QStringLiteral("/book.zip")));
        EXPECT_FALSE(attached.startsWith(D())) << "made outside the publication";
        // The mail program has been handed the message; it still reads the file.
        const QByteArray zip = test::ReadFileBytes(attached);
        EXPECT_TRUE(zip.startsWith("PK"));
        // File names in a zip are stored as plain bytes, so a byte search finds each packed name.
        for (const char* name : c.Packed)
            EXPECT_TRUE(zip.contains(name)) << name;
        for (const char* name : c.NotPacked)
            EXPECT_FALSE(zip.contains(name)) << name;
        // The application's loop ending is the program ending.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
        // The mail archive is gone once the loop ends, while the published book.zip remains.
        EXPECT_FALSE(QFile::exists(attached));
        EXPECT_TRUE(QFile::exists(D(QStringLiteral("book.zip"))));
    }
}

TEST_F(PublishEndFormTest, CloseGivesCancel)
{
    TPublishEndForm form(FOutput.path(), QStringLiteral("book"), 0);
    // Queued so the click happens inside the dialog's own loop; a direct click before exec would
    // come before that loop started.
    QMetaObject::invokeMethod(form.BtnClose(), "click", Qt::QueuedConnection);
    // Close ends the dialog with code 2.
    EXPECT_EQ(form.exec(), 2);
}

// With PW_SCREENSHOT_DIR set, saves both windows there.
TEST_F(PublishEndFormTest, BothWindowsRenderForAScreenshot)
{
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    TPublishForm progress(FProject, FBook, FOutput.path(), QStringLiteral("book"), 0);
    // The fixture's book folder is not empty, so the publishing thread asks, and No lets it go on.
    progress.SetQuestion([](QWidget*, const QString&) { return IDNO; });
    progress.show();
    // Sets the bar partway so the picture shows progress.
    SendMessage(progress.Port(), WM_PUBLISH_PROGRESS, 5, 13);
    TPublishEndForm end(FOutput.path(), QStringLiteral("book"), 0);
    end.show();
    QApplication::processEvents();
    for (const auto& [window, name] : {std::pair<QWidget*, const char*>{&progress, "publish-window.png"},
                                       std::pair<QWidget*, const char*>{&end, "publish-end-window.png"}}) {
        const QPixmap picture = window->grab();
        EXPECT_FALSE(picture.isNull()) << name;
        // Without PW_SCREENSHOT_DIR only the grab itself is checked.
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(name))));
        }
    }
}

} // namespace
} // namespace pw
