/*
 * Builds the Page tab's property panel and keeps it and the current page in step in both
 * directions. ShowPageProperties writes a page's values into the controls with FPagePropHandlers
 * cleared, so the controls' signals do not write them back. CePageBgColorChange reads every
 * control back into the page and its page file (element 0), then tells the designer through
 * SendPropChanged. CbxSimplePageClick first refits the page file with FitPageFile to a single or
 * doubled page width. The "Apply to all" buttons copy one field from the current page to every
 * page of FChapter. Track bars run 0 to 10, reversed against the stored values.
 */
#include "app/windows/Main.h"

#include "app/windows/ColorEdit.h"
#include "app/windows/MainWidgets.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "media/GDIUtils.h"
#include "media/VideoUtils.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "storage/uSWFStreamReader.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <tuple>

namespace pw {

// The Page tab's panel of page properties: the current page's background,
// shading, landscape mode and the place of its own page file.

namespace {

// Every track bar spans 0 to TrackMax, one step per page key; the stored fractions are tenths of
// this range.
constexpr int TrackMax = 10;

QSlider* NewTrackBar(const QString& name, int position, QWidget* parent)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(0, TrackMax);
    bar->setPageStep(1);
    bar->setValue(position);
    return bar;
}

QSpinBox* NewPositionEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(name);
    // Below 0 too: a page file may sit left of or above the page, and the
    // panel must not move it there by showing it.
    edit->setRange(-9999, 9999);
    return edit;
}

// The edit's number; false while its text is blank.
bool EditValue(const QSpinBox* edit, int& value)
{
    bool ok = false;
    // cleanText drops any prefix or suffix; blank or unparsable text leaves ok false, so callers
    // keep the field's old value instead of writing 0.
    value = edit->cleanText().trimmed().toInt(&ok);
    return ok;
}

// The page's own page file, element 0, when it has one.
TBasicVisualPageElement* PageFileOf(const TMPage& page)
{
    // Only element 0 counts as the page file; an empty element list gives nullptr, and every
    // caller then leaves the position alone or shows zeros.
    return page.elem->Count() > 0 ? page.elem->GetItem(0) : nullptr;
}

} // namespace

QWidget* TMainForm::BuildPagePropsPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("tsPageProps"));
    // The "Apply to all" buttons share caption and tooltip; only the object name differs.
    const auto applyButton = [panel](const char* name) {
        QPushButton* button = NewButton(QString::fromLatin1(name), QStringLiteral("Apply to all"), panel);
        button->setToolTip(QStringLiteral("Apply to all pages"));
        return button;
    };
    CePageBgColor = new TColorEdit(QStringLiteral("CePageBgColor"), panel);
    // The starting positions 10, 5 and 5 hold only until ShowPageProperties sets them from a page.
    TbPageBgAlpha = NewTrackBar(QStringLiteral("TbPageBgAlpha"), 10, panel);
    TbPageDividingLine = NewTrackBar(QStringLiteral("TbPageDividingLine"), 5, panel);
    TbPageShadows = NewTrackBar(QStringLiteral("TbPageShadows"), 5, panel);
    CbxSimplePage = new QCheckBox(QStringLiteral("Use Landscape Mode"), panel);
    CbxSimplePage->setObjectName(QStringLiteral("CbxSimplePage"));
    BtnApplyToAllPageBg = applyButton("BtnApplyToAllPageBg");
    BtnApplyToAllPageBgAlpha = applyButton("BtnApplyToAllPageBgAlpha");
    BtnApplyToAllPageDividingLine = applyButton("BtnApplyToAllPageDividingLine");
    BtnApplyToAllPageShadow = applyButton("BtnApplyToAllPageShadow");
    BtnApplyToAllPageSimgle = applyButton("BtnApplyToAllPageSimgle");

    auto* grid = new QGridLayout;
    const QList<std::tuple<const char*, QWidget*, QPushButton*>> rows = {
        {"Background Color", CePageBgColor, BtnApplyToAllPageBg},
        {"Bg Transparency", TbPageBgAlpha, BtnApplyToAllPageBgAlpha},
        {"Dividing Line", TbPageDividingLine, BtnApplyToAllPageDividingLine},
        {"Shadows", TbPageShadows, BtnApplyToAllPageShadow}};
    // Rows 0 to 3 pair a caption, its control and its button; the landscape box takes row 4 across
    // the first two columns.
    for (int row = 0; row < rows.size(); ++row) {
        const auto& [caption, control, button] = rows[row];
        grid->addWidget(new QLabel(QString::fromLatin1(caption), panel), row, 0);
        grid->addWidget(control, row, 1);
        grid->addWidget(button, row, 2);
    }
    grid->addWidget(CbxSimplePage, 4, 0, 1, 2);
    grid->addWidget(BtnApplyToAllPageSimgle, 4, 2);

    auto* position = new QGroupBox(QStringLiteral("Content Position"), panel);
    EdtPageLeft = NewPositionEdit(QStringLiteral("EdtPageLeft"), position);
    EdtPageTop = NewPositionEdit(QStringLiteral("EdtPageTop"), position);
    EdtPageWd = NewPositionEdit(QStringLiteral("EdtPageWd"), position);
    EdtPageHt = NewPositionEdit(QStringLiteral("EdtPageHt"), position);
    CbxPageKeepAspect = new QCheckBox(QStringLiteral("Keep aspect ratio"), position);
    CbxPageKeepAspect->setObjectName(QStringLiteral("CbxPageKeepAspect"));
    BmpApplyToAllPagePos = NewButton(QStringLiteral("BmpApplyToAllPagePos"), QStringLiteral("Apply to all"), position);
    auto* positionGrid = new QGridLayout(position);
    positionGrid->addWidget(new QLabel(QStringLiteral("Left"), position), 0, 0);
    positionGrid->addWidget(EdtPageLeft, 0, 1);
    positionGrid->addWidget(new QLabel(QStringLiteral("Top"), position), 0, 2);
    positionGrid->addWidget(EdtPageTop, 0, 3);
    positionGrid->addWidget(new QLabel(QStringLiteral("Width"), position), 1, 0);
    positionGrid->addWidget(EdtPageWd, 1, 1);
    positionGrid->addWidget(new QLabel(QStringLiteral("Height"), position), 1, 2);
    positionGrid->addWidget(EdtPageHt, 1, 3);
    positionGrid->addWidget(CbxPageKeepAspect, 2, 0, 1, 3);
    // The position button spans the two right-hand columns of row 3.
    positionGrid->addWidget(BmpApplyToAllPagePos, 3, 2, 1, 2);

    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(grid);
    layout->addWidget(position);
    layout->addStretch(1);
    return panel;
}

