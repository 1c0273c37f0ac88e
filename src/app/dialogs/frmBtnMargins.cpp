/*
 * Edits the six margin values of the player's corner buttons. A table of pointers to members pairs
 * each spin field of the form with its margin in TPWButtons. The constructor and BtnOKClick both
 * walk that table, so the fields and the margins are matched in one place. MovePictures places
 * four pictures inside a fixed-size panel as the fields are typed. OK checks every field before
 * storing any, so TPWButtons is never left partly updated.
 */
#include "app/dialogs/frmBtnMargins.h"

#include "app/dialogs/SettingDialogs.h"
#include "model/PWProject.h"
#include "platform/Paths.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

namespace pw {

namespace {

// Describes one row of the table: the form member that receives the spin box, its object name, its
// label, and the margin it reads and writes.
struct TMarginField {
    QSpinBox* TBtnMarginsForm::*Edit;
    const char* Name;
    const char* Label;
    int32_t TPWButtons::*Margin;
};

// The order of this table is the order of the rows and of the values checked in BtnOKClick. There
// are no right-hand Y margins: the right pictures take their heights from the left fields.
const TMarginField MarginFields[] = {
    {&TBtnMarginsForm::EdtLeftTopX, "EdtLeftTopX", "Left top X", &TPWButtons::margin_lt_x},
    {&TBtnMarginsForm::EdtLeftTopY, "EdtLeftTopY", "Left top Y", &TPWButtons::margin_lt_y},
    {&TBtnMarginsForm::EdtRightTopX, "EdtRightTopX", "Right top X", &TPWButtons::margin_rt_x},
    {&TBtnMarginsForm::EdtLeftBottomX, "EdtLeftBottomX", "Left bottom X", &TPWButtons::margin_lb_x},
    {&TBtnMarginsForm::EdtLeftBottomY, "EdtLeftBottomY", "Left bottom Y", &TPWButtons::margin_lb_y},
    {&TBtnMarginsForm::EdtRightBottomX, "EdtRightBottomX", "Right bottom X", &TPWButtons::margin_rb_x},
};

// The spin field's own text, which may hold anything while it is typed.
bool FieldValue(const QSpinBox* edit, int& value)
{
    bool ok = false;
    // cleanText strips any prefix and suffix, so only the number typed so far is parsed. Text such
    // as a lone "-" fails the parse.
    value = edit->cleanText().trimmed().toInt(&ok);
    return ok;
}

int FieldValueOrZero(const QSpinBox* edit)
{
    int value = 0;
    return FieldValue(edit, value) ? value : 0;
}

} // namespace

TBtnMarginsForm::TBtnMarginsForm(TPWButtons& buttons, QWidget* parent)
    : TSettingForm(QStringLiteral("Button Margins"), parent), FButtons(buttons)
{
    Pnl = new QWidget(ContentArea());
    Pnl->setObjectName(QStringLiteral("Pnl"));
    // The panel gets a fixed size at once, so MovePictures can place the pictures correctly even
    // before the dialog is shown.
    Pnl->setFixedSize(280, 190);
    Pnl->setAttribute(Qt::WA_StyledBackground);
    Pnl->setStyleSheet(QStringLiteral("#Pnl { background: #e6e9ee; border: 1px solid #aab2bd; }"));
    const QPixmap picture(ProgramFolder() + QStringLiteral("skin/en/other/btnmargin.png"));
    for (QLabel** image : {&ImgLeftTop, &ImgRightTop, &ImgLeftBottom, &ImgRightBottom}) {
        *image = new QLabel(Pnl);
        // When the picture file cannot be loaded, each label gets a placeholder 24 by 24 size,
        // which MovePictures still needs for its arithmetic.
        if (picture.isNull())
            (*image)->resize(24, 24);
        else {
            (*image)->setPixmap(picture);
            (*image)->resize(picture.size());
        }
    }
    ImgLeftTop->setObjectName(QStringLiteral("ImgLeftTop"));
    ImgRightTop->setObjectName(QStringLiteral("ImgRightTop"));
    ImgLeftBottom->setObjectName(QStringLiteral("ImgLeftBottom"));
    ImgRightBottom->setObjectName(QStringLiteral("ImgRightBottom"));

    auto* fields = new QFormLayout;
    for (const TMarginField& field : MarginFields) {
        auto* edit = new QSpinBox(ContentArea());
        edit->setObjectName(QLatin1String(field.Name));
        edit->setRange(-9999, 9999);
        // Each value is set before its signal is connected. Otherwise MovePictures would run while
        // later fields in the table are still null.
        edit->setValue(FButtons.*field.Margin);
        this->*field.Edit = edit;
        fields->addRow(QLatin1String(field.Label), edit);
        connect(edit, &QSpinBox::textChanged, this, &TBtnMarginsForm::MovePictures);
    }

    auto* body = new QHBoxLayout;
    body->addWidget(Pnl, 0, Qt::AlignTop);
    body->addSpacing(12);
    body->addLayout(fields);
    SetBody(body);

    connect(BtnOK, &QPushButton::clicked, this, &TBtnMarginsForm::BtnOKClick);
    // The first placement runs only after all six fields exist.
    MovePictures();
}

void TBtnMarginsForm::MovePictures()
{
    const int panelWidth = Pnl->width();
    const int panelHeight = Pnl->height();
    const int top = FieldValueOrZero(EdtLeftTopY);
    // The bottom row is measured up from the panel's lower edge. For example, with a 190-pixel
    // panel, a 24-pixel picture and a left-bottom Y of 10, the top of the bottom pictures lies at
    // 190 - 24 - 10 = 156.
    const int bottom = panelHeight - ImgLeftBottom->height() - FieldValueOrZero(EdtLeftBottomY);
    ImgLeftTop->move(FieldValueOrZero(EdtLeftTopX), top);
    // The right pictures are measured in from the right edge. For example, with a 280-pixel panel,
    // a 24-pixel picture and a right-top X of 5, the picture sits at x = 280 - 24 - 5 = 251.
    ImgRightTop->move(panelWidth - ImgRightTop->width() - FieldValueOrZero(EdtRightTopX), top);
    ImgLeftBottom->move(FieldValueOrZero(EdtLeftBottomX), bottom);
    ImgRightBottom->move(panelWidth - ImgRightBottom->width() - FieldValueOrZero(EdtRightBottomX), bottom);
}

void TBtnMarginsForm::BtnOKClick()
{
    // All values are parsed into a local array first. The first bad field names its text and
    // returns before any margin has been stored.
    int values[std::size(MarginFields)] = {};
    for (std::size_t i = 0; i < std::size(MarginFields); ++i) {
        const QSpinBox* edit = this->*MarginFields[i].Edit;
        if (!FieldValue(edit, values[i])) {
            QMessageBox::critical(this, QStringLiteral("Error"),
                                  QStringLiteral("'%1' is not a valid integer value.").arg(edit->cleanText()));
            return;
        }
    }
    for (std::size_t i = 0; i < std::size(MarginFields); ++i)
        FButtons.*MarginFields[i].Margin = values[i];
    done(1);
}

int ShowBtnMarginsForm(TPWButtons& buttons, QWidget* parent)
{
    TBtnMarginsForm form(buttons, parent);
    return form.exec();
}

} // namespace pw
