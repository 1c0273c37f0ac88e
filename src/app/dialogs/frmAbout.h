#pragma once

#include <QDialog>

class QLabel;

namespace pw {

// The About window; the start-up shows it as the splash.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // The product's full display name.
    static QString ProductName();

    QLabel* Image1 = nullptr;
    QLabel* lbAppName = nullptr;
    QLabel* lbVer = nullptr;
    QLabel* lbNotice = nullptr;
    QLabel* lbLink = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the About window modally; 0.
int ShowAboutForm();

} // namespace pw
