/*
 * Tests the main window's project commands end to end on a copied program folder. They cover the
 * File menu actions, the save-changes question on every way out, the theme gallery after opening,
 * and the Publish tab with its name checks, output folders and three publication kinds. SetUp
 * replaces each prompt of the window with a lambda that records what was asked in fixture fields
 * and answers from other fields. Each test therefore sets its answers first and then triggers a
 * command. Results are read back from the work folder, the config, the log and the written files.
 */
#include "MainWindowFixture.h"
#include "app/dialogs/frmPublish.h"
#include "app/windows/Main.h"
#include "app/windows/VsEditors.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Shell.h"
#include "publish/PublicationPack.h"
#include "storage/ProSaver.h"
#include "support/ScriptStandIn.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace pw {
namespace {

// What the opening window does when it succeeds, without the window: the
// project file unpacked into the work folder and the objects filled.
int OpenProjectNow(const QString& path, TPWProject& project, TMBook& book)
{
    // Returns 1 when the project opened and 2 when it did not. Any std::exception from opening or
    // splitting becomes 2, which the window handles like an unfinished open, as the fallback test
    // shows.
    try {
        TProjectOpener opener;
        opener.Open(path);
        opener.SplitAll();
        project.Assign(*opener.Project());
        book.Assign(*opener.Book());
        return 1;
    } catch (const std::exception&) {
        return 2;
    }
}

QStringList TrustLines()
{
    // The trust file lists one folder per line; CRLF endings are normalised and blank lines
    // dropped, so only the folders are compared.
    QString text = QString::fromUtf8(test::ReadFileBytes(GetFlashPlayerTrustFile()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The main window on a copy of the program folder, with every chooser,
// question and message box answered by the test.
class ProjectCommands : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        // Helper programs are copied before the base SetUp builds the window. After a fatal
        // failure in either step the rest is skipped.
        CopyHelperPrograms();
        if (HasFatalFailure())
            return;
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        TMainForm::TProjectPrompts& prompts = FForm->ProjectPrompts();
        // An empty FOpenAnswer acts as a cancelled chooser; the folder the chooser was offered is
        // kept for checking.
        prompts.OpenProjectFile = [this](const QString& folder) {
            FOpenFolder = folder;
            return FOpenAnswer;
        };
        prompts.SaveProjectFile = [this](const QString&) {
            ++FSaveAsked;
            return FSaveAnswer;
        };
        // Without an answer the browse is cancelled: it returns false and leaves folder untouched.
        prompts.BrowseFolder = [this](const QString& title, QString& folder) {
            FBrowseTitle = title;
            if (FBrowseAnswer.isEmpty())
                return false;
            folder = FBrowseAnswer;
            return true;
        };
        // Answers FYes, which is true unless a test clears it.
        prompts.AskYesNo = [this](const QString& text) {
            FQuestions << text;
            return FYes;
        };
        // Notes are stored as "caption|text", so tests can match the kind of message by its
        // prefix.
        prompts.Notify = [this](const QString& caption, const QString& text) {
            FNotes << caption + QLatin1Char('|') + text;
        };
        // Opening runs without its window, through OpenProjectNow.
        prompts.LoadProjectForm = OpenProjectNow;
        // FThemeResult 1 lets the theme save go ahead and 2 makes it stop, as the theme test
        // shows.
        prompts.SaveAsTemplateForm = [this](QString& name) {
            name = FThemeName;
            return FThemeResult;
        };
        // Each end window is recorded as "output|name|kind"; the publish test sees kinds 0, 1 and
        // 2 for folder, zip and program.
        prompts.PublishEndForm = [this](const QString& output, const QString& name, int kind) {
            FEnded << QStringLiteral("%1|%2|%3").arg(output, name).arg(kind);
            return 2;
        };
    }

    void TearDown() override
    {
        // Resets the desktop opener that the help test changes, before the window is torn down.
        ResetDesktopPrograms();
        MainWindowTest::TearDown();
    }

    void Command(const char* caption)
    {
        // Commands are found by exact caption in the File menu. A disabled command fails the
        // assertion, which ends only this void helper, not the calling test.
        for (QAction* action : FForm->pmFile->actions())
            if (action->text() == QLatin1String(caption)) {
                ASSERT_TRUE(action->isEnabled()) << caption;
                action->trigger();
                return;
            }
        FAIL() << "no command " << caption;
    }
    int PageCount() const { return FForm->Chapter()->Pages->Count(); }
    TMPage* Page(int i) const { return FForm->Chapter()->Pages->GetItem(i); }
    // AddPages puts the picture first and the text second; dynamic_cast gives null if the element
    // at that place has another type.
    static const TMImg* Picture(const TMPage* page) { return dynamic_cast<const TMImg*>(page->elem->GetItem(0)); }
    static const TMTxt* Text(const TMPage* page) { return dynamic_cast<const TMTxt*>(page->elem->GetItem(1)); }

    // Pages as an import leaves them: a picture in the work folder as the
    // page's own element, and a text on it.
    void AddPages(int count)
    {
        // Pictures are written into files/res/pages of the work folder.
        const QString pages = GetWorkFolder(true) + QStringLiteral("files/res/pages/");
        ASSERT_TRUE(QDir().mkpath(pages));
        for (int i = 0; i < count; ++i) {
            const QString file = pages + QStringLiteral("picture%1.jpg").arg(i);
            // Width 60 + i and red 40 * i make each picture's bytes differ, so the round-trip test
            // can tell them apart; picture0 is 60 x 80 in colour (0, 100, 200). Names restart at
            // picture0 on every call.
            QImage image(60 + i, 80, QImage::Format_RGB32);
            image.fill(QColor(40 * i, 100, 200));
            ASSERT_TRUE(image.save(file, "JPG"));
            TMPage* page = FForm->Chapter()->Pages->Add();
            auto* picture = page->elem->AddNewOf<TMImg>();
            picture->SetSrc(file);
            picture->thumb = file;
            page->elem->AddNewOf<TMTxt>()->content = QStringLiteral("Contents of page %1").arg(i + 1);
        }
    }
    QString Output() const { return FFiles.file(QStringLiteral("out")); }
    // Enters the Publish tab and publishes with the kind button and name.
    void Publish(QPushButton* kind, const QString& name)
    {
        // Leaving for the File tab first means the Publish click enters the tab anew, which
        // proposes a name. The name is typed afterwards so the proposal cannot replace it.
        FForm->BtnAddFile->click();
        FForm->btnPublish->click();
        ASSERT_EQ(FForm->PcMain->currentWidget(), FForm->tsPublish);
        kind->click();
        FForm->EdtFileName->setText(name);
        FForm->BtnStart->click();
    }

    test::TempFolder FFiles;
    QString FOpenAnswer;
    QString FOpenFolder;
    QString FSaveAnswer;
    int FSaveAsked = 0;
    QString FBrowseAnswer;
    QString FBrowseTitle;
    bool FYes = true;
    QStringList FQuestions;
    QStringList FNotes;
    QString FThemeName;
    int FThemeResult = 1;
    QStringList FEnded;
};

TEST_F(ProjectCommands, SaveNewAndOpenBringBackTheSamePagesAndContents)
{
    AddPages(3);
    // Bytes are read before saving, so the pictures unpacked again by Open can be compared with
    // the originals.
    std::vector<QByteArray> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(test::ReadFileBytes(Picture(Page(i))->Src()));
    FForm->EdtTagTitle->setText(QStringLiteral("My book"));

    // The answer has no extension, yet the file is written as book.pw.
    FSaveAnswer = FFiles.file(QStringLiteral("book"));
    Command("Save");
    const QString file = FFiles.file(QStringLiteral("book.pw"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(FForm->Project()->ProjectFile(), file);
    // The remembered project folder has no trailing slash, while FFiles.path() ends with one.
    EXPECT_EQ(Config().ProjectPath + QLatin1Char('/'), FFiles.path());
    // Saving leaves no project XML behind in the work folder.
    EXPECT_FALSE(QFile::exists(GetWorkFolder(true) + QStringLiteral("proj.xml")));
    EXPECT_FALSE(QFile::exists(GetWorkFolder(true) + QStringLiteral("magproj.xml")));
    Command("Save");
    EXPECT_EQ(FSaveAsked, 1) << "Save writes to the same file without asking";
    EXPECT_TRUE(FNotes.isEmpty()) << FNotes.join(QLatin1Char('\n')).toStdString();

    Command("New");
    // New resets the pages, the project file, the title (in the project and the field) and the
    // tab.
    EXPECT_EQ(PageCount(), 0);
    EXPECT_TRUE(FForm->Project()->ProjectFile().isEmpty());
    EXPECT_EQ(FForm->Project()->tag_title, QStringLiteral("Pagewright"));
    EXPECT_EQ(FForm->EdtTagTitle->text(), QStringLiteral("Pagewright"));
    EXPECT_EQ(FForm->PcMain->currentWidget(), FForm->tsFile);
    // New also empties the work folder's pictures, so the pictures checked after reopening must
    // come from the project file.
    EXPECT_FALSE(QFile::exists(GetWorkFolder(true) + QStringLiteral("files/res/pages/picture0.jpg")));

    FOpenAnswer = file;
    Command("Open");
    // The open chooser starts in the remembered project folder.
    EXPECT_EQ(FOpenFolder, Config().ProjectPath);
    ASSERT_EQ(PageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Picture(Page(i)), nullptr);
        ASSERT_NE(Text(Page(i)), nullptr);
        EXPECT_EQ(test::ReadFileBytes(Picture(Page(i))->Src()), pictures[i]) << i;
        EXPECT_EQ(Text(Page(i))->content, QStringLiteral("Contents of page %1").arg(i + 1));
    }
    EXPECT_EQ(FForm->Project()->ProjectFile(), file);
    EXPECT_EQ(FForm->Project()->tag_title, QStringLiteral("My book"));
    EXPECT_EQ(FForm->EdtTagTitle->text(), QStringLiteral("My book"));
}

TEST_F(ProjectCommands, EachWayOutAsksToSaveAChangedBookAndFollowsTheAnswer)
{
    using TAnswer = TMainForm::TSaveChangesAnswer;
    // The product name is whatever follows " - " in the initial title.
    const QString product = FForm->windowTitle().section(QStringLiteral(" - "), 1);
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Untitled[*] - ") + product);
    EXPECT_FALSE(FForm->isWindowModified());

    // The project that Open opens.
    AddPages(1);
    const QString other = FFiles.file(QStringLiteral("other.pw"));
    FSaveAnswer = other;
    Command("Save As...");
    ASSERT_EQ(FForm->Project()->ProjectFile(), other);

    const QString file = FFiles.file(QStringLiteral("book.pw"));
    // Four ways out, each tried with Yes, No and Cancel: twelve rounds, each starting from the
    // same saved and then changed book.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"New", [&] { Command("New"); }},
        {"Open",
         [&] {
             FOpenAnswer = other;
             Command("Open");
         }},
        {"close button", [&] { FForm->btnClose->click(); }},
        {"Exit", [&] { Command("Exit"); }},
    };
    for (const auto& [way, leave] : ways) {
        for (const TAnswer answer : {TAnswer::Yes, TAnswer::No, TAnswer::Cancel}) {
            SCOPED_TRACE(testing::Message() << way << " answered " << static_cast<int>(answer));
            // A saved book of two pages, then changed.
            FSaveChangesAnswer = TAnswer::No;
            Command("New");
            AddPages(2);
            FSaveAnswer = file;
            Command("Save As...");
            ASSERT_EQ(FForm->Project()->ProjectFile(), file);
            // windowTitle keeps Qt's [*] placeholder, which shows as * only while modified;
            // lbTitle carries the rendered text with the mark.
            FForm->UpdateWindowTitle();
            EXPECT_EQ(FForm->windowTitle(), QStringLiteral("book.pw[*] - ") + product);
            EXPECT_FALSE(FForm->isWindowModified());
            FForm->EdtTagTitle->setText(QStringLiteral("Changed"));
            FForm->UpdateWindowTitle();
            EXPECT_TRUE(FForm->isWindowModified());
            EXPECT_EQ(FForm->lbTitle->text(), QStringLiteral("book.pw* - ") + product);

            FSaveQuestions.clear();
            FSaveChangesAnswer = answer;
            leave();
            // Every way out asks exactly once, and the file holds the change only when Yes saved
            // it.
            EXPECT_EQ(FSaveQuestions, QStringList{QStringLiteral("Save changes to the project?")});
            EXPECT_EQ(test::ReadFileBytes(file).contains("Changed"), answer == TAnswer::Yes);
            // Any answer but Cancel lets the command go ahead.
            const bool left = answer != TAnswer::Cancel;
            if (way == std::string("New") || way == std::string("Open")) {
                EXPECT_EQ(FForm->Project()->tag_title == QStringLiteral("Changed"), !left);
                // After leaving, New leaves no project file and Open has other.pw; Cancel keeps
                // book.pw.
                EXPECT_EQ(FForm->Project()->ProjectFile(), !left                        ? file
                                                           : way == std::string("Open") ? other
                                                                                        : QString());
            } else {
                // The close button and Exit hide the window unless cancelled; it is shown again
                // for the next round.
                EXPECT_EQ(FForm->isVisible(), !left);
                FForm->show();
                QApplication::processEvents();
            }
            // Closing without saving leaves the book as it was when the program ends.
            const bool closed = way != std::string("New") && way != std::string("Open");
            // The mark stays after Cancel, and after closing with No, since the change is still in
            // memory. For example, Exit answered No stays modified, while New answered No loads a
            // fresh book and clears the mark.
            EXPECT_EQ(FForm->isWindowModified(), !left || (closed && answer == TAnswer::No));
        }
    }

    // A book never saved: Yes asks for a file, and cancelling that stays.
    FSaveChangesAnswer = TAnswer::No;
    Command("New");
    AddPages(1);
    // Yes on a book that was never saved asks for a file. The empty FSaveAnswer cancels that, so
    // New stops and the one page stays.
    FSaveChangesAnswer = TAnswer::Yes;
    FSaveAnswer.clear();
    FSaveQuestions.clear();
    Command("New");
    EXPECT_EQ(FSaveQuestions.size(), 1);
    EXPECT_EQ(PageCount(), 1);
}

TEST_F(ProjectCommands, OnlyARealChangeAsksAndTheTitleFollowsTheAuthor)
{
    AddPages(2);
    FSaveAnswer = FFiles.file(QStringLiteral("book.pw"));
    Command("Save As...");
    // Reopening the saved file starts the checks from a freshly loaded project.
    FOpenAnswer = FSaveAnswer;
    Command("Open");
    // Applying the design, as opening the Design or Publish tab does, is no change.
    FForm->BtnDesign->click();
    FForm->btnPublish->click();
    FForm->BtnAddFile->click();
    Command("New");
    // None of that made New ask about saving.
    EXPECT_TRUE(FSaveQuestions.isEmpty());

    // The change mark comes a moment after the author's input.
    AddPages(1);
    // A key release in the title field starts the change check; the loop waits up to 200 x 10 ms,
    // two seconds, for the mark.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(FForm->EdtTagTitle, &release);
    for (int i = 0; i < 200 && !FForm->isWindowModified(); ++i) {
        QThread::msleep(10);
        QApplication::processEvents();
    }
    EXPECT_TRUE(FForm->isWindowModified());
    EXPECT_TRUE(FForm->lbTitle->text().startsWith(QStringLiteral("Untitled* - ")));

    // Edits of the contents tree count too.
    FForm->VsOutline->clear();
    // FSaveAnswer is still book.pw and FYes is true, so this replaces the file without a
    // save-changes question.
    Command("Save As...");
    ASSERT_TRUE(FSaveQuestions.isEmpty());
    EXPECT_FALSE(FForm->IsProjectModified());
    TOutlineNodeData chapter;
    chapter.Title = QStringLiteral("Chapter");
    chapter.Page = 1;
    // The constructor parents the node to the tree; adding it alone must mark the project
    // modified.
    SetOutlineNode(*new QTreeWidgetItem(FForm->VsOutline), chapter);
    EXPECT_TRUE(FForm->IsProjectModified());
}

TEST_F(ProjectCommands, AfterOpenTheThemeGalleryShowsTheProjectsTheme)
{
    // setCurrentItem does not emit itemClicked, so the click is emitted by hand to apply the theme
    // as a user's click would.
    const auto chooseTheme = [this](const QString& caption) {
        const QList<QListWidgetItem*> found = FForm->PVTheme->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        FForm->PVTheme->setCurrentItem(found[0]);
        emit FForm->PVTheme->itemClicked(found[0]);
    };
    const auto saveAs = [this](const char* name) {
        AddPages(1);
        FSaveAnswer = FFiles.file(QString::fromLatin1(name));
        Command("Save As...");
        ASSERT_EQ(FForm->Project()->ProjectFile(), FSaveAnswer);
    };
    chooseTheme(QStringLiteral("classic02"));
    saveAs("classic02.pw");
    Command("New");
    chooseTheme(QStringLiteral("quiet01"));
    saveAs("quiet01.pw");
    Command("New");
    // A theme name with no entry in the gallery.
    FForm->Project()->templatename = QStringLiteral("removed since");
    saveAs("removed.pw");

    // CategoryBefore is the category shown before opening. After Open, classic02 is still under
    // theme and quiet01 switches from feature to all. The unknown name leaves theme with nothing
    // selected and keeps its name in the project.
    const struct {
        const char* File;
        const char* CategoryBefore;
        const char* Category;
        const char* Selected;
    } cases[] = {
        {"classic02.pw", "theme", "theme", "classic02"},
        {"quiet01.pw", "feature", "all", "quiet01"},
        {"removed.pw", "theme", "theme", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        FForm->cbxCategory->setCurrentIndex(FForm->cbxCategory->findText(QString::fromLatin1(c.CategoryBefore)));
        FOpenAnswer = FFiles.file(QString::fromLatin1(c.File));
        Command("Open");
        ASSERT_EQ(FForm->Project()->ProjectFile(), FOpenAnswer);
        EXPECT_EQ(FForm->cbxCategory->currentText(), QString::fromLatin1(c.Category));
        const QList<QListWidgetItem*> selected = FForm->PVTheme->selectedItems();
        EXPECT_EQ(selected.isEmpty() ? QString() : selected[0]->text(), QString::fromLatin1(c.Selected));
        EXPECT_EQ(FForm->Project()->templatename,
                  c.Selected[0] ? QString::fromLatin1(c.Selected) : QStringLiteral("removed since"));
    }
    // Opening the saved projects was never counted as a change.
    EXPECT_TRUE(FSaveQuestions.isEmpty());
}

TEST_F(ProjectCommands, SavingOverAFileAsksAndNoKeepsFileAndPath)
{
    AddPages(1);
    const QString old = FFiles.file(QStringLiteral("old.pw"));
    test::WriteFileBytes(old, "OLD");
    FSaveAnswer = old;
    // No to the replace question keeps the old bytes and leaves the project without a path.
    FYes = false;
    Command("Save As...");
    EXPECT_EQ(FQuestions, QStringList{QStringLiteral("File exist, do you want to replace it?")});
    EXPECT_EQ(test::ReadFileBytes(old), "OLD");
    EXPECT_TRUE(FForm->Project()->ProjectFile().isEmpty());

    FYes = true;
    Command("Save As...");
    // Yes replaces the file with the project XML and takes its path.
    EXPECT_TRUE(test::ReadFileBytes(old).startsWith("<?xml"));
    EXPECT_EQ(FForm->Project()->ProjectFile(), old);
}

TEST_F(ProjectCommands, AFailedSaveKeepsThePreviousProjectPath)
{
    AddPages(1);
    FSaveAnswer = FFiles.file(QStringLiteral("first.pw"));
    Command("Save As...");
    ASSERT_EQ(FForm->Project()->ProjectFile(), FSaveAnswer);

    // A folder in the way cannot be replaced by the project file.
    const QString blocked = FFiles.file(QStringLiteral("blocked.pw"));
    // A folder with content at blocked.pw cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    FSaveAnswer = blocked;
    Command("Save As...");
    // One Error note, the earlier path kept, the folder untouched and no project XML left in the
    // work folder.
    ASSERT_EQ(FNotes.size(), 1);
    EXPECT_TRUE(FNotes[0].startsWith(QStringLiteral("Error|"))) << FNotes[0].toStdString();
    EXPECT_EQ(FForm->Project()->ProjectFile(), FFiles.file(QStringLiteral("first.pw")));
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(QFile::exists(GetWorkFolder(true) + QStringLiteral("proj.xml")));
}

TEST_F(ProjectCommands, AnOpenThatDoesNotFinishFallsBackToANewBook)
{
    const QString damaged = FFiles.file(QStringLiteral("damaged.pw"));
    test::WriteFileBytes(damaged, "not a project file");
    using TLoader = std::function<int(const QString&, TPWProject&, TMBook&)>;
    // A cancelled window may have filled its objects halfway.
    const TLoader cancelled = [](const QString&, TPWProject& project, TMBook& book) {
        book.Chapters->Add()->Pages->Add();
        project.tag_title = QStringLiteral("half loaded");
        return 2;
    };
    // Both a window that gave up after partly filling its objects and a real failure on a damaged
    // file must end in a fresh book.
    for (const auto& [name, loader] : {std::pair<const char*, TLoader>{"cancelled", cancelled},
                                       std::pair<const char*, TLoader>{"damaged", OpenProjectNow}}) {
        SCOPED_TRACE(name);
        FForm->ProjectPrompts().LoadProjectForm = loader;
        // Each round starts from a saved two-page book, so any page left over from the failed open
        // would show in the count.
        AddPages(2);
        FSaveAnswer = FFiles.file(QStringLiteral("kept.pw"));
        Command("Save As...");
        ASSERT_FALSE(FForm->Project()->ProjectFile().isEmpty());

        // An empty answer cancels the chooser and changes nothing.
        FOpenAnswer.clear();
        Command("Open");
        EXPECT_EQ(PageCount(), 2) << "a cancelled file dialog changes nothing";

        FOpenAnswer = damaged;
        Command("Open");
        // The fresh book has no pages and one chapter, no project file and the default title. It
        // shows the File tab and has a pages folder in the work folder.
        EXPECT_EQ(PageCount(), 0);
        EXPECT_EQ(FForm->OpenBook()->Chapters->Count(), 1);
        EXPECT_TRUE(FForm->Project()->ProjectFile().isEmpty());
        EXPECT_EQ(FForm->Project()->tag_title, QStringLiteral("Pagewright"));
        EXPECT_EQ(FForm->PcMain->currentWidget(), FForm->tsFile);
        EXPECT_TRUE(QFileInfo(GetWorkFolder(true) + QStringLiteral("files/res/pages")).isDir());
    }
}

TEST_F(ProjectCommands, EnteringThePublishTabProposesTheFirstFreeName)
{
    AddPages(1);
    ASSERT_TRUE(QDir().mkpath(Output()));
    FForm->EdtFilePath->setText(Output());
    struct Case {
        std::vector<const char*> Folders;
        std::vector<const char*> Files;
        const char* Typed;
        const char* Proposed;
    };
    // The proposal is the first of magazine, magazine1, magazine2 and so on that no folder or file
    // in the output folder takes, whatever was typed. With magazine and magazine1 taken it is
    // magazine2, and with only magazine1 taken it is magazine. A plain file named magazine counts
    // as taken.
    for (const Case& c :
         {Case{{}, {}, "mine", "magazine"}, Case{{"magazine", "magazine1"}, {}, "magazine", "magazine2"},
          Case{{"mine"}, {}, "mine", "magazine"}, Case{{"magazine1"}, {"magazine"}, "x", "magazine2"},
          Case{{"magazine1"}, {}, "magazine", "magazine"}}) {
        // The output folder is rebuilt for each case.
        QDir(Output()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Output()));
        for (const char* folder : c.Folders)
            ASSERT_TRUE(QDir(Output()).mkdir(QString::fromLatin1(folder)));
        for (const char* file : c.Files)
            test::WriteFileBytes(Output() + QLatin1Char('/') + QString::fromLatin1(file), "file");
        // Leaving the tab first makes the next click enter it again and propose anew.
        FForm->BtnAddFile->click();
        FForm->EdtFileName->setText(QString::fromLatin1(c.Typed));
        FForm->btnPublish->click();
        EXPECT_EQ(FForm->EdtFileName->text(), QString::fromLatin1(c.Proposed)) << c.Typed;
    }
}

TEST_F(ProjectCommands, APublishNameMustBeAPlainName)
{
    AddPages(1);
    ASSERT_TRUE(QDir().mkpath(Output()));
    FForm->EdtFilePath->setText(Output());
    int runs = 0;
    // Counts publish runs; every name below must be refused before one starts.
    FForm->ProjectPrompts().PublishForm = [&](const TPWProject&, const TMBook&, const QString&, const QString&, int) {
        ++runs;
        return 2;
    };
    // Empty, blank, "." and "..", and names with either slash; each one gives exactly one "Please
    // enter a name" note.
    for (const char* name : {"", "  ", ".", "..", "../up", "a/b", "a\\b"}) {
        FNotes.clear();
        Publish(FForm->BtnPublishHTML, QString::fromLatin1(name));
        ASSERT_EQ(FNotes.size(), 1) << name;
        EXPECT_TRUE(FNotes[0].startsWith(QStringLiteral("Information|Please enter a name"))) << name;
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(QDir(Output()).isEmpty());
    // "../up" must not have created a folder beside the output folder.
    EXPECT_TRUE(QDir(FFiles.path()).entryList({QStringLiteral("up")}).isEmpty());
}

TEST_F(ProjectCommands, PublishingAsFolderZipAndProgramFromTheTab)
{
    AddPages(2);
    ASSERT_TRUE(QDir().mkpath(Output()));
    FForm->EdtFilePath->setText(Output());
    FForm->EdtExeTitle->setText(QStringLiteral("My program"));
    const QString out = Output() + QLatin1Char('/');

    Publish(FForm->BtnPublishHTML, QStringLiteral("folder"));
    for (const char* name :
         {"index.html", "files/res/other/mag.swf", "files/res/pages/page_001.jpg", "files/res/pages/page_002.jpg"})
        EXPECT_TRUE(QFile::exists(out + QStringLiteral("folder/") + name)) << name;

    // Zip entry names are stored as plain text, so the archive bytes contain them; the
    // publication's files must not be left loose beside the zip.
    Publish(FForm->BtnPublishZIP, QStringLiteral("zip"));
    const QByteArray zip = test::ReadFileBytes(out + QStringLiteral("zip/zip.zip"));
    EXPECT_TRUE(zip.startsWith("PK"));
    for (const char* name : {"index.html", "files/res/other/mag.swf", "files/res/pages/page_002.jpg"})
        EXPECT_TRUE(zip.contains(name)) << name;
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("zip/index.html")));

    Publish(FForm->BtnPublishEXE, QStringLiteral("exe"));
    // The program carries the HTML publication: the page, the reader and
    // the book's data.
    TPublicationPack packed(out + QStringLiteral("exe/exe.exe"));
    // The packed program must hold the page, the reader script, the book data script, the data
    // movie and the pages.
    for (const char* name : {"index.html", "files/js/reader.js", "files/js/bookdata.js", "files/res/other/mag.swf",
                             "files/res/pages/page_002.jpg"})
        EXPECT_TRUE(packed.Contains(QString::fromLatin1(name))) << name;
    const QString extracted = FFiles.file(QStringLiteral("extracted"));
    // The extracted book data script carries the page texts.
    packed.ExtractTo(extracted);
    EXPECT_TRUE(
        test::ReadFileBytes(extracted + QStringLiteral("/files/js/bookdata.js")).contains("Contents of page 2"));
    // autorun.inf must match byte for byte, CRLF endings included, naming the program and its
    // icon.
    EXPECT_EQ(test::ReadFileBytes(out + QStringLiteral("exe/autorun.inf")),
              "[autorun]\r\nopen=exe.exe\r\nicon=ico.ico\r\n");
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("exe/ico.ico")));

    // One end window per publication, in order, with kinds 0, 1 and 2.
    EXPECT_EQ(FEnded, (QStringList{Output() + QStringLiteral("|folder|0"), Output() + QStringLiteral("|zip|1"),
                                   Output() + QStringLiteral("|exe|2")}));
    // Each publication's own folder is trusted, never the output folder.
    EXPECT_EQ(TrustLines(), (QStringList{out + QStringLiteral("folder/"), out + QStringLiteral("zip/"),
                                         out + QStringLiteral("exe/")}));
    EXPECT_TRUE(FNotes.isEmpty()) << FNotes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ProjectCommands, PublishMakesEveryMissingLevelOfTheOutputFolder)
{
    // A fresh home without a documents folder or user-dirs.dirs: the first
    // start has written the defaults below ~/Documents and made them.
    const QString documents = qEnvironmentVariable("HOME") + QStringLiteral("/Documents");
    const QString defaultOutput = documents + QStringLiteral("/morvane/Pagewright Output");
    EXPECT_TRUE(test::ReadFileBytes(FProgram.file(QStringLiteral("data.cfg")))
                    .contains((QStringLiteral("<OutputPath>") + defaultOutput).toUtf8()));
    EXPECT_TRUE(QFileInfo(defaultOutput).isDir());
    EXPECT_EQ(FForm->EdtFilePath->text(), defaultOutput);
    AddPages(1);
    for (const QString& output : {defaultOutput, FFiles.file(QStringLiteral("not/yet/there"))}) {
        SCOPED_TRACE(output.toStdString());
        // Documents is removed before each publish, so every missing level must be created. For
        // the default output that is Documents and each folder below it; for the second output it
        // is not, yet and there.
        QDir(documents).removeRecursively();
        FForm->EdtFilePath->setText(output);
        Publish(FForm->BtnPublishHTML, QStringLiteral("magazine"));
        EXPECT_TRUE(QFile::exists(output + QStringLiteral("/magazine/index.html")));
    }
    EXPECT_TRUE(FNotes.isEmpty()) << FNotes.join(QLatin1Char('\n')).toStdString();

    // No folder can be made below a regular file, not even by root.
    test::WriteFileBytes(FFiles.file(QStringLiteral("plain")), "file");
    const QString target = FFiles.file(QStringLiteral("plain/out/magazine"));
    FForm->EdtFilePath->setText(FFiles.file(QStringLiteral("plain/out")));
    Publish(FForm->BtnPublishHTML, QStringLiteral("magazine"));
    // Both the note and the log name the publication's own folder, plain/out/magazine.
    EXPECT_EQ(FNotes, QStringList{QStringLiteral("Information|Dir \"%1\" do not exist.").arg(target)});
    EXPECT_TRUE(test::ReadFileBytes(FProgram.file(QStringLiteral("Log/log1.txt")))
                    .contains(QStringLiteral("Ourput Dir \"%1\" do not exist.").arg(target).toUtf8()));
    // Only the two publishes in the loop reached the end window.
    EXPECT_EQ(FEnded.size(), 2);
}

