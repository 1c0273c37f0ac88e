#pragma once

#include <QString>

class QMenu;
class QWidget;

namespace pw {

// The folder picker. A folder that does not exist is cleared first; the
// picker opens at it, else at root. True (folder replaced) when the author
// picked one, false on cancel.
bool BrowseForFolder(const QString& title, const QString& root, QString& folder);

// Pops the menu up with its top left corner at the button's bottom left.
void DropDownMenu(QWidget* button, QMenu* menu);

// Fits control into the panel less a 1-pixel border on each side, keeping
// the page's aspect; nothing happens unless both page sizes are above 0.
void FitFlashInPanel(QWidget* panel, QWidget* control, int pageWidth, int pageHeight);

// Sizes control to the aspect W x H inside availableWidth x availableHeight
// (fractions dropped) and places it centred with a 1-pixel margin. Nothing
// happens for an empty aspect.
void FitControlInBox(int availableWidth, int availableHeight, QWidget* control, int w, int h);

} // namespace pw
