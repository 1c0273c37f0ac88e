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
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        home = folder.path() + QStringLiteral("home");
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder.path() + QStringLiteral("config")).toUtf8());
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    test::TempFolder folder;
    QString home;
    QByteArray savedHome;
    QByteArray savedConfig;
};

TEST_F(UserFoldersTest, ReadsTheUserDirsFile)
{
    QDir().mkpath(folder.path() + QStringLiteral("config"));
    test::WriteFileBytes(folder.path() + QStringLiteral("config/user-dirs.dirs"),
                         "# written by xdg-user-dirs-update\n"
                         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                         "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                         "XDG_DOCUMENTS_DIR=\"relative/not/allowed\"\n"
                         "XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n");
    EXPECT_EQ(UserFolder(TUserFolder::Pictures), home + QStringLiteral("/Bilder"));
    EXPECT_EQ(UserFolder(TUserFolder::Music), QStringLiteral("/srv/music"));
    EXPECT_EQ(UserFolder(TUserFolder::Documents), home + QStringLiteral("/Documents"));
    EXPECT_EQ(UserFolder(TUserFolder::Videos), home + QStringLiteral("/My \"Films\""));
    EXPECT_EQ(UserFolder(TUserFolder::Desktop), home + QStringLiteral("/Desktop"));
}

TEST_F(UserFoldersTest, FallsBackToTheUsualNamesWithoutAFile)
{
    EXPECT_EQ(UserFolder(TUserFolder::Pictures), home + QStringLiteral("/Pictures"));
    EXPECT_EQ(UserFolder(TUserFolder::Download), home + QStringLiteral("/Downloads"));
    EXPECT_EQ(HomeFolder(), home);
}

} // namespace
} // namespace pw