TEST_F(ProjectCommands, HelpTellsWhatCouldNotBeOpenedAndWhere)
{
    const QString address = QStringLiteral("https://help.example.org/");
    const QString missingPage = FFiles.file(QStringLiteral("help/missing page.html"));
    const QString missingOpener = FFiles.file(QStringLiteral("no-opener"));
    const QString failing = FFiles.file(QStringLiteral("failing.sh"));
    const QString working = FFiles.file(QStringLiteral("working.sh"));
    // Scripts that record their arguments to a file and end with status 1 and 0.
    test::WriteArgumentRecorder(failing, FFiles.file(QStringLiteral("failing.args")), 1);
    test::WriteArgumentRecorder(working, FFiles.file(QStringLiteral("working.args")), 0);
    struct Case {
        QString HelpPage;
        QString Opener;
        QString Note; // empty: nothing is said
    };
    // Only the working opener with an address stays silent. A failing opener, a missing opener and
    // a missing local page each give one Error note saying what failed, and the note for the
    // missing page also names its folder.
    const Case cases[] = {
        {address, working, {}},
        {address, failing,
         QStringLiteral("Error|The address \"%1\" could not be opened: the opener \"%2\" ended with error status 1.")
             .arg(address, failing)},
        {address, missingOpener,
         QStringLiteral("Error|The address \"%1\" could not be opened: no program to open it was found (\"%2\" is "
                        "not installed).")
             .arg(address, missingOpener)},
        {missingPage, working,
         QStringLiteral("Error|The file \"%1\" could not be opened: it does not exist. It is in \"%2\".")
             .arg(missingPage, FFiles.file(QStringLiteral("help")))},
    };
    QAction* help = nullptr;
    for (QAction* action : FForm->pmHelp->actions())
        if (action->text() == QLatin1String("Help"))
            help = action;
    ASSERT_NE(help, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Note.toStdString());
        // URL.cfg is rewritten for each case, with CRLF lines, to set the help page.
        test::WriteFileBytes(FProgram.file(QStringLiteral("URL.cfg")),
                             (QStringLiteral("[URL]\r\nHelpPage=") + c.HelpPage + QStringLiteral("\r\n")).toUtf8());
        SetDesktopOpenProgram(c.Opener);
        FNotes.clear();
        help->trigger();
        if (c.Note.isEmpty()) {
            // The opener received the address as its only argument; events then run for a while so
            // that a late note would still be caught.
            EXPECT_EQ(test::TakeRecordedArguments(FFiles.file(QStringLiteral("working.args"))), QStringList{address});
            test::ProcessEventsFor();
            EXPECT_TRUE(FNotes.isEmpty()) << FNotes.join(QLatin1Char('\n')).toStdString();
        } else {
            // A note may arrive after trigger returns, so the test waits for one.
            test::ProcessEventsUntil([this] { return !FNotes.isEmpty(); });
            EXPECT_EQ(FNotes, QStringList{c.Note});
        }
    }
}

