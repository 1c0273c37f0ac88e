/*
 * Imports a PDF's pages into the book. Choosing a file, either through BrowsePDF or from
 * ShowImportForm, opens it in the handler and renders a low-resolution preview of page 1. The page
 * slider and page edit then render further pages on demand. The author picks a page range, quality
 * and format, and BtnOKClick checks the range before configuring and starting the worker thread.
 * The worker's progress messages reach HandleMessage, which StepProgress turns into a single bar
 * across every step. The bookmarks are committed to the book only when the window closes with the
 * finished result.
 */
#include "app/dialogs/frmImport.h"

#include "core/FileUtils.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "import/ImportMessages.h"
#include "import/PDFHandlerThread.h"
#include "import/uPDFHandler.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pw {

namespace {

// The resolution of the preview renders only; the import's own quality comes from the quality
// controls.
constexpr double PreviewDpi = 36;

QLabel* NewLabel(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

} // namespace

TImportForm::TImportForm(TMessagePort* mainWindow, const QString& suffix, int pagesBefore, QWidget* parent)
    : TProgressWindow(tr("Import PDF"), tr("Processing..."), parent), FSuffix(suffix), FPagesBefore(pagesBefore)
{
    setObjectName(QStringLiteral("TImportForm"));
    resize(797, 540);
    FThread = std::make_unique<TPDFHandlerThread>(mainWindow, suffix, Port());
    // The handler is told how many book pages come before the import.
    FThread->Handler().SetFirstBookPage(pagesBefore);
    FThread->Handler().SetPrompts(
        [this](QString& text) {
            // A set FPasswordPrompt replaces the input dialog. Either way the text is passed in
            // and out by reference, and false means the author gave up.
            if (FPasswordPrompt)
                return FPasswordPrompt(text);
            bool ok = false;
            text = QInputDialog::getText(this, QStringLiteral("PDF Security"), QStringLiteral("Password:"),
                                         QLineEdit::Password, text, &ok);
            return ok;
        },
        [this](const QString& text) { Notice(text); });
    // The worker's notices go through Notice, so the FNotice hook sees them too.
    WatchWorker(FThread.get());

    QWidget* area = ContentArea();
    // Source file.
    auto* source = new QGroupBox(QStringLiteral("Source File"), area);
    EdtFileName = new QLineEdit(source);
    EdtFileName->setObjectName(QStringLiteral("EdtFileName"));
    // The file name is set only by browsing or by ShowImportForm, never typed.
    EdtFileName->setReadOnly(true);
    BtnBrowse = new QToolButton(source);
    BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
    BtnBrowse->setText(QStringLiteral("..."));
    BtnOpen = new QPushButton(QStringLiteral("Open"), source);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    auto* sourceLayout = new QHBoxLayout(source);
    sourceLayout->addWidget(EdtFileName, 1);
    sourceLayout->addWidget(BtnBrowse);
    sourceLayout->addWidget(BtnOpen);

    // Pages.
    GbPageRanges = new QGroupBox(QStringLiteral("Page Ranges"), area);
    rbAllPages = new QRadioButton(QStringLiteral("All"), GbPageRanges);
    rbAllPages->setObjectName(QStringLiteral("rbAllPages"));
    rbAllPages->setChecked(true);
    rbCustom = new QRadioButton(QStringLiteral("Custom"), GbPageRanges);
    rbCustom->setObjectName(QStringLiteral("rbCustom"));
    EdtPageRange = new QLineEdit(GbPageRanges);
    EdtPageRange->setObjectName(QStringLiteral("EdtPageRange"));
    // Digits, "," and "-" only; any other key is dropped with a beep.
    EdtPageRange->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,\\-]*")), EdtPageRange));
    connect(EdtPageRange, &QLineEdit::inputRejected, this, [] { QApplication::beep(); });
    // A range typed or pasted while "All" is checked is what the author means.
    connect(EdtPageRange, &QLineEdit::textEdited, rbCustom, [this] { rbCustom->setChecked(true); });
    auto* rangeLayout = new QGridLayout(GbPageRanges);
    rangeLayout->addWidget(rbAllPages, 0, 0);
    rangeLayout->addWidget(rbCustom, 1, 0);
    rangeLayout->addWidget(EdtPageRange, 1, 1);
    rangeLayout->addWidget(NewLabel(QStringLiteral("Example:1,3,6-10"), GbPageRanges), 2, 1);

