#pragma once

#include "app/dialogs/frmImport.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>

namespace pw::test {

// Answers the PDF window's password box with password, takes the format
// (0 SWF, 1 JPEG, -1 the window's own) and the range (all pages when empty)
// in the import window and presses its OK; keeps each prompt and message
// box as "caption|text".
class PDFImportAnswerer {
public:
    explicit PDFImportAnswerer(QString password, int format = 1, QString range = {})
        : FPassword(std::move(password)), FFormat(format), FRange(std::move(range))
    {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QInputDialog*>(modal)) {
                Prompts << box->windowTitle() + QLatin1Char('|') + box->labelText();
                box->setTextValue(FPassword);
                box->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Boxes << box->windowTitle() + QLatin1Char('|') + box->text();
                box->accept();
            } else if (auto* form = qobject_cast<TImportForm*>(modal)) {
                if (form->BtnOK->isEnabled()) {
                    if (!FRange.isEmpty()) {
                        form->rbCustom->setChecked(true);
                        form->EdtPageRange->setText(FRange);
                    }
                    if (FFormat >= 0)
                        form->CbxFormat->setCurrentIndex(FFormat);
                    form->BtnOK->click();
                }
            }
        });
        FPoll.start(5);
    }
    QStringList Prompts;
    QStringList Boxes;

private:
    QString FPassword;
    int FFormat;
    QString FRange;
    QTimer FPoll;
};

} // namespace pw::test
