/*
 * Tests LoadConfig and SetConfigValue. LoadConfig reads data.cfg from the program folder into the
 * shared object returned by Config(), and writes a default file when none is there. SetConfigValue
 * changes one element of that file along with its field. Before each test the fixture makes a
 * scratch home and program folder, points the program folder at it and starts logging. Afterwards
 * it frees the settings, stops logging and clears the program folder. The helpers parse the
 * written file back so tests can check element order and text, and read the log to see what was
 * reported.
 */
#include "core/CoreError.h"
#include "core/MorLog.h"
#include "core/uConfig.h"

#include "core/UserEnvironment.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <gtest/gtest.h>

namespace pw {
namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FUser.WriteUserDirs();
        // The defaults below expect the documents, pictures and music folders to be Docs, Pics and
        // Tunes. Only Docs is made here, because the defaults put real folders inside it; Pics and
        // Tunes are only compared as text.
        QDir().mkpath(FUser.Home() + QStringLiteral("/Docs"));
        // Both data.cfg and Log/log1.txt live under this folder, so each test starts with no
        // settings file and its own log.
        SetProgramFolder(FProgram.path());
        MorLogInitialization();
    }
    void TearDown() override
    {
        // Frees the shared settings so that fields such as SWFPath and CheckUpdate start empty or
        // false in the next test.
        FreeConfig();
        MorLogFinalization();
        SetProgramFolder(QString());
    }

    QString dataFile() const { return FProgram.file(QStringLiteral("data.cfg")); }
    QString log() const
    {
        // Only has content while logging is running, which is why SetUp starts it before any test
        // code.
        return QString::fromUtf8(test::ReadFileBytes(FProgram.file(QStringLiteral("Log/log1.txt"))));
    }

    // Element names and texts of the file's root, in order.
    QList<QPair<QString, QString>> elements() const
    {
        pugi::xml_document document;
        const QByteArray bytes = test::ReadFileBytes(dataFile());
        // EXPECT rather than ASSERT because the helper returns a value. A parse failure leaves a
        // null root, which also fails the name check and yields an empty list, so the caller's
        // comparison fails as well.
        EXPECT_TRUE(document.load_buffer(bytes.constData(), size_t(bytes.size())));
        EXPECT_STREQ(document.document_element().name(), "Path");
        QList<QPair<QString, QString>> result;
        for (pugi::xml_node child : document.document_element().children())
            result.append({QString::fromUtf8(child.name()), QString::fromUtf8(child.child_value())});
        return result;
    }

    test::UserEnvironment FUser;
    test::TempFolder FProgram;
};

// BgPath is the program folder joined directly to res/..., which shows that FProgram.path()
// already ends with a slash.
TEST_F(ConfigTest, FirstStartWritesTheTenDefaultsInOrder)
{
    LoadConfig();
    const QString pictures = FUser.Home() + QStringLiteral("/Pics/");
    const QString docs = FUser.Home() + QStringLiteral("/Docs/");
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("ImgPath"), pictures},
        {QStringLiteral("SWFPath"), pictures},
        {QStringLiteral("VidPath"), pictures},
        {QStringLiteral("SoundPath"), FUser.Home() + QStringLiteral("/Tunes/")},
        {QStringLiteral("ProjectPath"), docs + QStringLiteral("morvane/Pagewright Project")},
        {QStringLiteral("OutputPath"), docs + QStringLiteral("morvane/Pagewright Output")},
        {QStringLiteral("BgPath"), FProgram.path() + QStringLiteral("res/background/static")},
        {QStringLiteral("LogoPath"), pictures},
        {QStringLiteral("OtherPath"), pictures},
        {QStringLiteral("CheckUpdate"), QStringLiteral("True")},
    };
    EXPECT_EQ(elements(), expected);
    EXPECT_TRUE(test::ReadFileBytes(dataFile()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("morvane/Pagewright Project")).isDir());
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("morvane/Pagewright Output")).isDir());

    const TConfig& config = Config();
    EXPECT_EQ(config.ImgPath, pictures);
    EXPECT_EQ(config.SoundPath, FUser.Home() + QStringLiteral("/Tunes/"));
    EXPECT_EQ(config.OutputPath, docs + QStringLiteral("morvane/Pagewright Output"));
    // PDFPath is not one of the ten defaults, so after a first start it stays empty and absent
    // from the file.
    EXPECT_TRUE(config.PDFPath.isEmpty());
    EXPECT_TRUE(config.CheckUpdate);
}

