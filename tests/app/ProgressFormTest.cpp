/*
 * Tests the import progress window. It runs an import worker over a list of picture files, adds a
 * page per file to the book's first chapter and sends WM_IMPORT_PAGE_ADDED to a main message port
 * for each page. The fixture builds four small PNGs and a one-chapter book, then counts those
 * messages. A hook on the count lets a test post WM_IMPORT_CANCEL to the window in the middle of
 * an import.
 */
#include "app/dialogs/frmProgress.h"

#include "import/ImportMessages.h"
#include "import/uImportThread.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace pw {
namespace {

class ProgressFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder points at the temporary folder and is reset in TearDown, so no
        // setting leaks into later tests.
        SetProgramFolder(FDir.path());
        FBook.Chapters->Add();
        for (int i = 0; i < 4; ++i) {
            FFiles << FDir.file(QString("p%1.png").arg(i));
            // Widths 40 to 43 make each of the four files different.
            QImage image(40 + i, 30, QImage::Format_RGB32);
            image.fill(Qt::white);
            ASSERT_TRUE(image.save(FFiles.last(), "PNG"));
        }
    }
    void TearDown() override { SetProgramFolder(QString()); }
    int PageCount() const { return FBook.Chapters->GetItem(0)->Pages->Count(); }

    test::TempFolder FDir;
    TMBook FBook;
    TPWProject FProject;
    QStringList FFiles;
    int FAdded = 0;
    std::function<void()> FOnPageAdded;
    // Receives what the form sends to the main window; only page-added messages are counted, and
    // each one runs the optional hook.
    TMessagePort FMainPort{[this](TMessage& m) {
        if (m.Msg == WM_IMPORT_PAGE_ADDED) {
            ++FAdded;
            if (FOnPageAdded)
                FOnPageAdded();
        }
    }};
};

TEST_F(ProgressFormTest, FinishesWithTheBarFullAndEveryPageAdded)
{
    TProgressForm form(&FMainPort, FFiles, FProject, FBook);
    EXPECT_EQ(form.PbProgress()->value(), 0);
    EXPECT_EQ(form.exec(), mrImportFinished);
    EXPECT_EQ(form.PbProgress()->value(), 100);
    EXPECT_EQ(PageCount(), 4);
    EXPECT_EQ(FAdded, 4);
}

TEST_F(ProgressFormTest, CancelMessageEndsAfterTheCurrentFile)
{
    TProgressForm* form = nullptr;
    // The cancel goes to the form's own port when the second page arrives, while the worker is
    // still running.
    FOnPageAdded = [&] {
        if (FAdded == 2)
            PostMessage(form->Port(), WM_IMPORT_CANCEL);
    };
    {
        TProgressForm window(&FMainPort, FFiles, FProject, FBook);
        // form is set before exec, so the hook, which runs during exec, can reach the window.
        form = &window;
        EXPECT_EQ(window.exec(), mrImportCancelled);
        // The window stayed, saying why and taking no input, until the
        // worker had ended.
        EXPECT_TRUE(window.Thread()->isFinished());
        EXPECT_TRUE(window.Cancelling());
        EXPECT_EQ(window.Message()->text(), QStringLiteral("Cancelling, please wait\u2026"));
        EXPECT_FALSE(window.BtnCancel()->isEnabled());
        EXPECT_FALSE(window.CloseButton()->isEnabled());
    }
    // The cancel is queued before the worker's next message, so it is seen
    // before the third file starts.
    EXPECT_EQ(PageCount(), 2);
}

TEST_F(ProgressFormTest, ShowProgressFormGivesTheModalResult)
{
    // An empty file list still ends as finished and adds no pages.
    EXPECT_EQ(ShowProgressForm(&FMainPort, {}, FProject, FBook), mrImportFinished);
    EXPECT_EQ(PageCount(), 0);
}

} // namespace
} // namespace pw