void TMainForm::ConnectPageProps()
{
    // Every control but the landscape box feeds the same read-back, CePageBgColorChange, with
    // itself as sender; the sender matters only to the keep-aspect coupling and to the designer
    // reload.
    CePageBgColor->OnChange = [this] { CePageBgColorChange(CePageBgColor); };
    for (QSlider* bar : {TbPageBgAlpha, TbPageDividingLine, TbPageShadows}) {
        connect(bar, &QSlider::valueChanged, this, [this, bar] { CePageBgColorChange(bar); });
        // Releasing the bar runs the change once more, as the designed panel does.
        connect(bar, &QSlider::sliderReleased, this, [this, bar] { CePageBgColorChange(bar); });
    }
    // textChanged fires on each keystroke, so a half-typed number is written to the page file at
    // once; a blank edit is skipped by EditValue.
    for (QSpinBox* edit : {EdtPageLeft, EdtPageTop, EdtPageWd, EdtPageHt})
        connect(edit, &QSpinBox::textChanged, this, [this, edit] { CePageBgColorChange(edit); });
    connect(CbxPageKeepAspect, &QCheckBox::toggled, this, [this] { CePageBgColorChange(CbxPageKeepAspect); });
    connect(CbxSimplePage, &QCheckBox::toggled, this, &TMainForm::CbxSimplePageClick);

    // Runs copy from the current page onto every page of FChapter, the current page itself
    // included, passing each page's index; nothing happens without a current page.
    const auto applyToAll = [this](auto copy) {
        const TMPage* current = CurrentPage();
        if (!current)
            return;
        for (int i = 0; i < FChapter->Pages->Count(); ++i)
            copy(*current, *FChapter->Pages->GetItem(i), i);
    };
    // bgcolor carries colour and alpha together, so both buttons copy the same field.
    for (QPushButton* button : {BtnApplyToAllPageBg, BtnApplyToAllPageBgAlpha})
        connect(button, &QPushButton::clicked, this,
                [applyToAll] { applyToAll([](const TMPage& from, TMPage& to, int) { to.bgcolor = from.bgcolor; }); });
    connect(BtnApplyToAllPageDividingLine, &QPushButton::clicked, this,
            [applyToAll] { applyToAll([](const TMPage& from, TMPage& to, int) { to.foldfx = from.foldfx; }); });
    connect(BtnApplyToAllPageShadow, &QPushButton::clicked, this,
            [applyToAll] { applyToAll([](const TMPage& from, TMPage& to, int) { to.shadows = from.shadows; }); });
    // Each page gets the landscape flag and then a refit of its page file to the matching width;
    // pages whose page file is not a file element, or whose size cannot be read, keep their place.
    connect(BtnApplyToAllPageSimgle, &QPushButton::clicked, this, [this, applyToAll] {
        applyToAll([this](const TMPage& from, TMPage& to, int index) {
            to.SetIsSimplePage(from.IsSimplePage());
            FitPageFile(index, from.IsSimplePage());
        });
    });
    connect(BmpApplyToAllPagePos, &QPushButton::clicked, this, [applyToAll] {
        applyToAll([](const TMPage& from, TMPage& to, int) {
            // Copies place, size and scale; a page without a page file on either side, or the
            // current page itself, is skipped.
            const TBasicVisualPageElement* source = PageFileOf(from);
            TBasicVisualPageElement* target = PageFileOf(to);
            if (!source || !target || source == target)
                return;
            target->left = source->left;
            target->top = source->top;
            target->width = source->width;
            target->height = source->height;
            target->scaleX = source->scaleX;
            target->scaleY = source->scaleY;
        });
    });
}

