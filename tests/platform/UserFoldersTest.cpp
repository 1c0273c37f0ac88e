/*
 * Checks that UserFolder reads the XDG user-dirs file under XDG_CONFIG_HOME. When an entry is
 * missing or unusable, it falls back to a folder of the usual name under HOME. The fixture points
 * both variables into a temporary folder and restores them afterwards, so the user's own folders
 * never affect the results.
 */
#include "platform/UserFolders.h"

#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace pw {
namespace {

// Points HOME and XDG_CONFIG_HOME at a temporary folder for one test.
class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedHome = qgetenv("HOME");
        FSavedConfig = qgetenv("XDG_CONFIG_HOME");
        // The home folder is never created; only its path is compared.
        FHome = FFolder.path() + QStringLiteral("home");
        qputenv("HOME", FHome.toUtf8());
        qputenv("XDG_CONFIG_HOME", (FFolder.path() + QStringLiteral("config")).toUtf8());
    }
    void TearDown() override
    {
        qputenv("HOME", FSavedHome);
        // qgetenv gives an empty value for an unset variable, so that case is unset again rather
        // than set to an empty value.
        if (FSavedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FSavedConfig);
    }

    test::TempFolder FFolder;
    QString FHome;
    QByteArray FSavedHome;
    QByteArray FSavedConfig;
};

TEST_F(UserFoldersTest, ReadsTheUserDirsFile)
{
    QDir().mkpath(FFolder.path() + QStringLiteral("config"));
    // $HOME is expanded, a trailing slash is dropped and escaped quotes are unescaped. The
    // relative Documents entry is ignored in favour of the fallback.
    test::WriteFileBytes(FFolder.path() + QStringLiteral("config/user-dirs.dirs"),
                         "# written by xdg-user-dirs-update\n"
                         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                         "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                         "XDG_DOCUMENTS_DIR=\"relative/not/allowed\"\n"
                         "XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n");
    EXPECT_EQ(UserFolder(TUserFolder::Pictures), FHome + QStringLiteral("/Bilder"));
    EXPECT_EQ(UserFolder(TUserFolder::Music), QStringLiteral("/srv/music"));
    EXPECT_EQ(UserFolder(TUserFolder::Documents), FHome + QStringLiteral("/Documents"));
    EXPECT_EQ(UserFolder(TUserFolder::Videos), FHome + QStringLiteral("/My \"Films\""));
    // Desktop has no line in the file, so the usual name is used.
    EXPECT_EQ(UserFolder(TUserFolder::Desktop), FHome + QStringLiteral("/Desktop"));
}

TEST_F(UserFoldersTest, FallsBackToTheUsualNamesWithoutAFile)
{
    EXPECT_EQ(UserFolder(TUserFolder::Pictures), FHome + QStringLiteral("/Pictures"));
    EXPECT_EQ(UserFolder(TUserFolder::Download), FHome + QStringLiteral("/Downloads"));
    EXPECT_EQ(HomeFolder(), FHome);
}

} // namespace
} // namespace pw
