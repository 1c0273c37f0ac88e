/*
 * Small widget helpers: a folder picker over the active window, a menu dropped below a button, and
 * centred placement of a control keeping its page's aspect ratio, which FitFlashInPanel applies
 * inside a panel with a one-pixel margin on each side.
 */
#include "ui/WidgetUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

namespace pw {

bool BrowseForFolder(const QString& title, const QString& root, QString& folder)
{
    // A folder that is not an existing directory is cleared, even when the dialog is then
    // cancelled, and the dialog starts at root instead.
    if (!QFileInfo(folder).isDir())
        folder.clear();
    const QString start = folder.isEmpty() ? root : folder;
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

void DropDownMenu(QWidget* button, QMenu* menu)
{
    if (!button || !menu)
        return;
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void FitFlashInPanel(QWidget* panel, QWidget* control, int pageWidth, int pageHeight)
{
    if (!panel || pageWidth <= 0 || pageHeight <= 0)
        return;
    FitControlInBox(panel->width() - 2, panel->height() - 2, control, pageWidth, pageHeight);
}

void FitControlInBox(int availableWidth, int availableHeight, QWidget* control, int w, int h)
{
    if (!control || w <= 0 || h <= 0 || availableHeight <= 0)
        return;
    int width = 0;
    int height = 0;
    // The wider ratio sets the limiting side; e.g. a 400x300 box and an 800x400 page give 400x200
    // at y = (300 - 200) / 2 + 1 = 51.
    if (double(w) / h > double(availableWidth) / availableHeight) {
        width = availableWidth;
        height = int(qint64(availableWidth) * h / w);
    } else {
        height = availableHeight;
        width = int(qint64(availableHeight) * w / h);
    }
    control->setGeometry((availableWidth - width) / 2 + 1, (availableHeight - height) / 2 + 1, width, height);
}

} // namespace pw
