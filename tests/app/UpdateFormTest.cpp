/*
 * Runs the update dialog TUpdateForm against a local HTTP server. SetUp points the program folder
 * at a temporary folder and writes a URL.cfg there that sends the info and notes downloads to the
 * server. Each test routes answers, runs a check through Check, then reads the form's labels and
 * pages, the WM_DOWNLOAD_DONE parameters the port received, any message box and the server's
 * request count. TearDown frees configuration and logging before it clears the program folder, the
 * reverse of SetUp's order.
 */
#include "app/AppMessages.h"
#include "app/dialogs/frmUpdate.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace pw {
namespace {

QString RunningVersion()
{
    // The version of the test executable itself, so the "same version" row can name exactly the
    // version the form compares against.
    return GetFileVersionText(QCoreApplication::applicationFilePath(), true);
}

QMessageBox* VisibleMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// A program folder whose "URL.cfg" points the update check at a local
// server, and a window port that records the check's result.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(FFolder.path());
        MorLogInitialization();
        // Runs after SetProgramFolder so that URL.cfg lands in the folder the path getters now
        // name. A test can call PointAt again to overwrite the file before it creates a form.
        PointAt(FServer.Url("/update.ini"), FServer.Url("/whatsnew.xml"));
    }
    void TearDown() override
    {
        FreeConfig();
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    void PointAt(const QString& info, const QString& notes)
    {
        test::WriteFileBytes(FFolder.file(QStringLiteral("URL.cfg")),
                             ("[URL]\r\nUpdateInfo=" + info + "\r\nUpdateNotes=" + notes + "\r\n").toUtf8());
    }
    // Runs a check to its end; false when it never ended.
    bool Check(TUpdateForm& form, bool notify)
    {
        // Reset so that a message left over from an earlier check cannot end this one early.
        FDone = false;
        if (notify)
            form.SetNotifyWindow(&FPort);
        form.StartCheck();
        // Polls for up to 60 s, handing out events 20 ms at a time so the download's completion
        // and the port's message get delivered. Without a notify window, the end of the check is
        // read from CheckDone().
        QDeadlineTimer bound(60000);
        while (!(notify ? FDone : form.CheckDone()) && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return notify ? FDone : form.CheckDone();
    }

    test::TempFolder FFolder;
    test::LocalHttpServer FServer;
    bool FDone = false;
    // 99 is neither 0 nor 2, so a message that never arrived cannot pass for a result of zero.
    std::uintptr_t FWParam = 99;
    std::intptr_t FLParam = 99;
    TMessagePort FPort{[this](TMessage& message) {
        if (message.Msg == WM_DOWNLOAD_DONE) {
            FWParam = message.WParam;
            FLParam = message.LParam;
            FDone = true;
        }
    }};
};

TEST_F(UpdateCheck, ANewerVersionIsShownWithItsNotesAndNotCheckedAgainWhenShown)
{
    FServer.Route("/update.ini", {200, "[PagewrightStudio]\r\nVersion=99.0.0\r\n"});
    FServer.Route("/whatsnew.xml", {200, "What is new: everything."});
    TUpdateForm form;
    ASSERT_TRUE(Check(form, true));
    EXPECT_EQ(FWParam, 2u);
    EXPECT_EQ(FLParam, 1);
    EXPECT_TRUE(form.NewerFound());
    EXPECT_EQ(form.lblNewVersion->text(), QStringLiteral("New version 99.0.0 is valid."));
    EXPECT_FALSE(form.lblNewVersion->isHidden());
    EXPECT_FALSE(form.lblDownloadNow->isHidden());
    EXPECT_EQ(form.pc->currentWidget(), form.tsVerInfo);
    EXPECT_EQ(form.mmVerInfo->toPlainText(), QStringLiteral("What is new: everything."));

    // The request count before show() must match the count after it, and Checking() must be false,
    // so showing a form that already found a version starts no second check.
    const int requests = FServer.Requests();
    form.show();
    QCoreApplication::processEvents();
    // The window image is saved only when the environment variable names a folder.
    if (const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR"); !folder.isEmpty())
        form.grab().save(folder + QStringLiteral("/update-window.png"));
    EXPECT_FALSE(form.Checking());
    EXPECT_EQ(FServer.Requests(), requests);
    form.done(1);
}

TEST_F(UpdateCheck, NoUpdateIsReportedQuietlyToTheNotifyWindow)
{
    // Every row keeps the notify window, so no message box may appear whatever the result. Rows
    // with WParam 0 must also show the failure text on the connecting label. The broken INI uses
    // the length-taking std::string constructor so that its leading NUL byte stays in the body.
    const struct {
        const char* Name;
        int InfoStatus;
        std::string Info;
        std::uintptr_t WParam;
    } cases[] = {
        {"same version", 200, "[PagewrightStudio]\r\nVersion=" + RunningVersion().toStdString() + "\r\n", 2},
        {"older version", 200, "[PagewrightStudio]\nVersion=0.0.9\n", 2},
        {"broken INI", 200, std::string("\0\xff[Pagewright\r\nVersion", 21), 2},
        {"no version key", 200, "[PagewrightStudio]\r\nBuild=7\r\n", 2},
        {"404", 404, "gone", 0},
        {"INI over 64 KiB", 200, "[PagewrightStudio]\r\nVersion=99.0.0\r\n" + std::string(70000, ';'), 0},
    };
    FServer.Route("/whatsnew.xml", {200, "notes"});
    for (const auto& c : cases) {
        FServer.Route("/update.ini", {c.InfoStatus, c.Info});
        TUpdateForm form;
        ASSERT_TRUE(Check(form, true)) << c.Name;
        EXPECT_EQ(FWParam, c.WParam) << c.Name;
        EXPECT_EQ(FLParam, 0) << c.Name;
        EXPECT_FALSE(form.NewerFound()) << c.Name;
        EXPECT_TRUE(form.lblDownloadNow->isHidden()) << c.Name;
        EXPECT_EQ(VisibleMessageBox(), nullptr) << c.Name;
        if (c.WParam == 0) {
            EXPECT_EQ(form.lblConnecting->text(), QStringLiteral("Failed to download updated information."));
        }
    }
}

TEST_F(UpdateCheck, WithoutANotifyWindowAFailureIsShown)
{
    TUpdateForm form;
    ASSERT_TRUE(Check(form, false)); // nothing routed: 404
    QMessageBox* box = VisibleMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Information"));
    EXPECT_EQ(box->text(), QStringLiteral("Failed to download updated information."));
    box->close();
}

TEST_F(UpdateCheck, PlainHttpToAnotherMachineIsRefusedWithoutAConnection)
{
    // Both addresses lead away from the local server. The check must still end with WParam 0, and
    // the server must see no request.
    PointAt(QStringLiteral("http://updates.invalid/update.ini"), QStringLiteral("ftp://updates.invalid/n"));
    TUpdateForm form;
    ASSERT_TRUE(Check(form, true));
    EXPECT_EQ(FWParam, 0u);
    EXPECT_EQ(FServer.Requests(), 0);
}

TEST_F(UpdateCheck, ClosingTheWindowCancelsAndJoinsTheDownload)
{
    // The loop below waits until the server has counted the request, so that done(2) closes the
    // form while the download is under way.
    FServer.Route("/update.ini", {200, std::string(1000, 'x'), 0, 0, true});
    TUpdateForm form;
    form.SetNotifyWindow(&FPort);
    form.StartCheck();
    ASSERT_TRUE(form.Checking());
    QDeadlineTimer bound(30000);
    while (FServer.Requests() == 0 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // done() must cancel the download and wait for it: Checking() is already false on return, and
    // the server reports one answer and one client hang-up.
    form.done(2);
    EXPECT_FALSE(form.Checking());
    EXPECT_TRUE(FServer.WaitForAnswers(1));
    EXPECT_EQ(FServer.ClientHangUps(), 1);
}

} // namespace
} // namespace pw
