/*
 * Drives DownloadToFile against a local HTTP server on the loopback address, and each test gets a
 * fresh temporary folder and server from the fixture. Routes are registered on the server before
 * the request is made. The tests then check the written file, the progress reports passed to the
 * callback, the DownloadError thrown and its Cancelled flag, and what the server saw of the
 * client. They also check that no temporary file is left in the folder, whether the download
 * succeeds, fails or is cancelled.
 */
#include "platform/Download.h"

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace pw {
namespace {

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("no_proxy", "127.0.0.1"); }

    QStringList folderEntries() const
    {
        // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
        // would also fail the folder checks.
        return QDir(FFolder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    test::TempFolder FFolder;
    test::LocalHttpServer FServer;
};

std::string PatternBody(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = char('a' + (i * 7 + i / 251) % 26);
    return body;
}

TEST_F(DownloadTest, FetchesTheWholeFileWithMovingProgress)
{
    const std::string body = PatternBody(300 * 1024);
    FServer.Route("/book.bin", {200, body, 16 * 1024, 2, false});
    std::vector<TDownloadProgress> reports;
    const QString target = FFolder.file(QStringLiteral("book.bin"));
    // Returning true each time lets the download carry on to the end.
    DownloadToFile(FServer.Url("/book.bin"), target, [&](const TDownloadProgress& p) {
        reports.push_back(p);
        return true;
    });
    EXPECT_EQ(test::ReadFileBytes(target), QByteArray::fromStdString(body));
    ASSERT_FALSE(reports.empty());
    int partial = 0;
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].Received, reports[i - 1].Received);
        // Counts reports strictly between nothing and the whole body; a download reported only at
        // its start and end would leave the count at zero.
        if (reports[i].Received > 0 && reports[i].Received < std::int64_t(body.size()))
            ++partial;
    }
    EXPECT_GT(partial, 0) << "progress is reported while the data arrives";
    EXPECT_EQ(reports.back().Received, std::int64_t(body.size()));
    EXPECT_EQ(reports.back().Total, std::int64_t(body.size()));
    EXPECT_EQ(reports.back().StatusCode, 200);
    EXPECT_EQ(reports.back().StatusText, FServer.Url("/book.bin"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("book.bin")}) << "no temporary file is left";
}

TEST_F(DownloadTest, HttpErrorStatusFailsAndKeepsTheOldFile)
{
    FServer.Route("/gone", {404, "error page", 0, 0, false});
    FServer.Route("/broken", {500, "oops", 0, 0, false});
    const QString fresh = FFolder.file(QStringLiteral("fresh.ini"));
    try {
        DownloadToFile(FServer.Url("/gone"), fresh);
        // Reached only when no DownloadError was thrown.
        FAIL() << "a 404 must fail";
    } catch (const DownloadError& error) {
        EXPECT_FALSE(error.Cancelled);
    }
    // A failed download to a new name creates nothing.
    EXPECT_FALSE(QFile::exists(fresh));

    const QString existing = FFolder.file(QStringLiteral("update.ini"));
    test::WriteFileBytes(existing, "old");
    EXPECT_THROW(DownloadToFile(FServer.Url("/broken"), existing), DownloadError);
    EXPECT_EQ(test::ReadFileBytes(existing), QByteArray("old"));
    // The error body did not overwrite the old file, and no temporary file is left beside it.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("update.ini")});
}

TEST_F(DownloadTest, CancelStopsAndLeavesNoFile)
{
    // Two MiB, so the transfer is far from done when the callback cancels.
    const std::string body = PatternBody(2 * 1024 * 1024);
    FServer.Route("/slow", {200, body, 4096, 20, false});
    const QString target = FFolder.file(QStringLiteral("slow.bin"));
    int callsAfterData = 0;
    try {
        DownloadToFile(FServer.Url("/slow"), target, [&](const TDownloadProgress& p) {
            callsAfterData += p.Received > 0;
            // Returning false cancels, so the first report with data stops the download and
            // exactly one such report is counted.
            return p.Received == 0;
        });
        FAIL() << "a cancelled download must fail";
    } catch (const DownloadError& error) {
        EXPECT_TRUE(error.Cancelled);
    }
    EXPECT_EQ(callsAfterData, 1) << "nothing is reported after the cancel";
    ASSERT_TRUE(FServer.WaitForAnswers(1));
    EXPECT_EQ(FServer.ClientHangUps(), 1) << "the connection is dropped, not read to its end";
    EXPECT_LT(FServer.BodyBytesSent(), body.size());
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(DownloadTest, RefusesOtherSchemesAndMissingServers)
{
    const QString target = FFolder.file(QStringLiteral("x"));
    // An empty text and a bare path are refused, just as the file and ftp schemes are.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "", "/etc/hostname"})
        EXPECT_THROW(DownloadToFile(QString::fromLatin1(url), target), DownloadError) << url;
    // A port that nothing listens on: the server's own port after it closed
    // is not safe to guess, so use port 1 on the loopback address.
    EXPECT_THROW(DownloadToFile(QStringLiteral("http://127.0.0.1:1/x"), target), DownloadError);
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(DownloadTest, StalledTransferHitsTheLowSpeedLimit)
{
    FServer.Route("/stall", {200, PatternBody(1000), 0, 0, true});
    TDownloadOptions options;
    // With one second allowed without data, the client gives up on the stalled route long before
    // the server would.
    options.LowSpeedSeconds = 1;
    try {
        // No progress callback is passed here.
        DownloadToFile(FServer.Url("/stall"), FFolder.file(QStringLiteral("s")), {}, options);
        FAIL() << "a stalled download must fail";
    } catch (const DownloadError& error) {
        EXPECT_FALSE(error.Cancelled);
    }
    // The server would wait a minute; it is the client that gives up.
    ASSERT_TRUE(FServer.WaitForAnswers(1));
    EXPECT_EQ(FServer.ClientHangUps(), 1);
    EXPECT_TRUE(folderEntries().isEmpty());
}

} // namespace
} // namespace pw
