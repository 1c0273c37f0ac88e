/*
 * Places an online video as a picture element. The author types only the identifier; WriteFields
 * wraps it in the fixed player prefix and a version suffix and marks the element as such a video.
 * LoadElement strips the prefix and suffix back off. When the identifier comes out blank, a sample
 * identifier is shown instead, and the event filter clears it on the first click into the edit.
 */
#include "app/dialogs/frmAddYTB.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace pw {

namespace {

// "?version=3" and "&version=3" are both this long.
constexpr int SuffixLength = 10;

} // namespace

TAddYTBForm::TAddYTBForm(QWidget* parent) : TElementForm(QStringLiteral("Add Youtobe"), parent)
{
    setObjectName(QStringLiteral("TAddYTBForm"));
    QWidget* area = ContentArea();
    LblPrefix = new QLabel(QLatin1String(OnlineVideoPrefix), area);
    EdtVideoId = new QLineEdit(area);
    EdtVideoId->setObjectName(QStringLiteral("EdtVideoId"));
    // The form filters the edit's events, so it sees the first mouse press that clears the sample.
    EdtVideoId->installEventFilter(this);
    Position = new TPositionFields(area);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(tr("Video Id"), area));
    idRow->addWidget(LblPrefix);
    idRow->addWidget(EdtVideoId, 1);
    auto* fields = new QVBoxLayout;
    fields->addLayout(idRow);
    fields->addWidget(Position);
    FinishLayout(fields);
    resize(480, 200);
}

void TAddYTBForm::LoadElement(const TMImg& element)
{
    FElement.Assign(element);
    const QString src = FElement.Src();
    const int prefixLength = static_cast<int>(qstrlen(OnlineVideoPrefix));
    // The suffix is cut by length only. For example, the prefix followed by "abc?version=3" yields
    // "abc". A source shorter than the prefix plus the suffix gives a length of 0, which makes the
    // identifier empty and brings up the sample.
    const QString id = src.mid(prefixLength, std::max(0, static_cast<int>(src.size()) - prefixLength - SuffixLength));
    FSampleShown = id.trimmed().isEmpty();
    EdtVideoId->setText(FSampleShown ? QLatin1String(SampleVideoId) : id);
    Position->ShowFrom(FElement);
}

bool TAddYTBForm::eventFilter(QObject* watched, QEvent* event)
{
    // The clearing happens once: after it, FSampleShown stays false, so later clicks leave the
    // text alone.
    if (watched == EdtVideoId && event->type() == QEvent::MouseButtonPress && FSampleShown) {
        FSampleShown = false;
        EdtVideoId->clear();
    }
    return TElementForm::eventFilter(watched, event);
}

bool TAddYTBForm::WriteFields()
{
    const QString id = EdtVideoId->text();
    FElement.yt = true;
    FElement.SetSrc(QLatin1String(OnlineVideoPrefix) + id +
                    (id.contains(QLatin1Char('?')) ? QStringLiteral("&version=3") : QStringLiteral("?version=3")));
    Position->WriteTo(FElement);
    return true;
}

} // namespace pw