TEST_F(ProjectCommands, ACancelledPublishTrustsNothingAndShowsNoEndWindow)
{
    AddPages(1);
    FForm->EdtFilePath->setText(Output());
    // The publish window answers cancelled.
    FForm->ProjectPrompts().PublishForm = [](const TPWProject&, const TMBook&, const QString&, const QString&, int) {
        return mrPublishCancelled;
    };
    Publish(FForm->BtnPublishEXE, QStringLiteral("book"));
    EXPECT_TRUE(QFileInfo(Output() + QStringLiteral("/book")).isDir()) << "the folders are made before publishing";
    // No trust file, no autorun.inf and no end window: the steps after publishing are all skipped.
    EXPECT_FALSE(QFile::exists(GetFlashPlayerTrustFile()));
    EXPECT_FALSE(QFile::exists(Output() + QStringLiteral("/book/autorun.inf")));
    EXPECT_TRUE(FEnded.isEmpty());
    const QByteArray log = test::ReadFileBytes(FProgram.file(QStringLiteral("Log/log1.txt")));
    // The log still shows both the start and the end of the publish.
    EXPECT_TRUE(log.contains("====== Start publish ======"));
    EXPECT_TRUE(log.contains("====== End publish ======"));
}

TEST_F(ProjectCommands, ThePublishTabControlsSetTheProjectAndTheFolder)
{
    AddPages(1);
    FForm->btnPublish->click();
    FForm->BtnPublishEXE->click();
    // The program kind shows the options group and hides the HTML meta fields, zip does the
    // reverse, and the Mac button stays hidden.
    EXPECT_FALSE(FForm->GbOptions->isHidden());
    EXPECT_TRUE(FForm->GbHtmlMeta->isHidden());
    FForm->BtnPublishZIP->click();
    EXPECT_TRUE(FForm->GbOptions->isHidden());
    EXPECT_FALSE(FForm->GbHtmlMeta->isHidden());
    EXPECT_TRUE(FForm->BtnPublishMac->isHidden());

    FForm->EdtTagTitle->setText(QStringLiteral("Title"));
    FForm->EdtTagKeywords->setText(QStringLiteral("one, two"));
    FForm->EdtTagDescription->setText(QStringLiteral("About"));
    // The meta fields write into the project as they are edited.
    EXPECT_EQ(FForm->Project()->tag_title, QStringLiteral("Title"));
    EXPECT_EQ(FForm->Project()->tag_keywords, QStringLiteral("one, two"));
    EXPECT_EQ(FForm->Project()->tag_description, QStringLiteral("About"));

    const QString before = FForm->EdtFilePath->text();
    // With no browse answer the dialog is cancelled and the path stays as it was.
    FForm->EdtFilePathButton->click();
    EXPECT_EQ(FBrowseTitle, QStringLiteral("Select Directory"));
    EXPECT_EQ(FForm->EdtFilePath->text(), before);
    FBrowseAnswer = FFiles.file(QStringLiteral("chosen"));
    FForm->EdtFilePathButton->click();
    EXPECT_EQ(FForm->EdtFilePath->text(), FBrowseAnswer);
    // A chosen folder also becomes the config's output path.
    EXPECT_EQ(Config().OutputPath, FBrowseAnswer);
}

