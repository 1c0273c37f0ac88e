#include "pdf/fonts/InstalledFonts.h"

#include "pdf/fonts/LeafPDFFontConst.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

namespace pw::pdf {

namespace {

// The fontconfig language that stands for a GDI character set; none lists
// every family.
const char* LanguageOfCharSet(int charSet)
{
    switch (charSet) {
    case ANSI_CHARSET:
        return "en";
    case SHIFTJIS_CHARSET:
        return "ja";
    case HANGUL_CHARSET:
        return "ko";
    case GB2312_CHARSET:
        return "zh-cn";
    case CHINESEBIG5_CHARSET:
        return "zh-tw";
    case GREEK_CHARSET:
        return "el";
    case TURKISH_CHARSET:
        return "tr";
    case HEBREW_CHARSET:
        return "he";
    case ARABIC_CHARSET:
        return "ar";
    case BALTIC_CHARSET:
        return "lt";
    case RUSSIAN_CHARSET:
        return "ru";
    case THAI_CHARSET:
        return "th";
    case EASTEUROPE_CHARSET:
        return "pl";
    default:
        return nullptr;
    }
}

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Lists fonts matching a pattern with the given properties; the caller
// destroys the set.
template <class Visit> void ListFonts(FcPattern* pattern, FcObjectSet* properties, Visit visit)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return;
    if (FcFontSet* set = FcFontList(config, pattern, properties)) {
        for (int i = 0; i < set->nfont; ++i)
            visit(set->fonts[i]);
        FcFontSetDestroy(set);
    }
    FcConfigDestroy(config);
}

} // namespace

std::vector<std::string> TFontconfigFontSource::EnumerateFamilies(int charSet)
{
    std::vector<std::string> families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (pattern && properties) {
        if (const char* language = LanguageOfCharSet(charSet))
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
        ListFonts(pattern, properties, [&](FcPattern* font) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
                families.emplace_back(reinterpret_cast<const char*>(family));
        });
    }
    if (properties)
        FcObjectSetDestroy(properties);
    if (pattern)
        FcPatternDestroy(pattern);
    return families;
}

std::string TFontconfigFontSource::FindFontFile(std::string_view family)
{
    std::string best;
    int bestRank = 0;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    if (pattern && properties) {
        const std::string familyText(family);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyText.c_str()));
        ListFonts(pattern, properties, [&](FcPattern* font) {
            FcChar8* name = nullptr;
            FcChar8* file = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !name || !file ||
                !EqualIgnoringCase(reinterpret_cast<const char*>(name), family))
                return;
            // The sfnt forms are what the glyph rasterizers read best.
            const std::string path(reinterpret_cast<const char*>(file));
            auto endsWith = [&](std::string_view tail) {
                return path.size() >= tail.size() && EqualIgnoringCase(path.substr(path.size() - tail.size()), tail);
            };
            const int rank = endsWith(".ttf") || endsWith(".otf") ? 2 : 1;
            if (rank > bestRank || (rank == bestRank && path < best)) {
                best = path;
                bestRank = rank;
            }
        });
    }
    if (properties)
        FcObjectSetDestroy(properties);
    if (pattern)
        FcPatternDestroy(pattern);
    return best;
}

TInstalledFontCache::TInstalledFontCache(std::unique_ptr<TInstalledFontSource> source) : FSource(std::move(source))
{
}

const std::vector<std::string>& TInstalledFontCache::Families(int charSet)
{
    std::lock_guard<std::mutex> guard(FLock);
    auto found = FLists.find(charSet);
    if (found != FLists.end())
        return found->second;
    std::vector<std::string> families = FSource ? FSource->EnumerateFamilies(charSet) : std::vector<std::string>{};
    std::stable_sort(families.begin(), families.end(), LessIgnoringCase);
    families.erase(std::unique(families.begin(), families.end(),
                               [](const std::string& a, const std::string& b) { return EqualIgnoringCase(a, b); }),
                   families.end());
    return FLists.emplace(charSet, std::move(families)).first->second;
}

TInstalledFontCache& InstalledFontCache()
{
    // Kept to the end of the process: fonts on other threads may still ask.
    static TInstalledFontCache* const cache = new TInstalledFontCache(std::make_unique<TFontconfigFontSource>());
    return *cache;
}

} // namespace pw::pdf
