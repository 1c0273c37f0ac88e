/*
 * Builders that create and configure the widgets used on the main window's tab sheets. Each
 * builder gives its widget an object name and a parent. FillGallery stores each item's picture
 * path under Qt::UserRole, and PictureOf reads it back from there.
 */
#include "app/windows/MainWidgets.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

namespace pw {

QListWidget* NewGallery(const QString& name, QSize icon, QWidget* parent)
{
    auto* gallery = new QListWidget(parent);
    gallery->setObjectName(name);
    gallery->setViewMode(QListView::IconMode);
    gallery->setResizeMode(QListView::Adjust);
    gallery->setMovement(QListView::Static);
    gallery->setIconSize(icon);
    gallery->setSpacing(6);
    gallery->setUniformItemSizes(true);
    gallery->setWordWrap(true);
    return gallery;
}

void FillGallery(QListWidget* gallery, const TGalleryItems& items)
{
    // clear() deletes the old entries first, so refilling replaces the gallery's contents instead
    // of appending to them.
    gallery->clear();
    for (const TGalleryItem& item : items) {
        auto* entry = new QListWidgetItem(QIcon(item.Picture), item.Caption, gallery);
        entry->setData(Qt::UserRole, item.Picture);
        entry->setToolTip(item.Caption);
    }
}

QPushButton* NewButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

QSlider* NewThumbSlider(const QString& name, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // The thumbnail scale runs from 5 to 15 and starts at 10, the middle of that range.
    slider->setRange(5, 15);
    slider->setValue(10);
    slider->setFixedWidth(120);
    return slider;
}

QLabel* NewPlaceholder(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMinimumSize(200, 200);
    return label;
}

QString PictureOf(const QListWidgetItem* item)
{
    // A null item gives an empty string, so callers can pass a current item that may be absent.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QPixmap RedTransparentPicture(const QString& file)
{
    QPixmap picture(file);
    // A file that fails to load yields a null pixmap, which is returned without a mask.
    if (!picture.isNull())
        picture.setMask(picture.createMaskFromColor(QColor(255, 0, 0), Qt::MaskInColor));
    return picture;
}

} // namespace pw
