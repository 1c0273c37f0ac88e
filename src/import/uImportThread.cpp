/*
 * Turns a list of media files into pages appended to the book's first chapter, one file at a time
 * on a worker thread. run calls Execute, which walks the files in ProcessFiles. For each file,
 * AddPage checks it, copies it into the pages folder, fits pictures, reads the media size, picks a
 * thumbnail and fills a TImportedPage on its own stack. It then passes that page's address through
 * a blocking SendMessage to FCommitPort, whose handler calls CommitPage to append the page, set
 * the page size on a first page, place the element and add its contents item. Problems, progress
 * and the end of the run go to the progress window as messages.
 */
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

// Returns the text after the last dot with its dot, or an empty string: "a/b.tar.gz" gives ".gz",
// "a/README" gives "".
QString ExtensionOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

// Swaps only the last extension and keeps the folder: "p/x.y.bmp" with ".jpg" gives "p/x.y.jpg". A
// name without a folder comes back under ".", as "./x.jpg".
QString WithExtension(const QString& fileName, const QString& extension)
{
    const QFileInfo info(fileName);
    return info.path() + QStringLiteral("/") + info.completeBaseName() + extension;
}

// Decides by the file's content, not its extension. An exception while looking counts as "not a
// picture", so the file goes on to the copy path instead of ending the import.
bool IsPictureByContent(const QString& fileName)
{
    try {
        return IsImageFile(fileName, false);
    } catch (const std::exception&) {
        return false;
    }
}

// storedSize is used only for TooLarge, so a 20000 × 300 picture reads "(20000 × 300 pixels)".
// NotAPicture, Complete and any other value give the format message.
QString PictureProblem(TPictureStatus status, const QSize& storedSize)
{
    switch (status) {
    case TPictureStatus::Partial:
        return QStringLiteral("only part of the picture could be read");
    case TPictureStatus::Empty:
        return QStringLiteral("the file is empty");
    case TPictureStatus::TooLarge:
        return QStringLiteral("the picture is too large (%1 \u00D7 %2 pixels)")
            .arg(storedSize.width())
            .arg(storedSize.height());
    case TPictureStatus::Damaged:
        return QStringLiteral("the picture is damaged and cannot be read");
    case TPictureStatus::NotAPicture:
    case TPictureStatus::Complete:
        break;
    }
    return QStringLiteral("the picture's format cannot be read");
}

bool IsVideoExtension(const QString& extension)
{
    static const QStringList videos{".flv", ".mp4", ".f4v", ".mov"};
    return videos.contains(extension.toLower());
}

// Creates a chapter when the book has none, so a first import into an empty book still has a page
// list to append to.
TMChapter* FirstChapter(TMBook& book)
{
    if (book.Chapters->Count() == 0)
        book.Chapters->Add();
    return book.Chapters->GetItem(0);
}

} // namespace

// Reads the print path of the first chapter's first page, turns backslashes into slashes and puts
// a relative path under the work folder. The reader is chosen in order: a ".swf" extension reads
// the stage, then an existing file whose content is a picture, then a video. Width and height stay
// 0 when none applies or the reader fails.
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

// The commit handler accepts only WM_IMPORT_COMMIT_PAGE and reads WParam back as the address that
// AddPage sent. FPageCount starts at the first chapter's page count, or 0 without a chapter.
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

// The stop is seen only between files, so the wait lasts until the file in hand is finished.
TImportThread::~TImportThread()
{
    RequestStop();
    WaitForThread(this);
}

void TImportThread::run()
{
    Execute();
}

// An exception that escapes the loop is logged. WM_IMPORT_DONE is sent in every case, whether
// after the last file or after a stop.
void TImportThread::Execute()
{
    try {
        ProcessFiles();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("[Import] ") + QString::fromUtf8(e.what()));
    }
    SendMessage(FProgressWindow, WM_IMPORT_DONE, 0, 0);
}

