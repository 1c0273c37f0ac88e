/*
 * Builds the reusable parts of the element dialogs: a base dialog with OK and Cancel, and groups
 * for position, link, file and color fields. TElementForm closes with mrElementOK only when
 * WriteFields accepts the input, and with mrElementCancel on any reject. The field groups move
 * values between widgets and elements, and some validate with their own message boxes, returning
 * false so the dialog stays open. TFileField remembers the last chosen folder in the configuration
 * under its key.
 */
#include "app/dialogs/ElementFormParts.h"

#include "core/CoreError.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "model/MPageElements.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace pw {

bool HasWebScheme(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// ---- TElementForm ----------------------------------------------------------

TElementForm::TElementForm(const QString& title, QWidget* parent) : TSkinnedDialog(parent)
{
    SetTitle(title);
    BtnOK = new QPushButton(tr("OK"), ContentArea());
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(tr("Cancel"), ContentArea());
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    SkinCommandButton(BtnOK);
    SkinCommandButton(BtnCancel);
    // OK closes the dialog only through BtnOKClick, which validates first.
    connect(BtnOK, &QPushButton::clicked, this, &TElementForm::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TElementForm::reject);
}

void TElementForm::reject()
{
    // reject covers Cancel, Escape and the close button, and all of them end as mrElementCancel.
    done(mrElementCancel);
}

void TElementForm::FinishLayout(QLayout* fields)
{
    // Puts the fields above a right-aligned OK and Cancel row. It installs the content area's only
    // layout, so it runs once per form.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(ContentArea());
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

void TElementForm::BtnOKClick()
{
    // When WriteFields fails, the dialog stays open with the user's input.
    if (WriteFields())
        done(mrElementOK);
}

// ---- TPositionFields ---------------------------------------------------------

namespace {

QSpinBox* PositionSpin(QWidget* parent, const char* name)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // Elements may lie partly off the page, so negative places are allowed.
    spin->setRange(-PositionLimit, PositionLimit);
    return spin;
}

} // namespace

TPositionFields::TPositionFields(QWidget* parent) : QGroupBox(tr("Position"), parent)
{
    SeLeft = PositionSpin(this, "SeLeft");
    SeTop = PositionSpin(this, "SeTop");
    SeWidth = PositionSpin(this, "SeWidth");
    SeHeight = PositionSpin(this, "SeHeight");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Left"), this), 0, 0);
    grid->addWidget(SeLeft, 0, 1);
    grid->addWidget(new QLabel(tr("Top"), this), 0, 2);
    grid->addWidget(SeTop, 0, 3);
    grid->addWidget(new QLabel(tr("Width"), this), 1, 0);
    grid->addWidget(SeWidth, 1, 1);
    grid->addWidget(new QLabel(tr("Height"), this), 1, 2);
    grid->addWidget(SeHeight, 1, 3);
}

void TPositionFields::ShowFrom(const TBasicVisualPageElement& element)
{
    // Values outside the spin range are clamped by the spin boxes.
    SeLeft->setValue(element.left);
    SeTop->setValue(element.top);
    SeWidth->setValue(element.width);
    SeHeight->setValue(element.height);
}

void TPositionFields::WriteTo(TBasicVisualPageElement& element) const
{
    element.left = SeLeft->value();
    element.top = SeTop->value();
    element.width = SeWidth->value();
    element.height = SeHeight->value();
}

// ---- TLinkFields -------------------------------------------------------------

TLinkFields::TLinkFields(const QString& title, bool withMailAndNone, QWidget* parent)
    : QGroupBox(title, parent), FWithMailAndNone(withMailAndNone)
{
    RbURL = new QRadioButton(tr("Hyperlink"), this);
    RbURL->setObjectName(QStringLiteral("RbURL"));
    RbPage = new QRadioButton(tr("Go to a page"), this);
    RbPage->setObjectName(QStringLiteral("RbPage"));
    RbEmail = new QRadioButton(tr("Email to"), this);
    RbEmail->setObjectName(QStringLiteral("RbEmail"));
    RbNone = new QRadioButton(tr("None"), this);
    RbNone->setObjectName(QStringLiteral("RbNone"));
    EdtURL = new QLineEdit(QStringLiteral("http://"), this);
    EdtURL->setObjectName(QStringLiteral("EdtURL"));
    EdtPage = new QLineEdit(QStringLiteral("1"), this);
    EdtPage->setObjectName(QStringLiteral("EdtPage"));
    EdtEmail = new QLineEdit(this);
    EdtEmail->setObjectName(QStringLiteral("EdtEmail"));
    CbTarget = new QComboBox(this);
    CbTarget->setObjectName(QStringLiteral("CbTarget"));
    CbTarget->addItems({tr("New Window"), tr("Current Window")});

    auto* grid = new QGridLayout(this);
    grid->addWidget(RbURL, 0, 0);
    grid->addWidget(EdtURL, 0, 1);
    grid->addWidget(CbTarget, 0, 2);
    grid->addWidget(RbPage, 1, 0);
    grid->addWidget(EdtPage, 1, 1);
    grid->addWidget(RbEmail, 2, 0);
    grid->addWidget(EdtEmail, 2, 1);
    grid->addWidget(RbNone, 3, 0);
    // With two choices, only URL and page are shown and URL starts checked; with four, None starts
    // checked.
    RbEmail->setVisible(withMailAndNone);
    EdtEmail->setVisible(withMailAndNone);
    RbNone->setVisible(withMailAndNone);
    (withMailAndNone ? RbNone : RbURL)->setChecked(true);
}

void TLinkFields::ShowLink(const QString& linkType, const QString& url, int page, const QString& email,
                           const QString& target)
{
    // With four choices, an unknown or empty type shows None; with two, anything but "url" shows
    // Page.
    if (FWithMailAndNone) {
        if (linkType == QLatin1String("url"))
            RbURL->setChecked(true);
        else if (linkType == QLatin1String("page"))
            RbPage->setChecked(true);
        else if (linkType == QLatin1String("email"))
            RbEmail->setChecked(true);
        else
            RbNone->setChecked(true);
    } else {
        (linkType == QLatin1String("url") ? RbURL : RbPage)->setChecked(true);
    }
    EdtURL->setText(url);
    EdtPage->setText(QString::number(page));
    EdtEmail->setText(email);
    // "_blank" selects New Window; any other target, including an empty one, selects Current
    // Window.
    CbTarget->setCurrentIndex(target == QLatin1String("_blank") ? 0 : 1);
}

int TLinkFields::ShiftPage(int page, int shift)
{
    // Sums in 64 bits and clamps to the int range; for example, 2147483647 shifted by 1 stays
    // 2147483647.
    const qint64 shifted = qint64(page) + shift;
    return int(std::clamp<qint64>(shifted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString TLinkFields::LinkType() const
{
    if (RbURL->isChecked())
        return QStringLiteral("url");
    if (RbPage->isChecked())
        return QStringLiteral("page");
    if (FWithMailAndNone && RbEmail->isChecked())
        return QStringLiteral("email");
    // Falls back to "none" with four choices, or to "page" with two when neither is checked.
    return FWithMailAndNone ? QStringLiteral("none") : QStringLiteral("page");
}

QString TLinkFields::Target() const
{
    return CbTarget->currentIndex() == 0 ? QStringLiteral("_blank") : QStringLiteral("_self");
}

QString TLinkFields::EmailText() const
{
    return EdtEmail->text();
}

QString TLinkFields::AddressWithScheme()
{
    const QString trimmed = EdtURL->text().trimmed();
    if (!trimmed.isEmpty() && !HasWebScheme(trimmed))
        EdtURL->setText(QStringLiteral("http://") + trimmed);
    return EdtURL->text();
}

bool TLinkFields::ReadPage(int& page)
{
    // On failure an error box quotes the text and focus moves to the page field for correction.
    if (TryParseInteger(EdtPage->text(), page))
        return true;
    QMessageBox::critical(this, QStringLiteral("Error"),
                          QStringLiteral("'%1' is not a valid integer value.").arg(EdtPage->text()));
    EdtPage->setFocus();
    return false;
}

// ---- TFileField --------------------------------------------------------------

TFileField::TFileField(const QString& configKey, std::vector<std::pair<QString, QString>> filters, QWidget* parent)
    : QWidget(parent), FConfigKey(configKey), FFilters(std::move(filters))
{
    EdtFile = new QLineEdit(this);
    EdtFile->setObjectName(QStringLiteral("EdtFile"));
    BtnBrowse = new QPushButton(tr("..."), this);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(EdtFile, 1);
    row->addWidget(BtnBrowse);
    connect(BtnBrowse, &QPushButton::clicked, this, &TFileField::Browse);
}

QString TFileField::FileName() const
{
    return EdtFile->text();
}

void TFileField::SetFileName(const QString& fileName)
{
    EdtFile->setText(fileName);
}

bool TFileField::CheckExists()
{
    const QFileInfo info(FileName());
    // An empty name, a missing path and a folder all fail with the same warning.
    if (!FileName().isEmpty() && info.exists() && info.isFile())
        return true;
    QMessageBox::warning(this, QStringLiteral("Warning"), QStringLiteral("Invalid filename!"));
    return false;
}

QString TFileField::DialogFilter() const
{
    QStringList parts;
    // Semicolons become spaces for Qt's filter syntax, so {"Images", "*.png;*.jpg"} gives "Images
    // (*.png *.jpg)", and entries are joined with ";;".
    for (const auto& [description, patterns] : FFilters)
        parts << description + QStringLiteral(" (") + QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                     QLatin1Char(')');
    return parts.join(QStringLiteral(";;"));
}

QString TFileField::RememberedFolder() const
{
    const TConfig& config = Config();
    // Only the four known keys map to a remembered folder; any other key gives an empty start
    // folder.
    if (FConfigKey == QLatin1String("ImgPath"))
        return config.ImgPath;
    if (FConfigKey == QLatin1String("SWFPath"))
        return config.SWFPath;
    if (FConfigKey == QLatin1String("VidPath"))
        return config.VidPath;
    if (FConfigKey == QLatin1String("SoundPath"))
        return config.SoundPath;
    return QString();
}

void TFileField::Browse()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), RememberedFolder(), DialogFilter());
    // Cancelling the dialog keeps the current name.
    if (chosen.isEmpty())
        return;
    SetFileName(chosen);
    try {
        // The folder is stored with a trailing slash, so choosing "/home/u/pics/a.png" stores
        // "/home/u/pics/".
        SetConfigValue(FConfigKey, QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
    } catch (const CoreError& e) {
        // The file is chosen all the same; only the folder is not remembered.
        LogError(QString::fromUtf8(e.what()));
    }
}

// ---- TColorButton ------------------------------------------------------------

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(48, 22);
    // A default QColor is invalid, so black counts as a change here, though nothing is connected
    // yet to hear ColorChanged.
    SetColor(Qt::black);
    connect(this, &QPushButton::clicked, this, &TColorButton::Pick);
}

void TColorButton::SetColor(const QColor& color)
{
    // The style sheet is refreshed every time, but ColorChanged fires only for a real change.
    const bool changed = color != FColor;
    FColor = color;
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080; }")
                      .arg(color.name(QColor::HexRgb)));
    if (changed)
        emit ColorChanged(color);
}

void TColorButton::Pick()
{
    const QColor picked = QColorDialog::getColor(FColor, this);
    // Cancelling getColor yields an invalid color, which keeps the current one.
    if (picked.isValid())
        SetColor(picked);
}

} // namespace pw
