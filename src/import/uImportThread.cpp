#include "import/uImportThread.h"

#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "import/ImportMessages.h"
#include "media/GDIUtils.h"
#include "media/VideoUtils.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "model/TocFile.h"
#include "platform/Paths.h"
#include "storage/uSWFStreamReader.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <exception>

namespace pw {

namespace {

constexpr int DefaultPageWidth = 464;
constexpr int DefaultPageHeight = 600;
// The hidden movie window painted frames of this size.
constexpr int SWFThumbWidth = 353;
constexpr int SWFThumbHeight = 297;

QString ExtensionOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

QString WithExtension(const QString& fileName, const QString& extension)
{
    const QFileInfo info(fileName);
    return info.path() + QStringLiteral("/") + info.completeBaseName() + extension;
}

bool IsPictureByContent(const QString& fileName)
{
    try {
        return IsImageFile(fileName, false);
    } catch (const std::exception&) {
        return false;
    }
}

bool IsVideoExtension(const QString& extension)
{
    static const QStringList videos{".flv", ".mp4", ".f4v", ".mov"};
    return videos.contains(extension.toLower());
}

TMChapter* FirstChapter(TMBook& book)
{
    if (book.Chapters->Count() == 0)
        book.Chapters->Add();
    return book.Chapters->GetItem(0);
}

} // namespace

QSize FirstPageSize(const TMBook& book)
{
    if (book.Chapters->Count() == 0 || book.Chapters->GetItem(0)->Pages->Count() == 0)
        return {DefaultPageWidth, DefaultPageHeight};
    QString path = book.Chapters->GetItem(0)->Pages->GetItem(0)->print;
    path.replace('\\', '/');
    if (!HasDrive(path))
        path = GetWorkFolder(true) + path;
    const QString extension = ExtensionOf(path).toLower();
    int w = 0;
    int h = 0;
    if (extension == QStringLiteral(".swf"))
        GetSWFSize(path, w, h);
    else if (QFileInfo::exists(path) && IsPictureByContent(path))
        GetImageSize(path, w, h);
    else if (IsVideoFile(path))
        GetVideoSize(path, w, h);
    // An unreadable first file keeps the default size.
    if (w > 0 && h > 0)
        return {w, h};
    return {DefaultPageWidth, DefaultPageHeight};
}

TImportThread::TImportThread(TMessagePort* progressWindow, TMBook& book, TPWProject& project, const QStringList& files,
                             TMessagePort* mainWindow, QObject* parent)
    : QThread(parent), FProgressWindow(progressWindow), FMainWindow(mainWindow), FBook(book), FProject(project),
      FFiles(files)
{
    FCommitPort = std::make_unique<TMessagePort>([this](TMessage& message) {
        if (message.Msg == WM_IMPORT_COMMIT_PAGE)
            CommitPage(*reinterpret_cast<TImportedPage*>(message.WParam));
    });
    FPageCount = book.Chapters->Count() > 0 ? book.Chapters->GetItem(0)->Pages->Count() : 0;
}

TImportThread::~TImportThread()
{
    RequestStop();
    WaitForThread(this);
}

void TImportThread::run()
{
    Execute();
}

void TImportThread::Execute()
{
    try {
        ProcessFiles();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("[Import] ") + QString::fromUtf8(e.what()));
    }
    SendMessage(FProgressWindow, WM_IMPORT_DONE, 0, 0);
}

void TImportThread::ProcessFiles()
{
    const int count = static_cast<int>(FFiles.size());
    for (int i = 0; i < count; ++i) {
        if (FStop)
            break;
        try {
            AddPage(FFiles[i], FPageCount);
        } catch (const std::exception& e) {
            LogError(QStringLiteral("[AddPage] Skipped ") + FFiles[i] + QStringLiteral(": ") +
                     QString::fromUtf8(e.what()));
        }
        if (FStop)
            break;
        SendMessage(FProgressWindow, WM_IMPORT_PROGRESS, static_cast<std::uintptr_t>(i), count);
    }
}

