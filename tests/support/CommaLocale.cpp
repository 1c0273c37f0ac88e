/*
 * Switches the C numeric locale to one with a decimal comma, or reports a test failure when none
 * is installed, and restores the previous locale on destruction; CommaLocale does the same for
 * Qt's default locale.
 */
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>

namespace pw::test {

NumericCommaLocale::NumericCommaLocale()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // A null query result falls back to "C" so the destructor always has a name to restore.
    FSaved = current ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
            FActive = true;
            return;
        }
    }
    // The last setlocale attempt may have changed the locale, so the saved one is restored before
    // failing.
    std::setlocale(LC_NUMERIC, FSaved.c_str());
    ADD_FAILURE() << "No locale with a decimal comma is installed; scripts/setup.sh generates de_DE.UTF-8 "
                     "(or run: localedef -i de_DE -f UTF-8 de_DE.UTF-8).";
}

NumericCommaLocale::~NumericCommaLocale()
{
    std::setlocale(LC_NUMERIC, FSaved.c_str());
}

CommaLocale::CommaLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

CommaLocale::~CommaLocale()
{
    QLocale::setDefault(FSavedQt);
}

} // namespace pw::test
