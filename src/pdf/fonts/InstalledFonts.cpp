#include "pdf/fonts/InstalledFonts.h"

#include "pdf/fonts/LeafPDFFontConst.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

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

// fontconfig is used through one configuration, loaded on first use (it
// reads every configuration file and font cache) and kept to the end of the
// process, when it is released (fontconfig's own records of it would be
// lost otherwise); its calls are made one at a time under Lock.
struct TFontconfig {
    std::mutex Lock;
    FcConfig* Config = nullptr;
    bool Loaded = false;
};

TFontconfig& Fontconfig();

void ReleaseFontconfig()
{
    TFontconfig& fontconfig = Fontconfig();
    std::lock_guard<std::mutex> guard(fontconfig.Lock);
    if (fontconfig.Config)
        FcConfigDestroy(fontconfig.Config);
    // A thread that still asks after this finds no fonts.
    fontconfig.Config = nullptr;
}

TFontconfig& Fontconfig()
{
    static TFontconfig* const fontconfig = [] {
        auto* made = new TFontconfig;
        std::atexit(ReleaseFontconfig);
        return made;
    }();
    return *fontconfig;
}

std::mutex& FontconfigLock()
{
    return Fontconfig().Lock;
}

// Null when fontconfig cannot load a configuration, or after the end;
// FontconfigLock is held.
FcConfig* FontconfigConfig()
{
    TFontconfig& fontconfig = Fontconfig();
    if (!fontconfig.Loaded) {
        fontconfig.Loaded = true;
        fontconfig.Config = FcInitLoadConfigAndFonts();
    }
    return fontconfig.Config;
}

// Lists fonts matching a pattern with the given properties.
template <class Visit> void ListFonts(FcPattern* pattern, FcObjectSet* properties, Visit visit)
{
    std::lock_guard<std::mutex> guard(FontconfigLock());
    FcConfig* config = FontconfigConfig();
    if (!config)
        return;
    if (FcFontSet* set = FcFontList(config, pattern, properties)) {
        for (int i = 0; i < set->nfont; ++i)
            visit(set->fonts[i]);
        FcFontSetDestroy(set);
    }
}

bool IsSfntFile(std::string_view path)
{
    auto endsWith = [&](std::string_view tail) {
        return path.size() >= tail.size() && EqualIgnoringCase(path.substr(path.size() - tail.size()), tail);
    };
    return endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc");
}

// The file of a face that the rasterizers read, or none for the others
// (Type 1 files, faces inside collections after the first).
const char* ReadableFaceFile(FcPattern* font)
{
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file ||
        !IsSfntFile(reinterpret_cast<const char*>(file)) ||
        (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0))
        return nullptr;
    return reinterpret_cast<const char*>(file);
}

std::string MatchFontFile(std::string_view family, bool bold, bool italic)
{
    std::string path;
    std::lock_guard<std::mutex> guard(FontconfigLock());
    FcConfig* config = FontconfigConfig();
    FcPattern* pattern = config ? FcPatternCreate() : nullptr;
    if (!pattern)
        return path;
    const std::string familyText(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyText.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // The family asked for and its metric-compatible stand-ins are bound
    // strongly; the generic fallbacks that follow them only weakly.
    std::vector<std::string> accepted;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
        if (binding != FcValueBindingWeak && value.type == FcTypeString)
            accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
    // The sorted set puts the family first and then weight and slant, as the
    // best match does; walking it skips the faces the rasterizers cannot read.
    FcResult result = FcResultNoMatch;
    if (FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont && path.empty(); ++i) {
            FcPattern* font = sorted->fonts[i];
            const char* file = ReadableFaceFile(font);
            if (!file)
                continue;
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch && path.empty(); ++n)
                for (const std::string& wanted : accepted)
                    if (name && EqualIgnoringCase(reinterpret_cast<const char*>(name), wanted)) {
                        path = file;
                        break;
                    }
        }
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return path;
}

std::string MatchLanguageFamily(std::string_view generic, std::string_view language)
{
    std::string family;
    std::lock_guard<std::mutex> guard(FontconfigLock());
    FcConfig* config = FontconfigConfig();
    FcPattern* pattern = config ? FcPatternCreate() : nullptr;
    if (!pattern)
        return family;
    const std::string genericText(generic), languageText(language);
    const auto* languageName = reinterpret_cast<const FcChar8*>(languageText.c_str());
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(genericText.c_str()));
    FcPatternAddString(pattern, FC_LANG, languageName);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // The order puts the faces that the configuration prefers for the
    // language first, but lists every other face after them.
    FcResult result = FcResultNoMatch;
    if (FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont && family.empty(); ++i) {
            FcPattern* font = sorted->fonts[i];
            FcChar8* name = nullptr;
            FcLangSet* covered = nullptr;
            if (!ReadableFaceFile(font) || FcPatternGetLangSet(font, FC_LANG, 0, &covered) != FcResultMatch ||
                FcLangSetHasLang(covered, languageName) == FcLangDifferentLang ||
                FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch || !name)
                continue;
            family = reinterpret_cast<const char*>(name);
        }
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return family;
}

// The answers of FindFontFile by family, weight and slant, and of
// LanguageFamily by language and generic family.
struct TFontFileAnswers {
    std::mutex Lock;
    std::map<std::string, std::string> Files;
};

TFontFileAnswers& FontFileAnswers()
{
    static TFontFileAnswers* const answers = new TFontFileAnswers;
    return *answers;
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

std::string TFontconfigFontSource::FindFontFile(std::string_view family, bool bold, bool italic)
{
    const std::string key = std::string(family) + (bold ? "\nB" : "\n") + (italic ? "I" : "");
    TFontFileAnswers& answers = FontFileAnswers();
    {
        std::lock_guard<std::mutex> guard(answers.Lock);
        const auto found = answers.Files.find(key);
        if (found != answers.Files.end())
            return found->second;
    }
    std::string path = MatchFontFile(family, bold, italic);
    std::lock_guard<std::mutex> guard(answers.Lock);
    return answers.Files.emplace(key, std::move(path)).first->second;
}

std::string TFontconfigFontSource::LanguageFamily(std::string_view generic, std::string_view language)
{
    // A family name holds no line feed, so these keys meet no FindFontFile key.
    const std::string key = "\n" + std::string(language) + "\n" + std::string(generic);
    TFontFileAnswers& answers = FontFileAnswers();
    {
        std::lock_guard<std::mutex> guard(answers.Lock);
        const auto found = answers.Files.find(key);
        if (found != answers.Files.end())
            return found->second;
    }
    std::string family = MatchLanguageFamily(generic, language);
    std::lock_guard<std::mutex> guard(answers.Lock);
    return answers.Files.emplace(key, std::move(family)).first->second;
}

TInstalledFontSource& DefaultInstalledFontSource()
{
    static TFontconfigFontSource* const source = new TFontconfigFontSource;
    return *source;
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