    // Quality.
    GbQuality = new QGroupBox(QStringLiteral("Page Quality"), area);
    CbxQuality = new QComboBox(GbQuality);
    CbxQuality->setObjectName(QStringLiteral("CbxQuality"));
    CbxQuality->addItems({QStringLiteral("Maximum "), QStringLiteral("High Quality "),
                          QStringLiteral("Medium Quality "), QStringLiteral("Low Quality ")});
    // Index 1 stands for 85 in QualityChange's presets, which matches the slider's and the spin
    // box's starting value. The handlers are connected only after all three values are set.
    CbxQuality->setCurrentIndex(1);
    TbQuality = new QSlider(Qt::Horizontal, GbQuality);
    TbQuality->setObjectName(QStringLiteral("TbQuality"));
    TbQuality->setRange(1, 100);
    TbQuality->setValue(85);
    EdtQuality = new QSpinBox(GbQuality);
    EdtQuality->setObjectName(QStringLiteral("EdtQuality"));
    EdtQuality->setRange(1, 100);
    EdtQuality->setValue(85);
    auto* qualityLayout = new QGridLayout(GbQuality);
    qualityLayout->addWidget(CbxQuality, 0, 0, 1, 3);
    qualityLayout->addWidget(NewLabel(QStringLiteral("Quality"), GbQuality), 1, 0);
    qualityLayout->addWidget(EdtQuality, 1, 2);
    qualityLayout->addWidget(NewLabel(QStringLiteral("Small File"), GbQuality), 2, 0);
    qualityLayout->addWidget(TbQuality, 2, 1);
    qualityLayout->addWidget(NewLabel(QStringLiteral("Large File"), GbQuality), 2, 2);
    connect(CbxQuality, &QComboBox::currentIndexChanged, this, [this] { QualityChange(TQualitySource::Preset); });
    connect(EdtQuality, &QSpinBox::valueChanged, this, [this] { QualityChange(TQualitySource::Edit); });
    connect(TbQuality, &QSlider::valueChanged, this, [this] { QualityChange(TQualitySource::TrackBar); });

    // Conversion.
    GbConversion = new QGroupBox(QStringLiteral("Conversion"), area);
    CbxFormat = new QComboBox(GbConversion);
    CbxFormat->setObjectName(QStringLiteral("CbxFormat"));
    CbxFormat->addItems({QStringLiteral("SWF"), QStringLiteral("JPEG")});
    CbxRasterize = new QComboBox(GbConversion);
    CbxRasterize->setObjectName(QStringLiteral("CbxRasterize"));
    CbxRasterize->addItems(
        {QStringLiteral("None"), QStringLiteral("Vector Shapes"), QStringLiteral("Vector Shapes & Text")});
    auto* conversionLayout = new QGridLayout(GbConversion);
    conversionLayout->addWidget(NewLabel(QStringLiteral("Format"), GbConversion), 0, 0);
    conversionLayout->addWidget(CbxFormat, 0, 1);
    conversionLayout->addWidget(NewLabel(QStringLiteral("Rasterize"), GbConversion), 1, 0);
    conversionLayout->addWidget(CbxRasterize, 1, 1);
    // Rasterizing applies to the first format only, so the choice is enabled just for index 0.
    // Because this is connected before the index is set to 1 below, the window opens with
    // rasterizing disabled.
    connect(CbxFormat, &QComboBox::currentIndexChanged, this,
            [this](int index) { CbxRasterize->setEnabled(index == 0); });
    // No reader here shows SWF pages: a book made with the defaults must
    // show its pages, so the window opens with JPEG chosen.
    CbxFormat->setCurrentIndex(1);

