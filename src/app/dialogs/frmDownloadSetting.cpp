/*
 * Edits the download file of the book and of each page in its first chapter. Edits go straight
 * into the live book from textChanged handlers, so OK only closes the dialog. The constructor
 * first records the book's download and every listed page's download. reject writes those recorded
 * values back, so Cancel or closing the window undoes the edits. The page slider and the page spin
 * box share SelectPage, which keeps the two in step and shows the download of the chosen page.
 */
#include "app/dialogs/frmDownloadSetting.h"

#include "app/dialogs/SettingDialogs.h"
#include "model/MBook.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace pw {

TDownloadSettingForm::TDownloadSettingForm(TMBook& book, QWidget* parent)
    : TSettingForm(QStringLiteral("Download Settings"), parent), FBook(book)
{
    FBookDownload = FBook.download;
    // Only the first chapter's pages are offered and recorded; pages of other chapters are neither
    // edited nor restored here.
    if (FBook.Chapters && FBook.Chapters->Count() > 0)
        FChapter = FBook.Chapters->GetItem(0);
    const int pageCount = FChapter ? FChapter->Pages->Count() : 0;
    for (int i = 0; i < pageCount; ++i) {
        TMPage* page = FChapter->Pages->GetItem(i);
        FPageDownloads.emplace_back(page, page->download);
    }

    GbAllPages = new QGroupBox(QStringLiteral("All Pages"), ContentArea());
    EdtBookDownload = new QLineEdit(FBook.download, GbAllPages);
    EdtBookDownload->setObjectName(QStringLiteral("EdtBookDownload"));
    EdtBookDownload->setPlaceholderText(QStringLiteral("res/downloads/magazine.pdf"));
    auto* allPages = new QFormLayout(GbAllPages);
    allPages->addRow(QStringLiteral("Download File"), EdtBookDownload);

    GbSinglePage = new QGroupBox(QStringLiteral("Single Page"), ContentArea());
    TbPage = new QSlider(Qt::Horizontal, GbSinglePage);
    TbPage->setObjectName(QStringLiteral("TbPage"));
    EdtPage = new QSpinBox(GbSinglePage);
    EdtPage->setObjectName(QStringLiteral("EdtPage"));
    // Both controls keep a minimum of 1 even with no pages, because a range from 1 to 0 would be
    // invalid.
    TbPage->setRange(1, std::max(1, pageCount));
    EdtPage->setRange(1, std::max(1, pageCount));
    EdtPageDownload = new QLineEdit(GbSinglePage);
    EdtPageDownload->setObjectName(QStringLiteral("EdtPageDownload"));
    EdtPageDownload->setPlaceholderText(QStringLiteral("res/downloads/page_1.pdf"));
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(TbPage, 1);
    pageRow->addWidget(EdtPage);
    auto* singlePage = new QFormLayout(GbSinglePage);
    singlePage->addRow(QStringLiteral("Page"), pageRow);
    singlePage->addRow(QStringLiteral("Download File"), EdtPageDownload);
    // A book without pages has no page to set a download for.
    GbSinglePage->setEnabled(pageCount > 0);

    auto* note =
        new QLabel(QStringLiteral("Info: The download file is based on {output} dir, it is a relative path. If "
                                  "you change the settings, please make sure the files you set exist in the "
                                  "path."),
                   ContentArea());
    note->setWordWrap(true);

    auto* body = new QVBoxLayout;
    body->addWidget(GbAllPages);
    body->addWidget(GbSinglePage);
    body->addWidget(note);
    SetBody(body);
    resize(440, sizeHint().height());

    // The first page is shown before the handlers are connected, so filling the fields does not
    // write anything into the book.
    SelectPage(1);
    connect(EdtBookDownload, &QLineEdit::textChanged, this, [this](const QString& text) { FBook.download = text; });
    connect(EdtPageDownload, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (TMPage* page = CurrentPage())
            page->download = text;
    });
    connect(TbPage, &QSlider::valueChanged, this, &TDownloadSettingForm::SelectPage);
    connect(EdtPage, &QSpinBox::valueChanged, this, &TDownloadSettingForm::SelectPage);
    connect(BtnOK, &QPushButton::clicked, this, &TDownloadSettingForm::BtnOKClick);
}

TMPage* TDownloadSettingForm::CurrentPage() const
{
    // The spin box's value is the single source for the current page, so SelectPage must set it
    // before calling this. A position outside the range comes back clamped by the spin box.
    const int index = EdtPage->value() - 1;
    if (index < 0 || index >= static_cast<int>(FPageDownloads.size()))
        return nullptr;
    return FPageDownloads[static_cast<std::size_t>(index)].first;
}

void TDownloadSettingForm::SelectPage(int position)
{
    {
        // Blocking both controls keeps each one's valueChanged from calling SelectPage again while
        // the other is being set.
        const QSignalBlocker quietSlider(TbPage);
        const QSignalBlocker quietSpin(EdtPage);
        TbPage->setValue(position);
        EdtPage->setValue(position);
    }
    // Showing a page's text must not run the write-back handler on that same page.
    const QSignalBlocker quietField(EdtPageDownload);
    const TMPage* page = CurrentPage();
    EdtPageDownload->setText(page ? page->download : QString());
}

void TDownloadSettingForm::BtnOKClick()
{
    // The edits are already in the book, so accepting only closes the dialog.
    done(1);
}

void TDownloadSettingForm::reject()
{
    // The book's text goes back first, then each recorded page's, restoring what the dialog found
    // when it opened.
    FBook.download = FBookDownload;
    for (const auto& [page, download] : FPageDownloads)
        page->download = download;
    TSettingForm::reject();
}

int ShowDownloadSettingForm(TMBook& book, QWidget* parent)
{
    TDownloadSettingForm form(book, parent);
    return form.exec();
}

} // namespace pw
