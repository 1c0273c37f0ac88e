/*
 * Qt message boxes for lower-level notices: InstallMessageBoxes registers ShowMailResult, which
 * ignores the code, and OpenFailureBox returns a callback whose box loses its parent once the
 * owner widget is destroyed.
 */
#include "ui/MessageBoxes.h"

#include "core/MediaUtils.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace pw {

void ShowMailResult(QObject* owner, int, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Information"), text, QMessageBox::Ok,
                    qobject_cast<QWidget*>(owner));
    box.exec();
}

TOpenNotice OpenFailureBox(QWidget* owner)
{
    // The desktop answers late; the window may have closed meanwhile.
    return [owner = QPointer<QWidget>(owner)](const QString& text) {
        QMessageBox::critical(owner.data(), QStringLiteral("Error"), text);
    };
}

void InstallMessageBoxes()
{
    SetMailResultHandler(&ShowMailResult);
}

} // namespace pw
