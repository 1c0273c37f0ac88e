/*
 * Edits one video element through a working copy: the file, three play options and the position.
 * WriteFields refuses when the file does not exist. Otherwise it stores the fields and then tries
 * to make a preview picture for the chosen video.
 */
#include "app/dialogs/frmAddVideo.h"

#include "core/MediaUtils.h"
#include "core/uPathGetter.h"
#include "media/VideoUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QVBoxLayout>

namespace pw {

TAddVideoForm::TAddVideoForm(QWidget* parent) : TElementForm(QStringLiteral("Add Video"), parent)
{
    setObjectName(QStringLiteral("TAddVideoForm"));
    // The same pattern string serves as both the filter's caption and its patterns.
    const QString patterns = QStringLiteral("*.flv;*.f4v;*.mp4;*.m4v;*.mov;*.mpv4;*.3gp;*.3g2");
    QWidget* area = ContentArea();
    File = new TFileField(QStringLiteral("VidPath"), {{patterns, patterns}}, area);
    auto* options = new QGroupBox(tr("Options"), area);
    ChkAutoPlay = new QCheckBox(tr("Auto Play"), options);
    ChkAutoPlay->setObjectName(QStringLiteral("ChkAutoPlay"));
    ChkLoop = new QCheckBox(tr("Loop"), options);
    ChkLoop->setObjectName(QStringLiteral("ChkLoop"));
    ChkActive = new QCheckBox(tr("Active When Page Opened"), options);
    ChkActive->setObjectName(QStringLiteral("ChkActive"));
    auto* optionRow = new QHBoxLayout(options);
    optionRow->addWidget(ChkAutoPlay);
    optionRow->addWidget(ChkLoop);
    optionRow->addWidget(ChkActive);
    Position = new TPositionFields(area);

    auto* fields = new QVBoxLayout;
    auto* fileRow = new QFormLayout;
    fileRow->addRow(tr("File Name"), File);
    fields->addLayout(fileRow);
    fields->addWidget(options);
    fields->addWidget(Position);
    FinishLayout(fields);
    resize(480, 260);
}

void TAddVideoForm::LoadElement(const TMVid& element)
{
    FElement.Assign(element);
    File->SetFileName(FElement.Src());
    ChkAutoPlay->setChecked(FElement.autoplay);
    ChkLoop->setChecked(FElement.loop);
    ChkActive->setChecked(FElement.onlywhenactive);
    Position->ShowFrom(FElement);
}

bool TAddVideoForm::WriteFields()
{
    if (!File->CheckExists())
        return false;
    FElement.SetSrc(File->FileName());
    FElement.autoplay = ChkAutoPlay->isChecked();
    FElement.loop = ChkLoop->isChecked();
    FElement.onlywhenactive = ChkActive->isChecked();
    Position->WriteTo(FElement);
    // The picture is made from the source that was just stored, so it always matches the file
    // being saved.
    MakePreview();
    return true;
}

void TAddVideoForm::MakePreview()
{
    const QString folder = GetPagesFolder(true);
    QDir().mkpath(folder);
    // The name is the video's base name, an underscore and a fresh GUID, joined to the folder with
    // no separator added. For example, "trip.2020.mp4" gives "trip.2020_<guid>.jpg", so repeated
    // saves never overwrite one another.
    const QString picture =
        folder + QFileInfo(FElement.Src()).completeBaseName() + QLatin1Char('_') + NewGUIDString() + ".jpg";
    // The element takes the new picture only when the thumbnail call returns 1 and the file really
    // exists.
    if (VideoThumbnail(FElement.Src(), picture, 5) == 1 && QFileInfo::exists(picture))
        FElement.preview = picture;
}

} // namespace pw
