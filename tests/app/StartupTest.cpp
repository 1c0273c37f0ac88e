#include "app/Startup.h"

#include "core/MorLog.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(Startup, LogBlockHasElevenLabelledLines)
{
    test::TempFolder folder;
    SetProgramFolder(folder.path());
    MorLogInitialization();
    LogSystemInfo();
    MorLogFinalization();
    SetProgramFolder(QString());

    const QStringList lines = QString::fromUtf8(test::ReadFileBytes(folder.file(QStringLiteral("Log/log1.txt"))))
                                  .split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 12); // eleven lines and the empty rest after the last CR LF
    QStringList texts;
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(lines[i].mid(19, 4), QStringLiteral("    ")) << i;
        texts << lines[i].mid(23);
    }
    const QString rule(69, QLatin1Char('='));
    EXPECT_EQ(texts[0], rule);
    const char* labels[] = {"System Version:  ", "Memory:          ", "Language:        ", "Country:         ",
                            "Metrics:         ", "Browser:         ", "Flash Player:    ", "Program Version: "};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(texts[i + 1].startsWith(QLatin1String(labels[i]))) << texts[i + 1].toStdString();
    EXPECT_TRUE(texts[6].endsWith(QStringLiteral("  ")) || texts[6].contains(QLatin1Char('.')));
    EXPECT_EQ(texts[9], rule);
    EXPECT_TRUE(texts[10].isEmpty());
}

} // namespace
} // namespace pw
