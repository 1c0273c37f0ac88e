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
    // The file of an installed font of exactly this family, empty when none.
    virtual std::string FindFontFile(std::string_view family) = 0;
};

class TFontconfigFontSource : public TInstalledFontSource {
public:
    std::vector<std::string> EnumerateFamilies(int charSet) override;
    std::string FindFontFile(std::string_view family) override;
};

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
