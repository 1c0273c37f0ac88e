#include "app/dialogs/frmProgress.h"

#include "import/ImportMessages.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace pw {
namespace {

class ProgressFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(dir.path());
        book.Chapters->Add();
        for (int i = 0; i < 4; ++i) {
            files << dir.file(QString("p%1.png").arg(i));
            QImage image(40 + i, 30, QImage::Format_RGB32);
            image.fill(Qt::white);
            ASSERT_TRUE(image.save(files.last(), "PNG"));
        }
    }
    void TearDown() override { SetProgramFolder(QString()); }
    int PageCount() const { return book.Chapters->GetItem(0)->Pages->Count(); }

    test::TempFolder dir;
    TMBook book;
    TPWProject project;
    QStringList files;
    int added = 0;
    std::function<void()> onPageAdded;
    TMessagePort mainPort{[this](TMessage& m) {
        if (m.Msg == WM_IMPORT_PAGE_ADDED) {
            ++added;
            if (onPageAdded)
                onPageAdded();
        }
    }};
};

TEST_F(ProgressFormTest, FinishesWithTheBarFullAndEveryPageAdded)
{
    TProgressForm form(&mainPort, files, project, book);
    EXPECT_EQ(form.PbProgress()->value(), 0);
    EXPECT_EQ(form.exec(), mrImportFinished);
    EXPECT_EQ(form.PbProgress()->value(), 100);
    EXPECT_EQ(PageCount(), 4);
    EXPECT_EQ(added, 4);
}

TEST_F(ProgressFormTest, CancelMessageEndsAfterTheCurrentFile)
{
    TProgressForm* form = nullptr;
    onPageAdded = [&] {
        if (added == 2)
            PostMessage(form->Port(), WM_IMPORT_CANCEL);
    };
    {
        TProgressForm window(&mainPort, files, project, book);
        form = &window;
        EXPECT_EQ(window.exec(), mrImportCancelled);
    }
    // The cancel is queued before the worker's next message, so it is seen
    // before the third file starts.
    EXPECT_EQ(PageCount(), 2);
}

TEST_F(ProgressFormTest, ShowProgressFormGivesTheModalResult)
{
    EXPECT_EQ(ShowProgressForm(&mainPort, {}, project, book), mrImportFinished);
    EXPECT_EQ(PageCount(), 0);
}

} // namespace
} // namespace pw
