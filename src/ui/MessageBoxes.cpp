#include "ui/MessageBoxes.h"

#include "core/MediaUtils.h"

#include <QMessageBox>
#include <QWidget>

namespace pw {

void ShowMailResult(QObject* owner, int, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Information"), text, QMessageBox::Ok,
                    qobject_cast<QWidget*>(owner));
    box.exec();
}

void InstallMessageBoxes()
{
    SetMailResultHandler(&ShowMailResult);
}

} // namespace pw