// FStop is checked before and after each file, so a file finished after a stop gets no progress
// message. Progress carries the zero-based index and the count: the third of five files sends 2
// and 5. An exception from AddPage is logged and reported as not imported, and the loop goes on.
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
            ReportProblem(FFiles[i], QString::fromUtf8(e.what()));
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
    // A missing path or a folder fails isFile and is skipped before anything is written.
    if (!info.isFile()) {
        LogError(QStringLiteral("[AddPage] File not found, skipped:") + source);
        ReportProblem(source, QStringLiteral("the file was not found"));
        return false;
    }
    if (info.size() == 0) {
        LogError(QStringLiteral("[AddPage] Empty file, skipped:") + source);
        ReportProblem(source, PictureProblem(TPictureStatus::Empty, {}));
        return false;
    }
    // The copy keeps the base name and extension and gets "_" plus a new GUID. So
    // "C:/in/photo.JPG" becomes "<pages folder>photo_<guid>.JPG", and a second import of the same
    // name gets its own file.
    QString copy =
        GetPagesFolder(true) + info.completeBaseName() + QStringLiteral("_") + NewGUIDString() + ExtensionOf(source);
    QDir().mkpath(GetPagesFolder(true));

    // BMP copies are stored as JPEG. FitImageTo1400 may rename copy again, to PNG, and the page
    // then uses that name.
    if (IsPictureByContent(source)) {
        if (ExtensionOf(copy).toLower() == QStringLiteral(".bmp"))
            copy = WithExtension(copy, QStringLiteral(".jpg"));
        const TPictureStatus status = FitImageTo1400(source, copy);
        // Any other status means there is no usable copy, so it is removed. The source's size is
        // read again only to word the TooLarge message.
        if (status != TPictureStatus::Complete && status != TPictureStatus::Partial) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read picture, skipped:") + source);
            int width = 0;
            int height = 0;
            GetImageSize(source, width, height);
            ReportProblem(source, PictureProblem(status, QSize(width, height)));
            return false;
        }
        if (status == TPictureStatus::Partial) {
            LogError(QStringLiteral("[AddPage] Picture read only in part:") + source);
            ReportProblem(source, PictureProblem(status, {}), true);
        }
    } else {
        // QFile::copy does not overwrite an existing file, so the destination is removed first.
        QFile::remove(copy);
        if (!QFile::copy(source, copy)) {
            LogError(QStringLiteral("[AddPage] Failed to copy file:") + source);
            ReportProblem(source, QStringLiteral("the file could not be copied into the book"), true);
        }
    }

    TImportedPage page;
    page.Copy = copy;
    page.Caption = info.completeBaseName();
    // Taken from the copy, not the source, so a picture written as PNG is handled as a picture
    // here.
    const QString extension = ExtensionOf(copy).toLower();
    if (extension == QStringLiteral(".swf")) {
        auto element = std::make_unique<TMImg>();
        // The stage size is read from the source. A movie that does not read is removed and
        // skipped; otherwise its thumbnail is a JPEG beside the copy.
        if (!GetSWFSize(source, page.Width, page.Height).Ok) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read movie, skipped:") + source);
            ReportProblem(source, QStringLiteral("the movie cannot be read"));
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
        // Because of the &&, a thumbnail is drawn here only for a flash video, and only its
        // failure skips the file. Other video kinds still use the thumbnail path as print file and
        // preview.
        if (IsFlashVideo(source) && VideoThumbnail(source, page.Thumbnail, 5) == 0) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read video, skipped:") + source);
            ReportProblem(source, QStringLiteral("the video cannot be read"));
            return false;
        }
        page.PrintFile = page.Thumbnail;
        element->preview = page.Thumbnail;
        page.Element = std::move(element);
    } else {
        // The size is read from the copy, so a picture fitted into 1400 × 1400 counts at its
        // stored size.
        if (!GetImageSize(copy, page.Width, page.Height)) {
            QFile::remove(copy);
            LogError(QStringLiteral("[AddPage] Cannot read file, skipped:") + source);
            ReportProblem(source, QStringLiteral("not a picture, movie or video that can be imported"));
            return false;
        }
        page.Element = std::make_unique<TMImg>();
        page.PrintFile = copy;
        page.Thumbnail = copy;
    }

    // page lives in this stack frame. The address stays valid only because SendMessage returns
    // after CommitPage has used it.
    SendMessage(FCommitPort.get(), WM_IMPORT_COMMIT_PAGE, reinterpret_cast<std::uintptr_t>(&page), 0);
    return true;
}

