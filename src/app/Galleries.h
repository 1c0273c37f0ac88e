#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pw {

// What the main window's galleries list, read from the folders shipped
// beside the program. Each item is a picture and the caption shown under it.
struct TGalleryItem {
    QString Picture; // absolute path of the thumbnail
    QString Caption;
};
using TGalleryItems = QList<TGalleryItem>;

// Theme categories: "all" first, then every folder of the templates folder
// except "custom" in listing order, then "custom" when it exists.
QStringList ListThemeCategories();
// The ".jpg" files of a category, captioned without extension; "all" joins
// every category of the list from its second entry on.
TGalleryItems ListThemes(const QString& category);
// Player layouts: one item per folder, picture "thumb.jpg", also when that
// picture is missing.
TGalleryItems ListLayouts();
// Navigation button sets: one item per folder with a readable "thumb.jpg".
TGalleryItems ListNavButtonSets();
// Navigation bars: one item per folder, picture "thumb.bmp".
TGalleryItems ListNavBars();
// Preloaders: every ".jpg", captioned without extension.
TGalleryItems ListPreloaders();
// Clip-art categories: the folders of the elements folder.
QStringList ListElemCategories();
// The ".jpg" clip-art of a category, captioned without extension.
TGalleryItems ListElements(const QString& category);
// Effects: every ".jpg", captioned with its extension.
TGalleryItems ListEffects();

// Position of the item captioned "classic01" (any letter case), or -1.
int FindDefaultTheme(const TGalleryItems& themes);

// The stored name a preloader picture selects: its file name with ".swf".
QString PreloaderMovieName(const QString& picture);

} // namespace pw