    // Preview.
    ScrollBox = new QScrollArea(area);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setAlignment(Qt::AlignCenter);
    // The page is always fitted into the box, which follows the window and
    // shrinks when the progress appears: it is fitted again at each change.
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->viewport()->installEventFilter(this);
    ImgPDF = new QLabel;
    ImgPDF->setObjectName(QStringLiteral("ImgPDF"));
    // The label stretches its picture to whatever size FitPreview gives it.
    ImgPDF->setScaledContents(true);
    ScrollBox->setWidget(ImgPDF);
    tbPage = new QSlider(Qt::Horizontal, area);
    tbPage->setObjectName(QStringLiteral("tbPage"));
    // The slider stays at a 1 to 1 range and disabled until ShowPageCount knows the page count.
    tbPage->setRange(1, 1);
    tbPage->setEnabled(false);
    EdtPageId = new QLineEdit(QStringLiteral("1"), area);
    EdtPageId->setObjectName(QStringLiteral("EdtPageId"));
    EdtPageId->setMaximumWidth(60);
    lbPageCount = new QLabel(QStringLiteral("0"), area);
    lbPageCount->setObjectName(QStringLiteral("lbPageCount"));
    connect(tbPage, &QSlider::valueChanged, this, [this](int page) { EdtPageId->setText(QString::number(page)); });
    // Text that does not parse is ignored. A number within the page count moves the slider with
    // its signal blocked, so the slider does not write the text back. ShowPage ignores any number
    // outside the page count.
    connect(EdtPageId, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const int page = text.trimmed().toInt(&ok);
        if (!ok)
            return;
        if (page >= 1 && page <= Handler().PageCount()) {
            const QSignalBlocker quiet(tbPage);
            tbPage->setValue(page);
        }
        ShowPage(page);
    });
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(tbPage, 1);
    pageRow->addWidget(NewLabel(QStringLiteral("Page:"), area));
    pageRow->addWidget(EdtPageId);
    pageRow->addWidget(NewLabel(QStringLiteral("/"), area));
    pageRow->addWidget(lbPageCount);

    auto* options = new QVBoxLayout;
    options->addWidget(source);
    options->addWidget(GbPageRanges);
    options->addWidget(GbQuality);
    options->addWidget(GbConversion);
    options->addStretch(1);
    auto* preview = new QVBoxLayout;
    preview->addWidget(ScrollBox, 1);
    preview->addLayout(pageRow);
    auto* top = new QHBoxLayout;
    top->addLayout(options, 2);
    top->addLayout(preview, 3);

    // The content area's layout is cast to a vertical box and its last item is taken to be the
    // button row. The options and the preview go above the message and the progress bar, and OK
    // goes second in the button row.
    auto* layout = static_cast<QVBoxLayout*>(area->layout());
    layout->insertLayout(0, top, 1);
    Message()->setObjectName(QStringLiteral("lbProcess"));
    // The message and the progress bar stay hidden until an import starts.
    Message()->hide();
    PbProgress()->setObjectName(QStringLiteral("pbImport"));
    PbProgress()->hide();
    BtnOK = new QPushButton(QStringLiteral("OK"), area);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    SkinCommandButton(BtnOK);
    if (auto* buttons = qobject_cast<QHBoxLayout*>(layout->itemAt(layout->count() - 1)->layout()))
        buttons->insertWidget(1, BtnOK);
    connect(BtnOK, &QPushButton::clicked, this, &TImportForm::BtnOKClick);
    // The PDF itself, in the desktop's viewer.
    connect(BtnOpen, &QPushButton::clicked, this, [this] {
        if (QFileInfo(EdtFileName->text()).isFile())
            OpenFolder(QFileInfo(EdtFileName->text()).absoluteFilePath(), OpenFailureBox(this));
    });
    // A browse that is cancelled or that fails to open the file cancels the whole window.
    connect(BtnBrowse, &QToolButton::clicked, this, [this] {
        if (!BrowsePDF())
            Cancel();
    });
}

TImportForm::~TImportForm()
{
    // Worker messages stop being handled before the worker is destroyed, so none of them reaches a
    // form that is being torn down.
    IgnoreMessages();
    FThread.reset();
}

TPDFHandler& TImportForm::Handler() const
{
    return FThread->Handler();
}

void TImportForm::Notice(const QString& text)
{
    // A set FNotice hook receives the text instead of a message box.
    if (FNotice)
        FNotice(text);
    else
        QMessageBox::information(this, QStringLiteral("Information"), text);
}

