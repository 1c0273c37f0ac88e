/*
 * A frameless, fixed-size modal wait box whose outcome is set once through Finish. Cancel, Escape
 * (through reject) and the single-shot time limit all pass 2; the caller passes its own answer.
 * FAnswer keeps the first answer and ignores later ones. exec and showEvent make an answer given
 * before showing end the dialog at once. The timer starts only on show, so the limit counts from
 * display rather than from construction.
 */
#include "app/dialogs/frmWait.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace pw {

TWaitForm::TWaitForm(QWidget* parent, int timeLimitMs) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TWaitForm"));
    setModal(true);
    setFixedSize(252, 96);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    FLabel = new QLabel(tr("Please wait..."), panel);
    FLabel->setObjectName(QStringLiteral("Label1"));
    FLabel->setAlignment(Qt::AlignCenter);
    FCancel = new QPushButton(tr("Cancel"), panel);
    FCancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FCancel);
    buttons->addStretch(1);
    auto* inner = new QVBoxLayout(panel);
    inner->addWidget(FLabel, 1);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // Filtering the panel and the label lets a left press anywhere except the button drag the
    // frameless window.
    panel->installEventFilter(this);
    FLabel->installEventFilter(this);

    connect(FCancel, &QPushButton::clicked, this, [this] { Finish(2); });
    FTimeLimit = new QTimer(this);
    FTimeLimit->setSingleShot(true);
    // A negative limit is clamped to 0, so the timeout fires on the first event-loop pass after
    // showing.
    FTimeLimit->setInterval(std::max(0, timeLimitMs));
    connect(FTimeLimit, &QTimer::timeout, this, [this] { Finish(2); });
}

void TWaitForm::Finish(int modalResult)
{
    if (FAnswer != 0)
        return;
    FAnswer = modalResult;
    FTimeLimit->stop();
    // While hidden, the answer is only stored; exec or showEvent delivers it later.
    if (isVisible())
        done(modalResult);
}

int TWaitForm::exec()
{
    // A stored answer returns at once without opening the window.
    if (FAnswer != 0) {
        setResult(FAnswer);
        return FAnswer;
    }
    return QDialog::exec();
}

void TWaitForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FAnswer != 0) {
        // Deferred: a dialog cannot end from inside its own show.
        QTimer::singleShot(0, this, [this] { done(FAnswer); });
        return;
    }
    FTimeLimit->start();
}

bool TWaitForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !isMaximized() && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace pw
