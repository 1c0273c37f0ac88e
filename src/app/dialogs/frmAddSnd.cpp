/*
 * Edits one sound element through a working copy. LoadElement copies the element into the fields,
 * and WriteFields copies the fields back, but only when the chosen file exists. A preview player
 * plays the chosen file from disk. Play and Stop sit in one stacked slot, and ShowPlaying keeps
 * the slot in step with the player: it is called on a click, when playback ends by itself, and
 * when the dialog closes. The destructor and done both stop the player, so a preview never keeps
 * playing after the dialog has answered.
 */
#include "app/dialogs/frmAddSnd.h"

#include "media/SoundPlayer.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pw {

namespace {

// Makes a spin box for a millisecond count from 0 to 99999, shown with an " ms" suffix. Both the
// delay and the fade fields use it.
QSpinBox* MillisecondSpin(QWidget* parent, const char* name)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, 99999);
    spin->setSuffix(QStringLiteral(" ms"));
    return spin;
}

// What the original showed without caption or icon.
void PlainMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QStringLiteral("Pagewright Studio"), text);
}

} // namespace

TAddSndForm::TAddSndForm(QWidget* parent) : TElementForm(QStringLiteral("Add Sound"), parent)
{
    setObjectName(QStringLiteral("TAddSndForm"));
    QWidget* area = ContentArea();
    File =
        new TFileField(QStringLiteral("SoundPath"),
                       {
                           {QStringLiteral("MP3 File(*.mp3)"), QStringLiteral("*.mp3")},
                           {QStringLiteral("Wave File(*.wav)"), QStringLiteral("*.wav")},
                           {QStringLiteral("Windows Media Audio(*.wma)"), QStringLiteral("*.wma")},
                           {QStringLiteral("Other Support File(*.acc;*.ac3;*.ape;*.aif;*.aiff;*.amr;*.au;*.flac;*."
                                           "m4a;*.mka;*.mp2;*.ogg"),
                            QStringLiteral("*.acc;*.ac3;*.ape;*.aif;*.aiff;*.amr;*.au;*.flac;*.m4a;*.mka;*.mp2;*.ogg")},
                       },
                       area);
    ChkLoop = new QCheckBox(tr("Auto Loop"), area);
    ChkLoop->setObjectName(QStringLiteral("ChkLoop"));
    ChkActive = new QCheckBox(tr("Play when page actived"), area);
    ChkActive->setObjectName(QStringLiteral("ChkActive"));
    ChkRestart = new QCheckBox(tr("Play Restart"), area);
    ChkRestart->setObjectName(QStringLiteral("ChkRestart"));
    ChkRestart->setToolTip(tr("Play from beginning when the containing page display."));
    SeDelay = MillisecondSpin(area, "SeDelay");
    SeFade = MillisecondSpin(area, "SeFade");

    BtnPlay = new QPushButton(tr("Play"), area);
    BtnPlay->setObjectName(QStringLiteral("BtnPlay"));
    BtnStop = new QPushButton(tr("Stop"), area);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    // Play and Stop share one slot, and ShowPlaying brings the active one to the front. The stack
    // is fixed to Play's preferred size, so swapping the buttons never shifts the form's rows.
    FPlayStop = new QStackedWidget(area);
    FPlayStop->addWidget(BtnPlay);
    FPlayStop->addWidget(BtnStop);
    FPlayStop->setFixedSize(BtnPlay->sizeHint());

    auto* form = new QFormLayout;
    form->addRow(tr("File Name:"), File);
    form->addRow(QString(), ChkLoop);
    form->addRow(QString(), ChkActive);
    form->addRow(QString(), ChkRestart);
    form->addRow(tr("Delay:"), SeDelay);
    form->addRow(tr("Fade:"), SeFade);
    form->addRow(QString(), FPlayStop);
    auto* fields = new QVBoxLayout;
    fields->addLayout(form);
    FinishLayout(fields);

    FPlayer = new TSoundPlayer(this);
    connect(BtnPlay, &QPushButton::clicked, this, &TAddSndForm::BtnPlayClick);
    connect(BtnStop, &QPushButton::clicked, this, &TAddSndForm::BtnStopClick);
    // When playback runs to its end, the buttons flip back just as a Stop click would, so Play can
    // be used again without a click on Stop.
    connect(FPlayer, &TSoundPlayer::StateChanged, this, [this](int state) {
        if (state == TSoundPlayer::psEnded)
            BtnStopClick();
    });
    // The dialog opens in the stopped state, with Play in front and enabled.
    ShowPlaying(false);
    resize(460, 300);
}

TAddSndForm::~TAddSndForm()
{
    // Playback is stopped before the dialog and the player it owns are destroyed.
    FPlayer->Stop();
}

void TAddSndForm::LoadElement(const TMSnd& element)
{
    // The dialog works on its own copy, so the caller's element stays unchanged. The result is
    // read back through Element().
    FElement.Assign(element);
    File->SetFileName(FElement.Src());
    ChkLoop->setChecked(FElement.loop);
    ChkActive->setChecked(FElement.onlywhenactive);
    ChkRestart->setChecked(FElement.restart);
    SeDelay->setValue(FElement.delay);
    SeFade->setValue(FElement.fade);
}

bool TAddSndForm::WriteFields()
{
    // A missing file refuses the write and leaves the working copy exactly as it was, so no field
    // is half stored.
    if (!File->CheckExists())
        return false;
    FElement.SetSrc(File->FileName());
    FElement.loop = ChkLoop->isChecked();
    FElement.onlywhenactive = ChkActive->isChecked();
    FElement.restart = ChkRestart->isChecked();
    FElement.delay = SeDelay->value();
    FElement.fade = SeFade->value();
    return true;
}

void TAddSndForm::done(int result)
{
    // The preview never outlives the dialog's answer.
    FPlayer->Stop();
    ShowPlaying(false);
    TElementForm::done(result);
}

void TAddSndForm::ShowPlaying(bool playing)
{
    BtnPlay->setEnabled(!playing);
    BtnStop->setEnabled(playing);
    FPlayStop->setCurrentWidget(playing ? BtnStop : BtnPlay);
}

void TAddSndForm::BtnPlayClick()
{
    // The file check, the output set-up and the start are tried in order. Each failure shows its
    // message and returns with the buttons still stopped, and only a playback that actually
    // started switches the slot to Stop.
    const QString fileName = File->FileName();
    if (!QFileInfo(fileName).isFile()) {
        PlainMessage(this, QLatin1Char('"') + fileName + QStringLiteral("\" do not exist."));
        return;
    }
    if (!FPlayer->InitOutput()) {
        QMessageBox::information(this, QStringLiteral("Information"), FPlayer->LastError());
        return;
    }
    if (!FPlayer->Play(fileName)) {
        PlainMessage(this, FPlayer->LastError());
        return;
    }
    ShowPlaying(true);
}

void TAddSndForm::BtnStopClick()
{
    FPlayer->Stop();
    ShowPlaying(false);
}

} // namespace pw