TEST_F(ConfigTest, FirstStartMakesEveryMissingLevelOfTheDefaultFolders)
{
    // Removing this file in the second round is what makes the documents folder fall back to
    // ~/Documents.
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    // A documents folder that user-dirs.dirs names but nobody made, and a
    // home without user-dirs.dirs, whose documents folder is ~/Documents.
    for (const char* documents : {"Docs", "Documents"}) {
        SCOPED_TRACE(documents);
        // The home is wiped and remade empty each round, so neither Docs nor Documents exists and
        // LoadConfig must create every level down to the two project folders.
        QDir(FUser.Home()).removeRecursively();
        QDir().mkpath(FUser.Home());
        if (QLatin1String(documents) == QLatin1String("Documents"))
            QFile::remove(userDirs);
        // Without the file and with the fields freed, LoadConfig takes the first-start path again,
        // as it does on a fresh machine.
        QFile::remove(dataFile());
        FreeConfig();
        LoadConfig();
        const QString maker = FUser.Home() + QLatin1Char('/') + QLatin1String(documents) + QStringLiteral("/morvane/");
        EXPECT_EQ(Config().ProjectPath, maker + QStringLiteral("Pagewright Project"));
        EXPECT_EQ(Config().OutputPath, maker + QStringLiteral("Pagewright Output"));
        EXPECT_TRUE(QFileInfo(Config().ProjectPath).isDir());
        EXPECT_TRUE(QFileInfo(Config().OutputPath).isDir());
    }
}