bool TImportThread::AddPage(const QString& source, int pagesBefore)
{
    Q_UNUSED(pagesBefore); // the main thread numbers the page when it appends it
    LogInfo(QStringLiteral("Import Other File:") + source);

    const QFileInfo info(source);
    QString copy =
        GetPagesFolder(true) + info.completeBaseName() + QStringLiteral("_") + NewGUIDString() + ExtensionOf(source);
    QDir().mkpath(GetPagesFolder(true));

    if (IsPictureByContent(source)) {
        if (ExtensionOf(copy).toLower() == QStringLiteral(".bmp"))
            copy = WithExtension(copy, QStringLiteral(".jpg"));
        if (!FitImageTo1400(source, copy)) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read picture, skipped:") + source);
            return false;
        }
    } else {
        QFile::remove(copy);
        if (!QFile::copy(source, copy))
            LogError(QStringLiteral("[AddPage] Failed to copy file:") + source);
    }

    TImportedPage page;
    page.Copy = copy;
    page.Caption = info.completeBaseName();
    const QString extension = ExtensionOf(copy).toLower();
    if (extension == QStringLiteral(".swf")) {
        auto element = std::make_unique<TMImg>();
        if (!GetSWFSize(source, page.Width, page.Height).Ok) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read movie, skipped:") + source);
            return false;
        }
        page.PrintFile = copy;
        page.Thumbnail = WithExtension(copy, QStringLiteral(".jpg"));
        MakeSWFThumbnail(source, page.Thumbnail, 10);
        page.Element = std::move(element);
    } else if (IsVideoExtension(extension)) {
        auto element = std::make_unique<TMVid>();
        GetVideoSize(source, page.Width, page.Height);
        page.Thumbnail = WithExtension(copy, QStringLiteral(".jpg"));
        if (IsFlashVideo(source) && VideoThumbnail(source, page.Thumbnail, 5) == 0) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read video, skipped:") + source);
            return false;
        }
        page.PrintFile = page.Thumbnail;
        element->preview = page.Thumbnail;
        page.Element = std::move(element);
    } else {
        if (!GetImageSize(copy, page.Width, page.Height)) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read file, skipped:") + source);
            return false;
        }
        page.Element = std::make_unique<TMImg>();
        page.PrintFile = copy;
        page.Thumbnail = copy;
    }

    SendMessage(FCommitPort.get(), WM_IMPORT_COMMIT_PAGE, reinterpret_cast<std::uintptr_t>(&page), 0);
    return true;
}

void TImportThread::CommitPage(TImportedPage& imported)
{
    try {
        TMPages& pages = *FirstChapter(FBook)->Pages;
        const int pagesBefore = pages.Count();
        TMPage* page = pages.Add();
        TBasicVisualPageFileElement& source = *imported.Element;
        page->print = imported.PrintFile;

        if (pagesBefore == 0) {
            SetPageSizeFromFirstPage();
            RegenerateDesignerMovies();
        }

        const QRect box = FitIntoBox(imported.Width, imported.Height, FProject.pagewidth, FProject.pageheight);
        source.left = box.left();
        source.top = box.top();
        source.width = box.width();
        source.height = box.height();
        source.orgwd = source.width;
        source.orght = source.height;
        source.SetSrc(imported.Copy);
        source.thumb = imported.Thumbnail;
        // The list's items know their owner, so the element joins as a copy
        // made for it.
        std::unique_ptr<TMBasicObject> element = source.CloneObject(page->elem.get());
        page->elem->Insert(0, std::move(element));

        SendMessage(FMainWindow, WM_IMPORT_PAGE_ADDED, 0, 0, QStringList{imported.Thumbnail, imported.Caption});
        AddTocItem(imported.Caption, pagesBefore + 1);
        FPageCount = pages.Count();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("[AddPage] ") + QString::fromUtf8(e.what()));
    }
}

bool TImportThread::FitImageTo1400(const QString& source, const QString& destination)
{
    int width = 0;
    int height = 0;
    if (!GetImageSize(source, width, height) || width <= 0 || height <= 0)
        return false;
    // Re-encoding would lose a GIF's animation and a JPEG's own quality.
    const bool fits = width <= 1400 && height <= 1400;
    if (fits && ExtensionOf(source).toLower() == ExtensionOf(destination).toLower()) {
        QFile::remove(destination);
        return QFile::copy(source, destination);
    }
    if (!fits) {
        const QSize size = FitSize(width, height, 1400, 1400);
        width = size.width();
        height = size.height();
    }
    return ResizeImageFile(source, destination, width, height, 0);
}

bool TImportThread::MakeSWFThumbnail(const QString& swfFile, const QString& thumbnailFile, int frameLimit)
{
    Q_UNUSED(frameLimit); // no frame can be painted without a player
    int width = 0;
    int height = 0;
    GetSWFSize(swfFile, width, height);
    LogError(QStringLiteral("Failed to register s2i module."));
    LogInfo(QStringLiteral("No SWF player on this system: a placeholder thumbnail is written for ") + swfFile);
    QSize size(SWFThumbWidth, SWFThumbHeight);
    if (width > 0 && height > 0)
        size = FitSize(width, height, SWFThumbWidth, SWFThumbHeight).expandedTo(QSize(1, 1));
    QImage placeholder(size, QImage::Format_RGB32);
    placeholder.fill(QColor(0xCC, 0xCC, 0xCC));
    return SaveBitmapByExtension(placeholder, thumbnailFile);
}

void TImportThread::SetPageSizeFromFirstPage()
{
    const QSize size = FirstPageSize(FBook);
    FProject.pagewidth = size.width();
    FProject.pageheight = size.height();
}

void TImportThread::RegenerateDesignerMovies()
{
    const QString source = GetPageEditorTemplateFile(true);
    const TSWFToolResult single = ResizeSWF(source, GetPageEditorFile(true), FProject.pagewidth, FProject.pageheight);
    if (!single.Ok)
        LogError(QStringLiteral("[Import] ") + single.Message);
    const TSWFToolResult spread =
        ResizeSWF(source, GetPageEditorSingleFile(true), FProject.pagewidth * 2, FProject.pageheight);
    if (!spread.Ok)
        LogError(QStringLiteral("[Import] ") + spread.Message);
}

void TImportThread::AddTocItem(const QString& caption, int pageNumber)
{
    AppendTocItems(GetTocFile(true), {TTocItem{pageNumber, caption, {}}});
}

} // namespace pw
