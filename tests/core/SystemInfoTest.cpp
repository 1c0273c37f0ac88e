/*
 * Checks only the shape of each system fact, because the values differ per machine: a memory size
 * in MB, a non-empty OS version, screen metrics as 'W X H', and empty text for an unknown locale
 * field or a missing Flash Player.
 */
#include "core/SystemInfo.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pw {
namespace {

TEST(SystemInfo, FactsHaveTheirForms)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ MB$")).match(GetMemorySizeText()).hasMatch());
    EXPECT_FALSE(GetWindowsVersionText().isEmpty());
    EXPECT_LE(GetLocaleInfoText(LOCALE_SENGLANGUAGE).size(), 18);
    EXPECT_TRUE(GetLocaleInfoText(12345).isEmpty());
    EXPECT_TRUE(GetFlashPlayerVersion().isEmpty());
    // The offscreen platform of the tests has a screen.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ X \\d+$")).match(GetScreenMetricsText()).hasMatch());
}

} // namespace
} // namespace pw
