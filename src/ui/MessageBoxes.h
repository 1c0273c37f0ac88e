#pragma once

#include "core/FileUtils.h"

#include <QString>

class QObject;
class QWidget;

namespace pw {

// The outcome of SendMail as the author sees it: a message box captioned
// "Information" with the warning icon, over owner when it is a widget.
void ShowMailResult(QObject* owner, int code, const QString& text);

// Shows what the desktop could not open in a box captioned "Error", over
// owner while it still exists.
TOpenNotice OpenFailureBox(QWidget* owner);

// Hands the libraries below the windows their message boxes; called once
// the application object exists.
void InstallMessageBoxes();

} // namespace pw