bool TImportForm::BrowsePDF()
{
    // The dialog starts in the folder last stored in the configuration.
    const QString folder = Config().PDFPath;
    const QString file = FFileChooser ? FFileChooser(folder)
                                      : QFileDialog::getOpenFileName(this, QString(), folder,
                                                                     QStringLiteral("Portable Document Format(*.pdf)"));
    if (file.isEmpty())
        return false;
    try {
        // The chosen folder is remembered for next time. A failed write is only logged and never
        // stops the import.
        SetConfigValue(QStringLiteral("PDFPath"), QFileInfo(file).absolutePath());
    } catch (const std::exception& error) {
        LogError(QStringLiteral("data.cfg could not be written: ") + QString::fromUtf8(error.what()));
    }
    EdtFileName->setText(file);
    const bool opened = OpenPDF();
    // The page count is refreshed even when opening failed, so the controls show what the handler
    // now holds.
    ShowPageCount();
    return opened;
}

bool TImportForm::OpenPDF()
{
    if (!Handler().Open(EdtFileName->text()))
        return false;
    // Pages of a damaged file that do not read are told once, before the
    // author chooses what to import.
    if (!Handler().UnreadPagesNotice().isEmpty())
        Notice(Handler().UnreadPagesNotice());
    // The old preview file name is cleared first, so a preview from an earlier PDF is not kept
    // under the new one.
    FPreviewFile.clear();
    const QString folder = GetPagesFolder(true);
    QDir().mkpath(folder);
    Handler().RenderPreviewPage(folder, 1, PreviewDpi);
    const QString file = Handler().PageFileName(folder, 1, QStringLiteral(".jpg"));
    if (!QFileInfo::exists(file)) {
        LogInfo(QStringLiteral("ShowFirstImage.FileName do not exist:") + file);
        Notice(QStringLiteral("File \"%1\" do not exist.").arg(QDir::toNativeSeparators(file)));
    } else {
        LoadPreview(file);
    }
    // A missing preview is reported but still counts as an open file; only a failed Open returns
    // false.
    return true;
}

void TImportForm::ShowPageCount()
{
    const int count = Handler().PageCount();
    lbPageCount->setText(QString::number(count));
    // The maximum never goes below the slider's minimum of 1. The slider can be used only when
    // there is more than one page and no import has started.
    tbPage->setMaximum(std::max(count, 1));
    tbPage->setEnabled(count > 1 && !FStarted);
}

void TImportForm::ShowPage(int page)
{
    if (page < 1 || page > Handler().PageCount() || FStarted)
        return;
    const QString folder = GetPagesFolder(true);
    const QString file = Handler().PageFileName(folder, page, QStringLiteral(".jpg"));
    // Each page is rendered once, and later visits reuse its existing file.
    if (!QFileInfo::exists(file))
        Handler().RenderPreviewPage(folder, page, PreviewDpi);
    if (QFileInfo::exists(file))
        LoadPreview(file);
}

void TImportForm::LoadPreview(const QString& file)
{
    QPixmap picture(file);
    // A picture that does not load leaves the previous preview in place.
    if (picture.isNull())
        return;
    FPreviewFile = file;
    ImgPDF->setPixmap(picture);
    FitPreview();
}

void TImportForm::FitPreview()
{
    const QPixmap picture = ImgPDF->pixmap();
    if (picture.isNull())
        return;
    const QSize box = ScrollBox->viewport()->size();
    const QRect fitted = FitIntoBox(picture.width(), picture.height(), box.width(), box.height());
    // The label is given at least 1 by 1, so it never collapses to nothing.
    ImgPDF->resize(fitted.size().expandedTo(QSize(1, 1)));
}

bool TImportForm::eventFilter(QObject* watched, QEvent* event)
{
    // The box follows the window's size, and any resize of its viewport fits the page again.
    if (watched == ScrollBox->viewport() && event->type() == QEvent::Resize)
        FitPreview();
    return TProgressWindow::eventFilter(watched, event);
}

