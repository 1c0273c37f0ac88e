#include "ProgramCopy.h"
#include "app/windows/Main.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "ui/uMorToolTip.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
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
    QString message;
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

class MainForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TMainForm>();
        form->show();
        QApplication::processEvents();
        ASSERT_TRUE(form->FirstShowDone());
    }
    void TearDown() override { form.reset(); }

    test::ProgramCopy program;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainForm, TabsWaitForTheFirstPage)
{
    for (QPushButton* button : {form->btnPage, form->BtnDesign, form->btnPublish}) {
        EXPECT_EQ(PressTab(button), QStringLiteral("Information|Please import file(s) first."));
        EXPECT_EQ(form->PcMain->currentWidget(), form->tsFile);
        EXPECT_TRUE(form->BtnAddFile->isChecked());
    }

    form->Chapter()->Pages->Add();
    ASSERT_TRUE(form->HasPages());
    EXPECT_EQ(PressTab(form->btnPage), QString());
    EXPECT_EQ(form->PcMain->currentWidget(), form->tsPage);
    EXPECT_EQ(form->PvPage->parentWidget(), form->pnlPageList);
    EXPECT_FALSE(form->pnlImportBar->isVisible());
    EXPECT_EQ(PressTab(form->BtnDesign), QString());
    EXPECT_EQ(form->PcMain->currentWidget(), form->tsDesign);
    EXPECT_EQ(PressTab(form->btnPublish), QString());
    EXPECT_EQ(form->PcMain->currentWidget(), form->tsPublish);
    EXPECT_EQ(PressTab(form->BtnAddFile), QString());
    EXPECT_EQ(form->PcMain->currentWidget(), form->tsFile);
    EXPECT_EQ(form->PvPage->parentWidget(), form->tsFile);
    EXPECT_TRUE(form->pnlImportBar->isVisible());
}

TEST_F(MainForm, ChoosingGalleryItemsSetsTheProject)
{
    form->PVPreloader->setCurrentRow(0);
    emit form->PVPreloader->itemClicked(form->PVPreloader->item(0));
    EXPECT_EQ(form->Project()->preloader->filename, form->PVPreloader->item(0)->text() + QStringLiteral(".swf"));
    form->pvNavBtn->setCurrentRow(1);
    emit form->pvNavBtn->itemClicked(form->pvNavBtn->item(1));
    EXPECT_EQ(form->Project()->navbtn->name, form->pvNavBtn->item(1)->text());
    form->pvButtonLayout->setCurrentRow(1);
    emit form->pvButtonLayout->itemClicked(form->pvButtonLayout->item(1));
    EXPECT_EQ(form->Project()->layoutfile, QStringLiteral("res\\layout\\") + form->pvButtonLayout->item(1)->text() +
                                               QStringLiteral("\\toolbar.swf"));
    form->PVTheme->setCurrentRow(2);
    emit form->PVTheme->itemClicked(form->PVTheme->item(2));
    EXPECT_EQ(form->Project()->templatename, form->PVTheme->item(2)->text());
}

TEST_F(MainForm, TheApplyHintShowsOnTheCustomisePageUntilTicked)
{
    form->ShowApplyChangeHint();
    EXPECT_EQ(form->ToolTip->Balloon(), nullptr) << "not on the File tab";

    form->SelectTabSheet(form->tsDesign);
    form->PcTemplate->setCurrentWidget(form->tsCustomize);
    form->ShowApplyChangeHint();
    TToolTipForm* balloon = form->ToolTip->Balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->CloseAfter(), 4000);
    balloon->CheckBox()->click();
    EXPECT_TRUE(form->ToolTip->Checked);
    EXPECT_TRUE(test::ReadFileBytes(program.file(QStringLiteral("config.cfg"))).contains("ShowChangeHint=False"));
    balloon->close();
    QApplication::processEvents();
    form->ShowApplyChangeHint();
    EXPECT_EQ(form->ToolTip->Balloon(), nullptr);
}

TEST_F(MainForm, AHandOverIsLogged)
{
    form->HandOver(QStringLiteral("open book.pw"));
    EXPECT_TRUE(test::ReadFileBytes(program.file(QStringLiteral("Log/log1.txt"))).contains("open book.pw"));
}

// With PW_SCREENSHOT_DIR set, saves a picture of each tab there.
TEST_F(MainForm, EachTabRendersForAScreenshot)
{
    form->Chapter()->Pages->Add();
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    const QList<QPair<QWidget*, QString>> sheets = {{form->tsFile, QStringLiteral("file")},
                                                    {form->tsPage, QStringLiteral("page")},
                                                    {form->tsDesign, QStringLiteral("design")},
                                                    {form->tsPublish, QStringLiteral("publish")}};
    for (const auto& [sheet, name] : sheets) {
        form->SelectTabSheet(sheet);
        if (sheet == form->tsPage && !folder.isEmpty()) {
            form->pcElem->setCurrentWidget(form->tsClipart);
            form->grab().save(QDir(folder).filePath(QStringLiteral("tab-page-clipart.png")));
            form->pcElem->setCurrentWidget(form->tsElem);
        }
        if (sheet == form->tsDesign && !folder.isEmpty()) {
            const QPixmap viewer = form->grab();
            viewer.save(QDir(folder).filePath(QStringLiteral("tab-design-themes.png")));
            form->PcTemplate->setCurrentWidget(form->tsCustomize);
            form->ShowApplyChangeHint();
            if (TToolTipForm* balloon = form->ToolTip->Balloon())
                balloon->grab().save(QDir(folder).filePath(QStringLiteral("balloon.png")));
        }
        QApplication::processEvents();
        const QPixmap picture = form->grab();
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("tab-") + name + QStringLiteral(".png"))));
        }
    }
}

} // namespace
} // namespace pw
