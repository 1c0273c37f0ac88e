#pragma once

// The files a reader downloads: one for the whole book and one per page,
// written into the live book as they are typed.

#include "app/dialogs/SettingForm.h"

#include <vector>

class QGroupBox;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace pw {

class TMBook;
class TMChapter;
class TMPage;

class TDownloadSettingForm : public TSettingForm {
    Q_OBJECT
public:
    explicit TDownloadSettingForm(TMBook& book, QWidget* parent = nullptr);

    QGroupBox* GbAllPages = nullptr;
    QLineEdit* EdtBookDownload = nullptr;
    QGroupBox* GbSinglePage = nullptr;
    QSlider* TbPage = nullptr;
    QSpinBox* EdtPage = nullptr;
    QLineEdit* EdtPageDownload = nullptr;

    // Shows the download of the page at the 1-based position.
    void SelectPage(int position);
    void BtnOKClick();
    // Cancel and the close button put back the download texts the book had.
    void reject() override;

private:
    TMPage* CurrentPage() const;

    TMBook& FBook;
    TMChapter* FChapter = nullptr;
    QString FBookDownload;
    // Each page with the download it had; nothing else is put back.
    std::vector<std::pair<TMPage*, QString>> FPageDownloads;
};

} // namespace pw
