#pragma once

// The modal window in which the author picks a PDF, looks at its pages,
// chooses the pages, quality and format, and starts the import.

#include "app/dialogs/ProgressWindow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QToolButton;

namespace pw {

class TPDFHandler;
class TPDFHandlerThread;

// Modal results: 1 when the import finished, 2 when it was cancelled or no
// PDF could be opened.
inline constexpr int mrPDFImportFinished = 1;
inline constexpr int mrPDFImportCancelled = 2;

class TImportForm : public TProgressWindow {
    Q_OBJECT
public:
    // Picks a PDF in folder; empty when cancelled.
    using TFileChooser = std::function<QString(const QString& folder)>;
    using TPasswordPrompt = std::function<bool(QString& text)>;
    using TNotice = std::function<void(const QString& text)>;

    // mainWindow receives a WM_PDF_PAGE_IMAGE for each page; pagesBefore is
    // the book's page count, after which the imported pages stand.
    TImportForm(TMessagePort* mainWindow, const QString& suffix, int pagesBefore = 0, QWidget* parent = nullptr);
    // Waits for the import to end.
    ~TImportForm() override;

    TPDFHandlerThread& Thread() const { return *FThread; }
    TPDFHandler& Handler() const;

    // Replace the dialogs (tests answer without a screen).
    void SetFileChooser(TFileChooser chooser) { FFileChooser = std::move(chooser); }
    void SetPasswordPrompt(TPasswordPrompt prompt) { FPasswordPrompt = std::move(prompt); }
    void SetNotice(TNotice notice) { FNotice = std::move(notice); }

    bool OpenPDF();
    void ShowPageCount();
    bool BrowsePDF();
    // Starts the import; a page range that does not read is refused first.
    void BtnOKClick();
    // Before OK the window closes at once; afterwards it says that it waits
    // and closes with 2 once the worker has finished its pages under way.
    void Cancel() override;
    // The result 1 joins the import's bookmarks to the book's contents.
    void done(int result) override;
    // Shows page page of the PDF in the preview.
    void ShowPage(int page);

    QLineEdit* EdtFileName = nullptr;
    QToolButton* BtnBrowse = nullptr;
    QPushButton* BtnOpen = nullptr;
    QGroupBox* GbPageRanges = nullptr;
    QRadioButton* rbAllPages = nullptr;
    QRadioButton* rbCustom = nullptr;
    QLineEdit* EdtPageRange = nullptr;
    QGroupBox* GbQuality = nullptr;
    QComboBox* CbxQuality = nullptr;
    QSlider* TbQuality = nullptr;
    QSpinBox* EdtQuality = nullptr;
    QGroupBox* GbConversion = nullptr;
    QComboBox* CbxFormat = nullptr;
    QComboBox* CbxRasterize = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* ImgPDF = nullptr;
    QSlider* tbPage = nullptr;
    QLineEdit* EdtPageId = nullptr;
    QLabel* lbPageCount = nullptr;
    QPushButton* BtnOK = nullptr;

    int Quality() const { return FQuality; }

protected:
    void StartWork() override {}
    void HandleMessage(TMessage& message) override;
    void WorkerEnded() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TQualitySource { Preset, Edit, TrackBar };
    // The steps of an import, in the order the worker runs them.
    enum class TImportStep { Texts, SWF, Downloads, Images };
    static QString StepText(TImportStep step);
    // done of count pages of step are finished.
    void StepProgress(TImportStep step, qint64 done, qint64 count);
    void QualityChange(TQualitySource source);
    void LoadPreview(const QString& file);
    void FitPreview();
    void Notice(const QString& text);

    std::unique_ptr<TPDFHandlerThread> FThread;
    QString FSuffix;
    int FPagesBefore = 0;
    int FQuality = 85;
    bool FQualityBusy = false;
    bool FStarted = false;
    bool FFinished = false;
    QString FPreviewFile;
    std::vector<TImportStep> FSteps;
    TFileChooser FFileChooser;
    TPasswordPrompt FPasswordPrompt;
    TNotice FNotice;
};

// Runs the window for the PDF at pdfPath (or one the author picks when it
// does not exist); pages receives the page numbers the SWF step handled and
// pdfPath the PDF's path. Gives the modal result.
int ShowImportForm(QStringList& pages, QString& pdfPath, const QString& suffix, TMessagePort* mainWindow,
                   int pagesBefore = 0, QWidget* parent = nullptr);

} // namespace pw
