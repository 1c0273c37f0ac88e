/*
 * Builds the picture dialog and, through the protected constructor, the SWF dialog. Both edit a
 * private copy that OK fills from the file, link and position fields.
 */
#include "app/dialogs/frmAddImg.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pw {

// Each filter's description and pattern are the same text, so the file dialog lists the patterns
// themselves.
TAddImgForm::TAddImgForm(QWidget* parent)
    : TAddImgForm(QStringLiteral("Add Image"), QStringLiteral("ImgPath"),
                  {{QStringLiteral("*.jpg;*.png;*.jpeg;*.gif"), QStringLiteral("*.jpg;*.png;*.jpeg;*.gif")}}, parent)
{
    setObjectName(QStringLiteral("TAddImgForm"));
}

TAddImgForm::TAddImgForm(const QString& title, const QString& configKey,
                         std::vector<std::pair<QString, QString>> filters, QWidget* parent)
    : TElementForm(title, parent)
{
    QWidget* area = ContentArea();
    File = new TFileField(configKey, std::move(filters), area);
    Link = new TLinkFields(tr("Action"), true, area);
    Position = new TPositionFields(area);
    auto* fields = new QVBoxLayout;
    auto* fileRow = new QFormLayout;
    fileRow->addRow(tr("File Name:"), File);
    fields->addLayout(fileRow);
    fields->addWidget(Link);
    fields->addWidget(Position);
    FinishLayout(fields);
    resize(480, 330);
}

void TAddImgForm::LoadElement(const TMImg& element)
{
    FElement.Assign(element);
    File->SetFileName(FElement.Src());
    Link->ShowFrom(FElement);
    Position->ShowFrom(FElement);
}

bool TAddImgForm::WriteFields()
{
    // Short-circuit order: a missing file stops before the link is read, and either refusal leaves
    // the copy as it was. There is no page shift, so the page is stored as typed.
    if (!File->CheckExists() || !Link->WriteTo(FElement))
        return false;
    FElement.SetSrc(File->FileName());
    Position->WriteTo(FElement);
    return true;
}

} // namespace pw
