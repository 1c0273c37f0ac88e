/*
 * Checks the conversion of stored names, which use backslashes, to and from native slash paths. It
 * also checks the rules that refuse names able to leave their folder, and the program folder
 * setting with its trailing slash and its reset.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(StoredNames, SwapSeparatorsBothWays)
{
    EXPECT_EQ(StoredNameToNative(QStringLiteral("res\\pages\\a.jpg")), QStringLiteral("res/pages/a.jpg"));
    EXPECT_EQ(NativeToStoredName(QStringLiteral("res/pages/a.jpg")), QStringLiteral("res\\pages\\a.jpg"));
}

TEST(StoredNames, RefuseNamesThatLeaveTheirFolder)
{
    struct Case {
        const char* name;
        bool safe;
    };
    // '..x' is allowed because it is not exactly '..'. Refused are: '..' after either separator or
    // at the end, a leading separator, a drive letter with or without a slash, a UNC name, and an
    // empty name.
    const Case cases[] = {
        {"res\\pages\\a.jpg", true}, {"a.jpg", true},           {"res\\..x\\a", true}, {"", false},
        {"..\\a.jpg", false},        {"res\\..\\..\\a", false}, {"res/../a", false},   {"\\abs\\a.jpg", false},
        {"/etc/passwd", false},      {"C:\\a.jpg", false},      {"c:a.jpg", false},    {"\\\\server\\share\\a", false},
        {"res\\pages\\..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeStoredName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

TEST(StoredNames, ResolveKeepsNamesInsideTheBase)
{
    EXPECT_EQ(ResolveStoredName(QStringLiteral("/tmp/work"), QStringLiteral("res\\pages\\a.jpg")),
              QStringLiteral("/tmp/work/res/pages/a.jpg"));
    EXPECT_THROW(ResolveStoredName(QStringLiteral("/tmp/work/"), QStringLiteral("..\\..\\etc\\passwd")),
                 UnsafeNameError);
    // A NUL character anywhere in the name is refused as well.
    EXPECT_THROW(ResolveStoredName(QStringLiteral("/tmp/work/"), QString(QChar(0)) + QStringLiteral("a")),
                 UnsafeNameError);
}

TEST(ProgramFolder, EndsWithSlashAndCanBeOverridden)
{
    EXPECT_TRUE(ProgramFolder().endsWith(QLatin1Char('/')));
    SetProgramFolder(QStringLiteral("/tmp/somewhere"));
    EXPECT_EQ(ProgramFolder(), QStringLiteral("/tmp/somewhere/"));
    // An empty folder restores the default, so the override does not leak into later tests.
    SetProgramFolder(QString());
    EXPECT_NE(ProgramFolder(), QStringLiteral("/tmp/somewhere/"));
}

} // namespace
} // namespace pw
