#pragma once

// The small "Please wait..." window shown while the designer checks an
// online video. The code that shows it gives the answer (Finish); the
// author can give up with Cancel, and the window gives up by itself after
// its time limit, so a designer that never answers cannot hold it open.

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace pw {

class TWaitForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int DefaultTimeLimitMs = 30000;

    explicit TWaitForm(QWidget* parent = nullptr, int timeLimitMs = DefaultTimeLimitMs);

    // Ends the window with that modal result (1 OK, 2 Cancel). An answer that
    // comes before the window is shown is kept and ends it as it opens.
    void Finish(int modalResult);
    bool Answered() const { return FAnswer != 0; }

    int exec() override;
    // Escape counts as Cancel.
    void reject() override { Finish(2); }

    QLabel* Label() const { return FLabel; }
    QPushButton* BtnCancel() const { return FCancel; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* FLabel = nullptr;
    QPushButton* FCancel = nullptr;
    QTimer* FTimeLimit = nullptr;
    int FAnswer = 0;
};

} // namespace pw