void TMainForm::ShowPageProperties(TMPage& page)
{
    // Cleared while the controls are set, so their change signals return early instead of writing
    // half-shown values back into the page.
    FPagePropHandlers = false;
    const auto rgb = static_cast<std::uint32_t>(page.bgcolor & 0xFFFFFF);
    // The stored colour is taken from the low three bytes and its outer bytes swapped for the
    // colour edit: 0x80112233 becomes 0x332211.
    CePageBgColor->SetColor((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
    const auto clampTrack = [](int position) { return std::clamp(position, 0, TrackMax); };
    // Alpha 255 gives 10 - 10 = track 0, and alpha 128 gives 10 - round(5.02) = track 5; the clamp
    // keeps values outside the range on the bar.
    TbPageBgAlpha->setValue(clampTrack(TrackMax - RoundHalfEven(AlphaOfARGB(page.bgcolor) * 10.0 / 255)));
    // A fraction of 0.3 gives 10 - 3 = track 7; fractions outside 0 to 1 clamp to an end.
    TbPageDividingLine->setValue(clampTrack(RoundHalfEven(TrackMax - page.foldfx * 10)));
    TbPageShadows->setValue(clampTrack(RoundHalfEven(TrackMax - page.shadows * 10)));
    CbxSimplePage->setChecked(page.IsSimplePage());
    const TBasicVisualPageElement* pageFile = PageFileOf(page);
    // Without a page file the edits show zeros.
    EdtPageLeft->setValue(pageFile ? pageFile->left : 0);
    EdtPageTop->setValue(pageFile ? pageFile->top : 0);
    EdtPageWd->setValue(pageFile ? pageFile->width : 0);
    EdtPageHt->setValue(pageFile ? pageFile->height : 0);
    FPagePropHandlers = true;
}

void TMainForm::CePageBgColorChange(QObject* sender)
{
    TMPage* page = CurrentPage();
    // Returns while ShowPageProperties or the coupling below is setting controls, and when no page
    // is current.
    if (!FPagePropHandlers || !page)
        return;
    // Every call writes all properties at once, whichever control changed.
    page->SetIsSimplePage(CbxSimplePage->isChecked());
    const std::uint32_t windowColor = CePageBgColor->Color();
    // The reversed track goes to ColorToARGB, the inverse of ShowPageProperties' mapping: bar
    // position 0 passes 10.
    page->bgcolor = ColorToARGB(windowColor, TrackMax - TbPageBgAlpha->value());
    // Track 3 gives (10 - 3) / 10 = 0.7; the dividing line keeps one decimal, the shadows two.
    page->foldfx = RoundToDecimals(1, double(TrackMax - TbPageDividingLine->value()) / TrackMax);
    page->shadows = RoundToDecimals(2, double(TrackMax - TbPageShadows->value()) / TrackMax);

    if (TBasicVisualPageElement* pageFile = PageFileOf(*page)) {
        int value = 0;
        if (EditValue(EdtPageLeft, value))
            pageFile->left = value;
        if (EditValue(EdtPageTop, value))
            pageFile->top = value;
        // The coupling needs the file's own size; without it the edits stay free.
        if (CbxPageKeepAspect->isChecked() && pageFile->orgwd > 0 && pageFile->orght > 0) {
            // Setting the other edit fires its textChanged, and with the flag down that nested
            // call returns at once. Example: orgwd 800, orght 600 and a typed width of 400 give a
            // height of 400 * 600 / 800 = 300; the product is taken in 64 bits so large sizes
            // cannot overflow int.
            FPagePropHandlers = false;
            if (sender == EdtPageWd && EditValue(EdtPageWd, value))
                EdtPageHt->setValue(static_cast<int>(qint64(value) * pageFile->orght / pageFile->orgwd));
            else if (sender == EdtPageHt && EditValue(EdtPageHt, value))
                EdtPageWd->setValue(static_cast<int>(qint64(value) * pageFile->orgwd / pageFile->orght));
            FPagePropHandlers = true;
        }
        // Read after the coupling so width and height include the value it just set.
        if (EditValue(EdtPageWd, value))
            pageFile->width = value;
        if (EditValue(EdtPageHt, value))
            pageFile->height = value;
        // Scale is the size over the file's own size: width 400 over orgwd 800 gives 0.5; with no
        // own size the old scale stays.
        if (pageFile->orgwd > 0)
            pageFile->scaleX = RoundToDecimals(2, double(pageFile->width) / pageFile->orgwd);
        if (pageFile->orght > 0)
            pageFile->scaleY = RoundToDecimals(2, double(pageFile->height) / pageFile->orght);
    }
    // Only CbxSimplePageClick passes the landscape box as sender, and only then is the designer's
    // page reloaded.
    if (sender == CbxSimplePage)
        LoadPageIntoDesigner();
    SendPropChanged();
}

void TMainForm::CbxSimplePageClick()
{
    TMPage* page = CurrentPage();
    if (!FPagePropHandlers || !page)
        return;
    // FitPageFile changes the page file's place before the edits show it.
    FitPageFile(FPageIndex, CbxSimplePage->isChecked());
    if (TBasicVisualPageElement* pageFile = PageFileOf(*page)) {
        // The edits are set with the flag down so the new place is not read back halfway; the
        // final call then writes everything once.
        FPagePropHandlers = false;
        EdtPageLeft->setValue(pageFile->left);
        EdtPageTop->setValue(pageFile->top);
        EdtPageWd->setValue(pageFile->width);
        EdtPageHt->setValue(pageFile->height);
        FPagePropHandlers = true;
    }
    // Sent as the landscape box so the designer reloads the page.
    CePageBgColorChange(CbxSimplePage);
}

void TMainForm::FitPageFile(int pageIndex, bool landscape)
{
    // An index out of range or a missing chapter does nothing, not even set the landscape flag.
    if (!FChapter || pageIndex < 0 || pageIndex >= FChapter->Pages->Count())
        return;
    TMPage* page = FChapter->Pages->GetItem(pageIndex);
    // The flag is set even when there is no page file to refit.
    page->SetIsSimplePage(landscape);
    auto* pageFile = dynamic_cast<TBasicVisualPageFileElement*>(PageFileOf(*page));
    if (!pageFile)
        return;
    // Backslashes become slashes for the size readers, while the extension is taken from the raw
    // Src.
    const QString src = QString(pageFile->Src()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString extension = ExtractFileExt(pageFile->Src()).toLower();
    int width = 0;
    int height = 0;
    // The lower-cased extension picks the size reader: swf, four video kinds, otherwise image.
    if (extension == QLatin1String(".swf"))
        GetSWFSize(src, width, height);
    else if (extension == QLatin1String(".flv") || extension == QLatin1String(".mp4") ||
             extension == QLatin1String(".f4v") || extension == QLatin1String(".mov"))
        GetVideoSize(src, width, height);
    else
        GetImageSize(src, width, height);
    // In landscape the box is two pages wide: pagewidth 500 and pageheight 700 give a 1000 by 700
    // box.
    const QRect fitted = FitIntoBox(width, height, FProject->pagewidth * (landscape ? 2 : 1), FProject->pageheight);
    if (fitted.isEmpty()) {
        // A file whose size cannot be read keeps the place it has.
        LogError(QStringLiteral("[Page properties] Cannot read the size of ") + pageFile->Src());
        return;
    }
    pageFile->left = fitted.left();
    pageFile->top = fitted.top();
    pageFile->width = fitted.width();
    pageFile->height = fitted.height();
    // The fitted size becomes the file's own size, so scales computed afterwards start from 1.00
    // and keep-aspect uses the fitted ratio.
    pageFile->orgwd = pageFile->width;
    pageFile->orght = pageFile->height;
}

void TMainForm::SendPropChanged()
{
    // Nothing is sent without a current page.
    const TMPage* page = CurrentPage();
    if (!page)
        return;
    const TBasicVisualPageElement* pageFile = PageFileOf(*page);
    // Seven numbers for the seven "n"s: colour, stage width and height, then the page file's left,
    // top, width and height, zeros without a page file.
    SendToDesigner(QStringLiteral("d_propChanged"), QStringLiteral("nnnnnnn"),
                   {QString::number(page->bgcolor), QString::number(StageWidth()), QString::number(StageHeight()),
                    QString::number(pageFile ? pageFile->left : 0), QString::number(pageFile ? pageFile->top : 0),
                    QString::number(pageFile ? pageFile->width : 0), QString::number(pageFile ? pageFile->height : 0)});
}

} // namespace pw
