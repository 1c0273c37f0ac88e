#pragma once

// The installed font families, from fontconfig behind a small interface that
// tests fill themselves. Lists are made on first request and kept.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TInstalledFontSource {
public:
    virtual ~TInstalledFontSource() = default;
    // The families of the installed fonts that cover a GDI character set, in
    // any order and possibly repeated.
    virtual std::vector<std::string> EnumerateFamilies(int charSet) = 0;
    // The sfnt file (TrueType or OpenType) of the installed font that stands
    // for this family in this weight and slant; empty when none does.
    virtual std::string FindFontFile(std::string_view family, bool bold, bool italic) = 0;
    // The family of the installed font that the system prefers for a
    // generic family ("sans-serif", "serif") in a language ("ja"), such as
    // the Gothic face for Japanese; empty when none covers the language.
    virtual std::string LanguageFamily(std::string_view /*generic*/, std::string_view /*language*/) { return {}; }
};

// Files are chosen by fontconfig's matching: the family asked for or one
// that its configuration binds to it as metric-compatible (Liberation Sans
// for Arial), in the closest weight and slant; never a mere fallback family.
// fontconfig's configuration is loaded once for the process, and each answer
// is kept for the process too, shared by every source, as the fonts of every
// page ask again.
class TFontconfigFontSource : public TInstalledFontSource {
public:
    std::vector<std::string> EnumerateFamilies(int charSet) override;
    std::string FindFontFile(std::string_view family, bool bold, bool italic) override;
    // The first font of fontconfig's order for the generic family in that
    // language that covers the language and whose file the rasterizers read.
    std::string LanguageFamily(std::string_view generic, std::string_view language) override;
};

// The fontconfig source that readers not given one ask; never freed.
TInstalledFontSource& DefaultInstalledFontSource();

// Family lists per character set, each asked of the source once and then
// kept unchanged, so the references handed out stay valid; safe to use from
// several threads.
class TInstalledFontCache {
public:
    explicit TInstalledFontCache(std::unique_ptr<TInstalledFontSource> source);

    // Sorted without regard to case, each family once.
    const std::vector<std::string>& Families(int charSet);

private:
    std::mutex FLock;
    std::unique_ptr<TInstalledFontSource> FSource;
    std::map<int, std::vector<std::string>> FLists;
};

// The process-wide cache over fontconfig; never freed.
TInstalledFontCache& InstalledFontCache();

} // namespace pw::pdf
