#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace pw::test {

// Answers every message box that opens while it lives and keeps what each
// said as "caption|text", so a modal box never blocks a test.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer()
    {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Seen << box->windowTitle() + QLatin1Char('|') + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        FPoll.start(5);
    }
    QStringList Seen;

private:
    QTimer FPoll;
};

} // namespace pw::test
