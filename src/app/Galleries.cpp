/*
 * Builds the lists of pictures and captions shown in the program's galleries from subfolders of
 * the resource folders. A list comes either from the .jpg files of one folder or from a fixed
 * thumbnail name inside each subfolder; both drop entries whose picture does not decode, except
 * layouts, which keep every folder. Theme categories are subfolder names led by "all" with
 * "custom" moved last, and "all" joins every other category's themes.
 */
#include "app/Galleries.h"

#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"

#include <QFileInfo>
#include <QImageReader>

namespace pw {

namespace {

// A thumbnail that is missing or unreadable drops its item with a log line,
// so one broken folder never stops the window's first show.
bool UsablePicture(const QString& picture)
{
    // Decoded, not only sniffed: a damaged file can carry a valid header.
    QImageReader reader(picture);
    // The && stops early, so a missing path or a folder fails before any decode is tried.
    if (QFileInfo(picture).isFile() && !reader.read().isNull())
        return true;
    LogInfo(QStringLiteral("Gallery item skipped, its picture is missing or unreadable: ") + picture);
    return false;
}

// keepWithoutPicture: a folder is listed for what it holds, its picture
// only shows it; without one it still names the folder.
TGalleryItems ListFolders(const QString& root, const QString& pictureName, bool keepWithoutPicture = false)
{
    QStringList folders;
    ListSubFolders(root, folders);
    TGalleryItems items;
    for (const QString& folder : folders) {
        // The root is joined without a separator, so it must already end with one.
        const QString picture = root + folder + QLatin1Char('/') + pictureName;
        if (keepWithoutPicture || UsablePicture(picture))
            items.append({picture, folder});
    }
    return items;
}

TGalleryItems ListPictures(const QString& folder, bool captionWithExtension)
{
    QStringList names;
    ListFilesByExt(folder, QStringLiteral(".jpg"), names, false);
    TGalleryItems items;
    for (const QString& name : names) {
        const QString picture = folder + name;
        if (UsablePicture(picture))
            items.append({picture, captionWithExtension ? name : QFileInfo(name).completeBaseName()});
    }
    return items;
}

} // namespace

QStringList ListThemeCategories()
{
    QStringList folders;
    ListSubFolders(GetTemplatesFolder(true), folders);
    // "all" always comes first and "custom", when present, last, whatever order the folders are
    // listed in.
    QStringList categories{QStringLiteral("all")};
    bool hasCustom = false;
    for (const QString& folder : folders) {
        if (folder == QLatin1String("custom"))
            hasCustom = true;
        else
            categories << folder;
    }
    if (hasCustom)
        categories << QStringLiteral("custom");
    return categories;
}

TGalleryItems ListThemes(const QString& category)
{
    if (category != QLatin1String("all"))
        return ListPictures(GetTemplatesFolder(true) + category + QLatin1Char('/'), false);
    TGalleryItems items;
    const QStringList categories = ListThemeCategories();
    // Starts at 1 to skip the "all" entry, which has no folder of its own.
    for (qsizetype i = 1; i < categories.size(); ++i)
        items += ListPictures(GetTemplatesFolder(true) + categories[i] + QLatin1Char('/'), false);
    return items;
}

TGalleryItems ListLayouts()
{
    // Layouts keep folders even without a usable thumb.jpg.
    return ListFolders(GetLayoutsFolder(true), QStringLiteral("thumb.jpg"), true);
}

TGalleryItems ListNavButtonSets()
{
    return ListFolders(GetNavButtonSetsFolder(true), QStringLiteral("thumb.jpg"));
}

TGalleryItems ListNavBars()
{
    return ListFolders(GetNavBarsFolder(true), QStringLiteral("thumb.bmp"));
}

TGalleryItems ListPreloaders()
{
    return ListPictures(GetPreloadersFolder(true), false);
}

QStringList ListElemCategories()
{
    QStringList folders;
    ListSubFolders(GetElementsFolder(true), folders);
    return folders;
}

TGalleryItems ListElements(const QString& category)
{
    return ListPictures(GetElementsFolder(true) + category + QLatin1Char('/'), false);
}

TGalleryItems ListEffects()
{
    return ListPictures(GetEffectsFolder(true), true);
}

int FindDefaultTheme(const TGalleryItems& themes)
{
    // The first case-insensitive caption match wins, and -1 means no theme has that caption.
    for (qsizetype i = 0; i < themes.size(); ++i)
        if (themes[i].Caption.compare(QLatin1String("classic01"), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString PreloaderMovieName(const QString& picture)
{
    // Takes the base name and adds .swf, so ".../intro.jpg" gives "intro.swf" with the folder part
    // dropped.
    return QFileInfo(picture).completeBaseName() + QStringLiteral(".swf");
}

} // namespace pw