TEST_F(ProjectCommands, SaveAsThemeWritesAPlainNamedThemeAndShowsTheCustomThemes)
{
    const QString custom = FProgram.file(QStringLiteral("res/templates/custom/"));
    // The background has a work copy and a source path; the saved theme must keep the source path.
    FForm->Project()->background->filename = QStringLiteral("work/bg.jpg");
    FForm->Project()->background->filenamesrc = QStringLiteral("/pictures/bg.jpg");
    // Each unusable name gives one note and writes nothing, not even a file one level up for
    // "../evil".
    for (const char* name : {"", "..", "../evil", "a/b", "a\\b"}) {
        FNotes.clear();
        FThemeName = QString::fromLatin1(name);
        Command("Save As Theme...");
        EXPECT_EQ(FNotes.size(), 1) << name;
    }
    EXPECT_FALSE(QFile::exists(FProgram.file(QStringLiteral("res/templates/evil.xml"))));
    // Result 2 stops before anything is written.
    FThemeResult = 2;
    FThemeName = QStringLiteral("ignored");
    Command("Save As Theme...");
    EXPECT_FALSE(QFile::exists(custom + QStringLiteral("ignored.xml")));

    FThemeResult = 1;
    FThemeName = QStringLiteral("My theme");
    Command("Save As Theme...");
    ASSERT_TRUE(QFile::exists(custom + QStringLiteral("My theme.xml")));
    // Outside the Design tab the theme picture is a copy of res/other/custom.jpg.
    EXPECT_EQ(test::ReadFileBytes(custom + QStringLiteral("My theme.jpg")),
              test::ReadFileBytes(FProgram.file(QStringLiteral("res/other/custom.jpg"))));
    TPWProject theme;
    theme.LoadFromFile(custom + QStringLiteral("My theme.xml"));
    EXPECT_EQ(theme.background->filename, QStringLiteral("/pictures/bg.jpg"));
    // The gallery switches to custom and lists only the new theme.
    EXPECT_EQ(FForm->cbxCategory->currentText(), QStringLiteral("custom"));
    ASSERT_EQ(FForm->PVTheme->count(), 1);
    EXPECT_EQ(FForm->PVTheme->item(0)->text(), QStringLiteral("My theme"));

    // From the Design tab the picture is the preview, fitted into 240 x 180.
    AddPages(1);
    FForm->BtnDesign->click();
    FThemeName = QStringLiteral("From preview");
    Command("Save As Theme...");
    const QImage picture(custom + QStringLiteral("From preview.jpg"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 240);
    EXPECT_LE(picture.height(), 180);
    // Fitted with its proportions kept: both sides within bounds and at least one on its bound.
    EXPECT_TRUE(picture.width() == 240 || picture.height() == 180);
}

// With PW_SCREENSHOT_DIR set, saves the Publish tab for both groups.
TEST_F(ProjectCommands, ThePublishTabRendersForAScreenshot)
{
    AddPages(1);
    // When the variable is unset or empty, each picture is only checked, not saved.
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    FForm->btnPublish->click();
    for (QPushButton* kind : {FForm->BtnPublishHTML, FForm->BtnPublishEXE}) {
        kind->click();
        QApplication::processEvents();
        const QPixmap picture = FForm->grab();
        EXPECT_FALSE(picture.isNull());
        if (!folder.isEmpty()) {
            // Named after the kind button's text in lower case.
            EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("tab-publish-") + kind->text().toLower() +
                                                           QStringLiteral(".png"))));
        }
    }
}

} // namespace
} // namespace pw
