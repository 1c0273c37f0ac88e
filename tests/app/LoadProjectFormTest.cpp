/*
 * Tests the dialog that opens a packed project file: it loads on a worker thread, reports progress
 * on its bar, and only on success lets InstallInto hand the loaded project and book to the caller.
 * The fixture packs a 20-page book with TProjectSaver, then gives FProject and FBook a different
 * state and snapshots their XML. The failure and cancel tests compare against that snapshot to
 * prove the old book survives. ShowLoadProjectForm wraps the dialog and returns 1 on success, or 2
 * after an error box.
 */
#include "app/dialogs/frmLoadProject.h"

#include "MessageBoxAnswerer.h"
#include "ProgramCopy.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "storage/ProSaver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Page count of the packed book; it also fixes the progress steps, e.g. page 0 gives 1 * 90 / 20 +
// 10 = 14 and page 19 gives 100.
constexpr int SavedPages = 20;

class LoadProjectFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(GetFilesFolder(true));
        // Packed first, since SaveProjectFile wipes the work folder; only then does the window
        // state get set and snapshotted.
        FProjectFile = SaveProjectFile();
        // What the main window holds before the open.
        FProject.exetitle = "Before";
        FBook.Chapters->Add()->Pages->Add();
        FProjectBefore = ProjectXml();
        FBookBefore = BookXml();
    }

    // A book of 20 pages, each with its picture, packed as the main window
    // packs it.
    QString SaveProjectFile()
    {
        TPWProject project;
        TMBook book;
        // "Saved" differs from the "Before" title in SetUp, so a test can tell which state ended
        // up installed.
        project.exetitle = "Saved";
        TMChapter* chapter = book.Chapters->Add();
        const QString sources = FProgram.file("sources/");
        QDir().mkpath(sources);
        for (int i = 0; i < SavedPages; ++i) {
            const QString picture = sources + QString("page%1.jpg").arg(i);
            // Each picture holds its own bytes, "PAGE" plus its index, so a test can tell whether
            // each page got back its own file.
            test::WriteFileBytes(picture, "PAGE" + QByteArray::number(i));
            chapter->Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(picture);
        }
        const QString work = GetWorkFolder(true);
        project.SaveToFile(work + "proj.xml");
        book.SaveToFile(work + "magproj.xml");
        const QString target = FProgram.file("book.pw");
        QFile::copy(work + "proj.xml", target);
        TProjectSaver saver;
        saver.SetFileName(target);
        // The saver packs both intermediate XML files into target; the check below expects Save to
        // return 1 for success.
        saver.LoadXmlFiles(work + "proj.xml", work + "magproj.xml");
        EXPECT_EQ(saver.Save(), 1);
        QFile::remove(work + "proj.xml");
        QFile::remove(work + "magproj.xml");
        // The open starts from a fresh work folder, as at program start.
        QDir(work).removeRecursively();
        QDir().mkpath(GetFilesFolder(true));
        return target;
    }

    QString ProjectXml()
    {
        // Writes through SaveToFile and reads the text back, so the comparison uses the saved
        // format rather than fields.
        FProject.SaveToFile(FProgram.file("check-proj.xml"));
        return QString::fromUtf8(test::ReadFileBytes(FProgram.file("check-proj.xml")));
    }
    QString BookXml() const { return FBook.GetXML("book", bsmProject); }
    void ExpectUnchanged()
    {
        // Compares against the SetUp snapshots; used after each open that fails or is cancelled.
        EXPECT_EQ(ProjectXml(), FProjectBefore);
        EXPECT_EQ(BookXml(), FBookBefore);
    }

    test::ProgramCopy FProgram;
    QString FProjectFile;
    TPWProject FProject;
    TMBook FBook;
    QString FProjectBefore;
    QString FBookBefore;
};

TEST_F(LoadProjectFormTest, OpensWithProgressAndInstallsTheBook)
{
    std::vector<int> bar;
    TLoadProjectForm form(FProjectFile);
    // Records every value the bar takes, repeats included.
    QObject::connect(form.PbProgress(), &QProgressBar::valueChanged, [&](int value) { bar.push_back(value); });
    EXPECT_EQ(form.exec(), mrOpenDone);
    // ASSERT because the checks below read the installed state.
    ASSERT_TRUE(form.InstallInto(FProject, FBook));

    // 5 and 10 before the pages, then one step per page, (i + 1) * 90 / 20 + 10.
    std::vector<int> expected{5, 10};
    for (int i = 0; i < SavedPages; ++i)
        expected.push_back((i + 1) * 90 / SavedPages + 10);
    // Drops repeated neighbouring values, so only the distinct steps are compared.
    std::vector<int> steps;
    for (int value : bar)
        if (steps.empty() || steps.back() != value)
            steps.push_back(value);
    EXPECT_EQ(steps, expected);

    EXPECT_EQ(FProject.exetitle, "Saved");
    ASSERT_EQ(FBook.Chapters->Count(), 1);
    TMPages& pages = *FBook.Chapters->GetItem(0)->Pages;
    ASSERT_EQ(pages.Count(), SavedPages);
    // Each page's picture now lies in the work folder, as the opener left it.
    for (int i = 0; i < SavedPages; ++i) {
        // Assumes the page's first element is the image SaveProjectFile added.
        auto* picture = static_cast<TMImg*>(pages.GetItem(i)->elem->GetItem(0));
        const QString src = picture->Src();
        EXPECT_TRUE(src.startsWith(GetFilesFolder(true))) << src.toStdString();
        EXPECT_EQ(test::ReadFileBytes(src), "PAGE" + QByteArray::number(i));
    }
}

