#pragma once

#include <QLocale>

#include <string>

namespace pw::test {

// Switches the C library's numeric locale to one whose decimal separator is
// a comma (de_DE.UTF-8, which scripts/setup.sh generates) while the guard
// lives. A test that cannot get one fails: run in the "C" locale it would
// prove nothing. Active() lets a test stop at once with ASSERT_TRUE.
class NumericCommaLocale {
public:
    NumericCommaLocale();
    ~NumericCommaLocale();
    NumericCommaLocale(const NumericCommaLocale&) = delete;
    NumericCommaLocale& operator=(const NumericCommaLocale&) = delete;

    bool Active() const { return FActive; }

private:
    std::string FSaved;
    bool FActive = false;
};

// Both halves of the program's locale at once: the C library's numeric
// locale as above and Qt's default locale, both German.
class CommaLocale : public NumericCommaLocale {
public:
    CommaLocale();
    ~CommaLocale();

private:
    QLocale FSavedQt;
};

} // namespace pw::test