TEST_F(ConfigTest, PdfPathIsAppendedWhenFirstSetAndReplacedLater)
{
    LoadConfig();
    SetConfigValue(QStringLiteral("PDFPath"), QStringLiteral("/books/pdf"));
    QList<QPair<QString, QString>> now = elements();
    // ASSERT because now.last() below is undefined on an empty list.
    ASSERT_EQ(now.size(), 11);
    EXPECT_EQ(now.last(), qMakePair(QStringLiteral("PDFPath"), QStringLiteral("/books/pdf")));
    EXPECT_EQ(Config().PDFPath, QStringLiteral("/books/pdf"));
    EXPECT_TRUE(test::ReadFileBytes(dataFile()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
        << "the declaration survives a change";

    SetConfigValue(QStringLiteral("PDFPath"), QStringLiteral("/other"));
    // CheckUpdate is the tenth default, so after replacement it must still sit at index 9 while
    // PDFPath stays last at index 10.
    SetConfigValue(QStringLiteral("CheckUpdate"), QStringLiteral("False"));
    now = elements();
    EXPECT_EQ(now.size(), 11);
    EXPECT_EQ(now.last().second, QStringLiteral("/other"));
    EXPECT_EQ(now.at(9), qMakePair(QStringLiteral("CheckUpdate"), QStringLiteral("False")));
    EXPECT_FALSE(Config().CheckUpdate);

    // Letter case counts: another element, and no field changes.
    const QString img = Config().ImgPath;
    SetConfigValue(QStringLiteral("imgpath"), QStringLiteral("/x"));
    EXPECT_EQ(elements().size(), 12);
    EXPECT_EQ(Config().ImgPath, img);

    FreeConfig();
    // Reloading proves the changes reached the file and not only the fields.
    LoadConfig();
    EXPECT_EQ(Config().PDFPath, QStringLiteral("/other"));
    EXPECT_FALSE(Config().CheckUpdate);
}

TEST_F(ConfigTest, DeletedFileIsRewrittenBeforeTheKeyIsSet)
{
    LoadConfig();
    QFile::remove(dataFile());
    // Expected: the ten defaults are rewritten first, then OutputPath (index 5 in default order)
    // gets the new value in place, so there are 10 elements, not 1.
    SetConfigValue(QStringLiteral("OutputPath"), QStringLiteral("/published"));
    const QList<QPair<QString, QString>> now = elements();
    ASSERT_EQ(now.size(), 10);
    EXPECT_EQ(now.at(5), qMakePair(QStringLiteral("OutputPath"), QStringLiteral("/published")));
    EXPECT_EQ(now.at(0).first, QStringLiteral("ImgPath"));
}

TEST_F(ConfigTest, DamagedFileIsLoggedAndReplacedByTheDefaults)
{
    // Three damaged files: an unclosed tag, the wrong root element, and an empty file. Each must
    // be logged and replaced by the ten defaults without throwing.
    for (const QByteArray& damaged : {QByteArray("<Path><ImgPath>/x</Path"), QByteArray("<Other/>"), QByteArray()}) {
        test::WriteFileBytes(dataFile(), damaged);
        FreeConfig();
        EXPECT_NO_THROW(LoadConfig()) << damaged.constData();
        EXPECT_EQ(Config().ImgPath, FUser.Home() + QStringLiteral("/Pics/")) << damaged.constData();
        EXPECT_EQ(elements().size(), 10) << damaged.constData();
    }
    EXPECT_TRUE(log().contains(QStringLiteral("[Config] The settings file"))) << log().toStdString();

    test::WriteFileBytes(dataFile(), "<Path><BgPath>/bg</BgPath></Path>");
    // No LoadConfig here. The file parses with a Path root, so SetConfigValue appends LogoPath to
    // its one element instead of resetting to defaults.
    SetConfigValue(QStringLiteral("LogoPath"), QStringLiteral("/logo"));
    EXPECT_EQ(elements().size(), 2) << "a sound file is not replaced";
}

TEST_F(ConfigTest, AbsentElementsKeepTheirValues)
{
    // A file from before the update check: nothing turns the check on.
    test::WriteFileBytes(dataFile(), "<Path><ImgPath>/img</ImgPath></Path>");
    LoadConfig();
    // FreeConfig left CheckUpdate false, and with no CheckUpdate element nothing sets it, so the
    // default true applies only on a first start.
    EXPECT_FALSE(Config().CheckUpdate);
    EXPECT_TRUE(Config().SWFPath.isEmpty());

    Config().SWFPath = QStringLiteral("/kept");
    // The file has no SWFPath, so this second load must leave the value set in memory untouched.
    LoadConfig();
    EXPECT_EQ(Config().SWFPath, QStringLiteral("/kept"));
    EXPECT_EQ(Config().ImgPath, QStringLiteral("/img"));
}

TEST_F(ConfigTest, UnreadableFlagTakesItsDefault)
{
    struct Case {
        const char* text;
        bool flag;
    } cases[] = {{"FALSE", false}, {"true", true}, {"0", false}, {"1", true}, {"maybe", true}, {"", true}};
    for (const Case& c : cases) {
        test::WriteFileBytes(dataFile(), QByteArray("<Path><CheckUpdate>") + c.text +
                                             "</CheckUpdate><Unknown>x</Unknown>"
                                             "<ImgPath>/img</ImgPath></Path>");
        FreeConfig();
        // Preset to the opposite value so a passing check proves the load wrote the field.
        Config().CheckUpdate = !c.flag;
        EXPECT_NO_THROW(LoadConfig()) << c.text;
        EXPECT_EQ(Config().CheckUpdate, c.flag) << c.text;
        EXPECT_EQ(Config().ImgPath, QStringLiteral("/img")) << "the other values still load";
    }
    EXPECT_TRUE(log().contains(QStringLiteral("CheckUpdate"))) << log().toStdString();

    const QByteArray before = test::ReadFileBytes(dataFile());
    // An unreadable flag value and a key that is not a valid element name must both throw, and the
    // byte comparison below proves the file was not touched.
    EXPECT_THROW(SetConfigValue(QStringLiteral("CheckUpdate"), QStringLiteral("maybe")), CoreError);
    EXPECT_THROW(SetConfigValue(QStringLiteral("bad name"), QStringLiteral("x")), CoreError);
    EXPECT_EQ(test::ReadFileBytes(dataFile()), before);
}

TEST_F(ConfigTest, UnwritableProgramFolderDoesNotStopTheStart)
{
    // Two missing levels, so nothing can be written there. Loading still yields the defaults in
    // memory, but a change cannot be saved and throws.
    SetProgramFolder(FProgram.file(QStringLiteral("missing/folder")));
    EXPECT_NO_THROW(LoadConfig());
    EXPECT_EQ(Config().ImgPath, FUser.Home() + QStringLiteral("/Pics/"));
    EXPECT_THROW(SetConfigValue(QStringLiteral("ImgPath"), QStringLiteral("/x")), CoreError);
}

} // namespace
} // namespace pw
