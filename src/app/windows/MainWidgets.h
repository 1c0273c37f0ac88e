#pragma once

#include "app/Galleries.h"

#include <QSize>
#include <QString>

class QLabel;
class QPixmap;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;
class QWidget;

namespace pw {

// Small builders shared by the main window's tab sheets.
QListWidget* NewGallery(const QString& name, QSize icon, QWidget* parent);
void FillGallery(QListWidget* gallery, const TGalleryItems& items);
QPushButton* NewButton(const QString& name, const QString& caption, QWidget* parent);
QSlider* NewThumbSlider(const QString& name, QWidget* parent);
QLabel* NewPlaceholder(const QString& name, const QString& text, QWidget* parent);
QString PictureOf(const QListWidgetItem* item);
// The picture with its pure red pixels transparent, as the navigation-bar
// pictures are drawn.
QPixmap RedTransparentPicture(const QString& file);

} // namespace pw