void TImportForm::QualityChange(TQualitySource source)
{
    // Setting one control fires its own signal, which would come back into this method; the flag
    // stops that recursion.
    if (FQualityBusy)
        return;
    FQualityBusy = true;
    switch (source) {
    case TQualitySource::Preset: {
        // The presets are indexed by the quality list: 100, 85, 50 and 30.
        static const int presets[] = {100, 85, 50, 30};
        const int index = CbxQuality->currentIndex();
        if (index >= 0 && index < 4)
            TbQuality->setValue(presets[index]);
        EdtQuality->setValue(TbQuality->value());
        break;
    }
    case TQualitySource::Edit:
    case TQualitySource::TrackBar: {
        if (source == TQualitySource::Edit)
            TbQuality->setValue(EdtQuality->value());
        else
            EdtQuality->setValue(TbQuality->value());
        const int value = TbQuality->value();
        // The preset follows the value by thresholds. For example, 90 selects index 1, 40 selects
        // index 3 and 100 selects index 0. The preset's own signal is stopped by the busy flag, so
        // a typed 90 is not pulled back to 85.
        CbxQuality->setCurrentIndex(value >= 100 ? 0 : value >= 85 ? 1 : value >= 50 ? 2 : 3);
        break;
    }
    }
    // FQuality holds the value that BtnOKClick gives the worker.
    FQuality = TbQuality->value();
    FQualityBusy = false;
}