// Exceptions are only logged, so a page already added stays in the book even if the steps after it
// failed.
void TImportThread::CommitPage(TImportedPage& imported)
{
    try {
        TMPages& pages = *FirstChapter(FBook)->Pages;
        const int pagesBefore = pages.Count();
        TMPage* page = pages.Add();
        TBasicVisualPageFileElement& source = *imported.Element;
        page->print = imported.PrintFile;

        // print was set just above because FirstPageSize reads the first page's print file. For an
        // empty chapter that file is this page's, so the project size, and the designer movies
        // made from it, come from this import.
        if (pagesBefore == 0) {
            SetPageSizeFromFirstPage();
            RegenerateDesignerMovies();
        }

        // The box fits the media into the project page size, which may have just been set. The
        // original-size fields take the fitted size, not the media's own.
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
        // The contents item uses the page's 1-based number in the first chapter: with 4 pages
        // before, the new page is 5.
        AddTocItem(imported.Caption, pagesBefore + 1);
        FPageCount = pages.Count();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("[AddPage] ") + QString::fromUtf8(e.what()));
    }
}

// WParam is 1 when the file was still imported and 0 when it was skipped. Data carries the source
// path and the reason.
void TImportThread::ReportProblem(const QString& source, const QString& reason, bool imported)
{
    SendMessage(FProgressWindow, WM_IMPORT_PROBLEM, imported ? 1 : 0, 0, QStringList{source, reason});
}

// Both sides must be at most 1400, so 1400 × 900 fits and 1401 × 10 does not. A size that cannot
// be read stays 0 × 0 and counts as fitting. An empty QSize asks for decoding at the picture's own
// size.
TPictureStatus TImportThread::FitImageTo1400(const QString& source, QString& destination)
{
    int width = 0;
    int height = 0;
    GetImageSize(source, width, height);
    const bool fits = width <= 1400 && height <= 1400;
    // Decoded straight at the fitted size where the format allows it; a
    // picture that is copied is still decoded once, to know it reads.
    const TPicture picture = ReadPicture(source, fits ? QSize() : FitSize(width, height, 1400, 1400));
    // A null image reported as Complete becomes Damaged, so a caller never gets Complete without a
    // picture.
    if (picture.Image.isNull())
        return picture.Status == TPictureStatus::Complete ? TPictureStatus::Damaged : picture.Status;
    // Re-encoding would lose a GIF's animation and a JPEG's own quality.
    if (fits && ExtensionOf(source).toLower() == ExtensionOf(destination).toLower()) {
        QFile::remove(destination);
        return QFile::copy(source, destination) ? picture.Status : TPictureStatus::Damaged;
    }
    // destination changes through the reference, which is how AddPage learns the PNG name.
    if (!CanSaveByExtension(destination))
        destination = WithExtension(destination, QStringLiteral(".png"));
    QFile::remove(destination);
    return SaveBitmapByExtension(picture.Image, destination) ? picture.Status : TPictureStatus::Damaged;
}

// frameLimit is unused, and the error and info lines are logged on every call. The placeholder is
// 353 × 297 when the stage size is unreadable; otherwise it is the stage fitted into that box, at
// least 1 × 1. AddPage ignores the returned save result.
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

// Resizes the same editor template twice: once to the page size, once to twice its width. So 464 ×
// 600 gives one movie 464 wide and one 928 wide, both 600 tall. Failures are only logged.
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

// Appends one top-level item with no children to the contents file.
void TImportThread::AddTocItem(const QString& caption, int pageNumber)
{
    AppendTocItems(GetTocFile(true), {TTocItem{pageNumber, caption, {}}});
}

} // namespace pw