TEST_F(LoadProjectFormTest, ShowLoadProjectFormInstallsOnSuccess)
{
    // A return of 1 means the open succeeded and the book was installed.
    EXPECT_EQ(ShowLoadProjectForm(FProjectFile, FProject, FBook), 1);
    EXPECT_EQ(FProject.exetitle, "Saved");
    EXPECT_EQ(FBook.Chapters->GetItem(0)->Pages->Count(), SavedPages);
}

TEST_F(LoadProjectFormTest, DamagedOrMissingFileEndsInAnErrorBoxAndKeepsTheOldBook)
{
    QByteArray damaged = test::ReadFileBytes(FProjectFile);
    // Cutting 9 bytes off the end gives a truncated archive; the three inputs are truncated, not a
    // project at all, and missing.
    damaged.chop(9);
    test::WriteFileBytes(FProgram.file("damaged.pw"), damaged);
    test::WriteFileBytes(FProgram.file("foreign.pw"), "this is not a project file at all");
    for (const QString& file : {FProgram.file("damaged.pw"), FProgram.file("foreign.pw"), FProgram.file("none.pw")}) {
        SCOPED_TRACE(file.toStdString());
        {
            TLoadProjectForm form(file);
            EXPECT_EQ(form.exec(), mrOpenCancelled);
            EXPECT_FALSE(form.ErrorText().isEmpty());
            // On failure the dialog ends as cancelled but carries error text, which tells it apart
            // from a user cancel.
            EXPECT_FALSE(form.InstallInto(FProject, FBook));
        }
        test::MessageBoxAnswerer boxes;
        EXPECT_EQ(ShowLoadProjectForm(file, FProject, FBook), 2);
        // The message box is read as "title|text"; a length over 6 means the text after "Error|"
        // is not empty.
        ASSERT_EQ(boxes.Seen.size(), 1);
        EXPECT_TRUE(boxes.Seen[0].startsWith("Error|")) << boxes.Seen[0].toStdString();
        EXPECT_GT(boxes.Seen[0].size(), 6);
        ExpectUnchanged();
    }
}

TEST_F(LoadProjectFormTest, CancelKeepsTheOldBook)
{
    // The handler clicks Cancel on each value at or above cancelAt; 0 cancels at once, 5 and 10
    // before the pages, and 50 part way through them.
    for (int cancelAt : {0, 5, 10, 50}) {
        SCOPED_TRACE(cancelAt);
        TLoadProjectForm form(FProjectFile);
        QObject::connect(form.PbProgress(), &QProgressBar::valueChanged, [&](int value) {
            if (value < cancelAt)
                return;
            // The screenshot is taken before the click, so it shows the dialog mid-load.
            if (const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR"); !folder.isEmpty() && cancelAt == 50)
                form.grab().save(folder + "/load-project.png");
            form.BtnCancel()->click();
        });
        if (cancelAt == 0)
            QTimer::singleShot(0, [&] { form.CloseButton()->click(); });
        EXPECT_EQ(form.exec(), mrOpenCancelled);
        // The window waited for the worker, saying so once it had to.
        EXPECT_TRUE(form.Thread()->isFinished());
        if (cancelAt == 50) {
            EXPECT_TRUE(form.Cancelling());
        }
        // While it waits for the worker, the dialog shows the wait message and disables both
        // buttons.
        if (form.Cancelling()) {
            EXPECT_EQ(form.Message()->text(), QStringLiteral("Cancelling, please wait\u2026"));
            EXPECT_FALSE(form.BtnCancel()->isEnabled());
            EXPECT_FALSE(form.CloseButton()->isEnabled());
        }
        EXPECT_FALSE(form.InstallInto(FProject, FBook));
        // An empty error text shows a cancel, not a failure.
        EXPECT_TRUE(form.ErrorText().isEmpty());
        ExpectUnchanged();
    }
}

} // namespace
} // namespace pw