void TImportForm::BtnOKClick()
{
    // A second click cannot start a second import.
    if (FStarted)
        return;
    // An empty range stands for every page.
    const QString range = rbAllPages->isChecked() ? QString() : EdtPageRange->text();
    // Refused here, before anything starts, rather than by a worker that
    // stops at its first step with the window left waiting.
    try {
        // A range that names no page of this PDF would close the window as
        // if it had imported something.
        if (Handler().SelectedPages(range).isEmpty()) {
            const int count = Handler().PageCount();
            Notice(QStringLiteral("The page range \"%1\" selects no page of this PDF, which has %2 %3. "
                                  "Example:1,3,6-10")
                       .arg(range)
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
            return;
        }
    } catch (const EConvertError&) {
        Notice(QStringLiteral("The page range \"%1\" is not valid. Example:1,3,6-10").arg(range));
        return;
    }
    const QString converter = ProgramFolder() + QStringLiteral("morswf.dll");
    const bool jpeg = CbxFormat->currentIndex() == 1;
    if (!jpeg && !QFileInfo(converter).isFile())
        Notice(QStringLiteral("Please set the pdf2swf file first."));

    FStarted = true;
    // Once started, every option, the browse button, OK and the preview controls stay disabled.
    for (QWidget* control : std::initializer_list<QWidget*>{EdtFileName, BtnBrowse, BtnOpen, GbPageRanges, GbQuality,
                                                            BtnOK, tbPage, EdtPageId, GbConversion})
        control->setEnabled(false);
    LogInfo(QStringLiteral("Import PDF document:") + EdtFileName->text());

    TPDFHandlerThread& thread = *FThread;
    thread.SetConverterPath(converter);
    thread.SetPageRange(range);
    thread.SetQuality(FQuality);
    thread.SetJpegFormat(jpeg);
    thread.SetRasterize(CbxRasterize->currentIndex());
    const QString pages = GetPagesFolder(true);
    const QString downloads = GetDownloadsFolder(true);
    QDir().mkpath(pages);
    QDir().mkpath(downloads);
    thread.SetPagesFolder(pages);
    // Page files and page images share one folder.
    thread.SetImagesFolder(pages);
    thread.SetPDFFolder(downloads);
    thread.SetTocFile(GetTocFile(true));
    thread.SetMode(0);
    // The step list sets the order of the bar's segments: three for JPEG and four when the SWF
    // step is included.
    FSteps = jpeg ? std::vector<TImportStep>{TImportStep::Texts, TImportStep::Downloads, TImportStep::Images}
                  : std::vector<TImportStep>{TImportStep::Texts, TImportStep::SWF, TImportStep::Downloads,
                                             TImportStep::Images};
    // The worker is fully configured before it starts, and the first step's text is shown right
    // away.
    thread.start();
    Message()->setText(StepText(TImportStep::Texts));
    Message()->show();
    PbProgress()->show();
}

void TImportForm::Cancel()
{
    // A running worker is only asked to stop. The result is finished only when the import finished
    // and was not being cancelled.
    if (FThread->isRunning()) {
        FThread->RequestStop();
        ShowCancelling();
    }
    CloseAfterWorker(FFinished && !Cancelling() ? mrPDFImportFinished : mrPDFImportCancelled);
}

QString TImportForm::StepText(TImportStep step)
{
    switch (step) {
    case TImportStep::Downloads:
        return QStringLiteral("Processing download file...");
    case TImportStep::Images:
        return QStringLiteral("Processing image...");
    default:
        // The text step and the SWF step share this text.
        return QStringLiteral("Processing pdf...");
    }
}

void TImportForm::StepProgress(TImportStep step, qint64 done, qint64 count)
{
    // A step that is not in this import's list, such as SWF in a JPEG import, moves nothing.
    const auto at = std::find(FSteps.begin(), FSteps.end(), step);
    if (at == FSteps.end())
        return;
    const auto index = static_cast<qint64>(at - FSteps.begin());
    const auto steps = static_cast<qint64>(FSteps.size());
    // One bar over every step, so that it fills once; it never goes back.
    const qint64 part = count > 0 ? std::clamp<qint64>(done * 100 / count, 0, 100) : 100;
    const int percent = static_cast<int>((index * 100 + part) / steps);
    // The bar takes the larger of its current and new values, so it never goes back.
    PbProgress()->setValue(std::max(PbProgress()->value(), percent));
    // The text names the step that runs: the next one once this is done.
    if (!Cancelling())
        Message()->setText(StepText(part == 100 && at + 1 != FSteps.end() ? *(at + 1) : step));
}

void TImportForm::HandleMessage(TMessage& message)
{
    const auto pages = [&](TImportStep step) {
        // WParam holds the zero-based index of the page just done and LParam holds the total, so
        // page 0 of 10 counts as 1 of 10.
        StepProgress(step, static_cast<qint64>(message.WParam) + 1, static_cast<qint64>(message.LParam));
    };
    switch (message.Msg) {
    case WM_PDF_TEXT_PROGRESS:
        pages(TImportStep::Texts);
        break;
    case WM_PDF_SWF_PROGRESS:
        pages(TImportStep::SWF);
        break;
    case WM_PDF_SPLIT_PROGRESS:
        pages(TImportStep::Downloads);
        break;
    case WM_PDF_PAGE_IMAGE:
        pages(TImportStep::Images);
        break;
    case WM_PDF_SWF_DONE:
        // A done message reports its step as 1 of 1, which fills that step's segment.
        StepProgress(TImportStep::SWF, 1, 1);
        break;
    case WM_PDF_SPLIT_DONE:
        StepProgress(TImportStep::Downloads, 1, 1);
        break;
    case WM_PDF_IMAGES_DONE:
        // The pages that did not join, said once rather than page by page.
        if (!Handler().UnjoinedPagesNotice().isEmpty())
            Notice(Handler().UnjoinedPagesNotice());
        // Only this message marks the import as finished; the window then closes as finished
        // unless a cancel was requested.
        FFinished = true;
        CloseAfterWorker(Cancelling() ? mrPDFImportCancelled : mrPDFImportFinished);
        break;
    default:
        break;
    }
}

void TImportForm::done(int result)
{
    // The window closes only once its worker has ended: the bookmarks of an
    // import that finished join the book's contents, those of any other go.
    if (result == mrPDFImportFinished)
        FThread->CommitOutline();
    TProgressWindow::done(result);
}

void TImportForm::WorkerEnded()
{
    // An import that ended without finishing leaves the window open to say so.
    if (!FFinished && !Cancelling())
        Message()->setText(QStringLiteral("The import stopped before its end; see the log for why."));
}

// Opens pdfPath directly when the file exists, or else asks for one. A failed open or an abandoned
// browse returns the cancelled result without showing the window.
int ShowImportForm(QStringList& pages, QString& pdfPath, const QString& suffix, TMessagePort* mainWindow,
                   int pagesBefore, QWidget* parent)
{
    TImportForm form(mainWindow, suffix, pagesBefore, parent);
    if (QFileInfo::exists(pdfPath)) {
        form.EdtFileName->setText(pdfPath);
        if (!form.OpenPDF())
            return mrPDFImportCancelled;
        form.ShowPageCount();
    } else if (!form.BrowsePDF()) {
        return mrPDFImportCancelled;
    }
    const int result = form.exec();
    // The processed pages and the file path are written back whatever result exec returned.
    pages = form.Handler().ProcessedPages();
    pdfPath = form.EdtFileName->text();
    return result;
}

} // namespace pw
