#pragma once

#include <QString>

namespace pw {

// Facts about the machine for the start-up block of the log. Each returns
// an empty text when the fact cannot be read.

// Total physical memory as "%d MB".
QString GetMemorySizeText();

// The operating system's name and version, from /etc/os-release and the
// kernel release, e.g. "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)".
QString GetWindowsVersionText();

// Locale item ids as the start-up block asks for them.
inline constexpr int LOCALE_SLANGUAGE = 0x0002;    // language, localized name
inline constexpr int LOCALE_SCOUNTRY = 0x0006;     // country, localized name
inline constexpr int LOCALE_SENGLANGUAGE = 0x1001; // language, English name
inline constexpr int LOCALE_SENGCOUNTRY = 0x1002;  // country, English name

// One item of the system's locale, at most 18 characters; empty for an
// item that is not known.
QString GetLocaleInfoText(int item);

// The primary screen as width + " X " + height; empty without a screen.
QString GetScreenMetricsText();

// The installed Flash Player's version: there is none on this platform.
QString GetFlashPlayerVersion();

} // namespace pw
