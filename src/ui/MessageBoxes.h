#pragma once

#include <QString>

class QObject;

namespace pw {

// The outcome of SendMail as the author sees it: a message box captioned
// "Information" with the warning icon, over owner when it is a widget.
void ShowMailResult(QObject* owner, int code, const QString& text);

// Hands the libraries below the windows their message boxes; called once
// the application object exists.
void InstallMessageBoxes();

} // namespace pw
