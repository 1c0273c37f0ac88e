/*
 * Publishes a book on its own thread. The constructor fills private project and book instances
 * through Assign; run then checks the name, kind and output folder, prepares the publish folder,
 * copies players, pages, buttons and other files into it, and writes the merged book XML. The copy
 * steps rewrite the file names stored in FBook, so the book XML is written again after them.
 * Progress, completion and cancellation reach the window as posted messages, while the
 * clear-folder question and packing progress use SendMessage, which blocks this thread until the
 * window answers. Failures raise PublishError, which Execute turns into a cancellation carrying
 * the error text.
 */
#include "publish/uPublishThread.h"

#include "core/CoreError.h"
#include "core/FileUtils.h"
#include "core/IniFile.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "media/GDIUtils.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "publish/PublicationPack.h"
#include "publish/PublishError.h"
#include "publish/PublishHelpers.h"
#include "publish/PublishMessages.h"
#include "storage/StorageMessages.h"
#include "storage/uSWFStreamReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <system_error>

namespace pw {

namespace {

// Filled into the ###HomePage### placeholder of the index page.
const QString HomePage = QStringLiteral("http://www.pagewright.example/");
// The player shows a preloader of this stage size.
constexpr int PreloaderWidth = 900;
constexpr int PreloaderHeight = 600;
// Background pictures larger than this are scaled down for the reader.
constexpr int MaxBackgroundSide = 2048;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// ".jpg" for "x\y\a.jpg", empty without an extension, as the names of the
// published files take it.
QString ExtensionOf(const QString& path)
{
    const QString suffix = QFileInfo(ToURLPath(path)).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// A picture name from a project or an INI file reduced to its file-name
// part, so it cannot lead out of the folder it is joined to; empty when
// nothing usable is left.
QString FileNamePart(const QString& name)
{
    // Backslashes become slashes first, so a Windows-style path such as ..\..\x.png is also cut to
    // x.png; a NUL character, or a bare . or .., gives empty.
    const QString part = QFileInfo(ReplaceAll(name, QStringLiteral("\\"), QStringLiteral("/"))).fileName();
    if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QChar(0)))
        return {};
    return part;
}

// The file a model field names: a path in the work folder, or a stored
// name below its files folder. Empty for a web address, a blank field or a
// stored name that would leave the folder.
QString SourcePath(const QString& field)
{
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty() || IsURL(trimmed))
        return {};
    // An absolute name is returned as it is; only relative stored names go through
    // IsSafeStoredName and are resolved below the files folder.
    const QString native = StoredNameToNative(trimmed);
    if (QDir::isAbsolutePath(native))
        return native;
    if (!IsSafeStoredName(trimmed))
        return {};
    return ResolveStoredName(GetFilesFolder(true), trimmed);
}

bool IsFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Copies when the source is a file; missing sources are skipped silently.
// Raises PublishError when the copy fails. The standard library copies in
// the kernel where it can, several times faster than QFile::copy.
void CopyIfExists(const QString& source, const QString& target, bool overwrite = true)
{
    if (!IsFile(source))
        return;
    const QFileInfo existing(target);
    // With overwrite off, any existing entry, a dangling link included, leaves the target
    // untouched.
    if (!overwrite && (existing.exists() || existing.isSymLink()))
        return;
    // A link standing where the copy goes would send it elsewhere.
    if (existing.isSymLink() && !QFile::remove(target))
        throw PublishError(("Cannot replace " + Quoted(target)).toStdString());
    std::error_code error;
    // copy_file gets the paths in the file-system encoding. overwrite_existing lets a republish
    // replace earlier copies, and a failure comes back in error rather than as an exception.
    std::filesystem::copy_file(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        throw PublishError(("Cannot copy " + Quoted(source) + " to " + Quoted(target) + ": ").toStdString() +
                           error.message());
}

QString HtmlEscaped(const QString& text)
{
    // toHtmlEscaped covers &, <, > and the double quote; adding the apostrophe means a value
    // cannot end a single-quoted attribute either.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

bool IsAnalyticsAccount(const QString& account)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]+$"));
    return pattern.match(account).hasMatch();
}

QString GeneratorText()
{
    // Without an application instance there is no program path, and when no version text is found
    // the bare product name is used.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QString version = GetFileVersionText(program, true);
    return version.isEmpty() ? QStringLiteral("Pagewright Studio") : QStringLiteral("Pagewright Studio ") + version;
}

// Scales a picture into the box when it is larger; a picture that fits,
// or a file that is no picture, is copied as it is.
void FitImageFile(const QString& source, const QString& target, int boxWidth, int boxHeight)
{
    int width = 0, height = 0;
    // A non-positive box side, a size that cannot be read, or a picture that already fits inside
    // the box skips scaling and goes straight to the copy.
    if (boxWidth > 0 && boxHeight > 0 && GetImageSize(source, width, height) &&
        (width > boxWidth || height > boxHeight)) {
        const QRect fit = FitIntoBox(width, height, boxWidth, boxHeight);
        // A failed resize, or a fit with a zero side, falls back to an unscaled copy after
        // logging.
        if (fit.width() > 0 && fit.height() > 0 && ResizeImageFile(source, target, fit.width(), fit.height(), 0))
            return;
        LogError(QStringLiteral("Could not scale ") + Quoted(source) + QStringLiteral("; it is copied unscaled"));
    }
    CopyIfExists(source, target);
}

void FitOrCopy(const QString& source, const QString& target, int boxWidth, int boxHeight)
{
    if (!IsFile(source))
        return;
    bool picture = false;
    // A read error while checking the type is logged, and the file is then copied unchanged as if
    // it were no picture.
    try {
        picture = IsImageFile(source, false);
    } catch (const CoreError& e) {
        LogError(QStringLiteral("Cannot read ") + Quoted(source) + QStringLiteral(": ") +
                 QString::fromStdString(e.what()));
    }
    if (picture)
        FitImageFile(source, target, boxWidth, boxHeight);
    else
        CopyIfExists(source, target);
}

// Null for a book without chapters; the page loop and the sound copy are skipped then.
TMChapter* FirstChapter(const TMBook& book)
{
    return book.Chapters->Count() > 0 ? book.Chapters->GetItem(0) : nullptr;
}

// Ties a TPWButtons switch, reached through a member pointer, to the INI keys of the pictures that
// switch needs, such as previous and next.
struct TButtonGroup {
    bool TPWButtons::*Switch;
    QStringList Keys;
};

const std::vector<TButtonGroup>& ButtonGroups()
{
    // Built once on the first call; a switch that is on publishes the picture named by each of its
    // keys.
    static const std::vector<TButtonGroup> groups = {
        {&TPWButtons::firstpage, {QStringLiteral("firstpage"), QStringLiteral("lastpage")}},
        {&TPWButtons::previous, {QStringLiteral("previous"), QStringLiteral("next")}},
        {&TPWButtons::play, {QStringLiteral("play"), QStringLiteral("stop")}},
        {&TPWButtons::thumbnail, {QStringLiteral("thumbnail")}},
        {&TPWButtons::fullscreen, {QStringLiteral("fullscreen"), QStringLiteral("exitfullscreen")}},
        {&TPWButtons::music, {QStringLiteral("music"), QStringLiteral("mute")}},
        {&TPWButtons::download, {QStringLiteral("download")}},
        {&TPWButtons::print, {QStringLiteral("print")}},
        {&TPWButtons::toc, {QStringLiteral("toc")}},
        {&TPWButtons::zoomin, {QStringLiteral("zoomin"), QStringLiteral("zoomout")}},
        {&TPWButtons::share, {QStringLiteral("share")}},
        {&TPWButtons::search, {QStringLiteral("search")}},
        {&TPWButtons::bookmarks, {QStringLiteral("bookmarks")}},
    };
    return groups;
}

} // namespace

TPublishThread::TPublishThread(TMessagePort* window, const TPWProject& project, const TMBook& book,
                               const QString& outputFolder, const QString& bookName, int kind, QObject* parent)
    : QThread(parent), FWindow(window), FProject(std::make_unique<TPWProject>()), FBook(std::make_unique<TMBook>()),
      FOutputFolder(outputFolder), FBookName(bookName), FKind(kind)
{
    // The publish steps read and rewrite these instances, not the caller's objects.
    FProject->Assign(project);
    FBook->Assign(book);
    const TMChapter* chapter = FirstChapter(*FBook);
    // FTotal is fixed here from the first chapter's page count, or from zero when the book has no
    // chapter.
    FTotal = StepTotal(kind, chapter ? chapter->Pages->Count() : 0);
}

TPublishThread::~TPublishThread()
{
    // Blocks until run returns, so the object is not destroyed while the thread still runs.
    wait();
}

int TPublishThread::StepTotal(int kind, int pageCount)
{
    switch (kind) {
    case pkZip:
        // The folder and Mac bundle kinds end with Step 13, which equals their total of 13. Zip
        // posts one final Progress(FTotal) after the archive is made, giving 14.
        return 14;
    case pkProgram:
        return pageCount + 22;
    default:
        return 13;
    }
}

bool TPublishThread::IsPlainFolderName(const QString& name)
{
    // Example: book passes, while a blank name, ., .., a/b, a\b and any name with a NUL are
    // refused, so the name cannot step out of the output folder.
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void TPublishThread::run()
{
    Execute();
}

void TPublishThread::Execute()
{
    try {
        if (RunPublishSteps()) {
            LogInfo(QStringLiteral("CM_PUBLISH_FINISH"));
            PostMessage(FWindow, WM_PUBLISH_DONE, 0, 0);
        }
    } catch (const std::exception& e) {
        // Any std::exception, PublishError or another, ends the run as a cancellation carrying its
        // text.
        Cancelled(QString::fromStdString(e.what()));
    }
    // Resetting the staging folder removes the temporary copy of a program publication, whether
    // the run finished, was cancelled or failed.
    FStaging.reset();
}

void TPublishThread::Cancelled(const QString& reason)
{
    // An empty reason is a user cancel: nothing is logged, and the message carries no data.
    FErrorText = reason;
    if (!reason.isEmpty())
        LogError(QStringLiteral("Publishing stopped: ") + reason);
    PostMessage(FWindow, WM_PUBLISH_CANCELLED, 0, 0, reason.isEmpty() ? QVariant() : QVariant(reason));
}

void TPublishThread::Step(const char* name, int progress)
{
    LogInfo(QString::fromLatin1(name));
    Progress(progress);
}

void TPublishThread::Progress(int step)
{
    // wParam carries the step and lParam the total that StepTotal fixed.
    PostMessage(FWindow, WM_PUBLISH_PROGRESS, static_cast<std::uintptr_t>(step), FTotal);
}

void TPublishThread::CheckPublishFolder() const
{
    const QFileInfo folder(FPublishFolder);
    const QString canonical = folder.canonicalFilePath();
    const QString output = QFileInfo(FOutputFolder).canonicalFilePath();
    // Both paths are canonical, so links are resolved. A link named like the book that points
    // elsewhere fails because its real parent is not the output folder, and so does a dangling
    // link, whose canonical path is empty.
    if (!folder.isDir() || canonical.isEmpty() || output.isEmpty() ||
        QFileInfo(canonical).dir().canonicalPath() != output)
        throw PublishError(("The publish folder " + Quoted(FPublishFolder) +
                            " is not a folder directly inside the output folder " + Quoted(FOutputFolder))
                               .toStdString());
}

std::intptr_t TPublishThread::AskClearFolder() const
{
    const QString text = Quoted(FPublishFolder) + QStringLiteral(" is not empty, do you want to clear it?\r\n") +
                         QStringLiteral(" click \"Yes\" to clear the folder; click \"No\" to continue; click "
                                        "\"Cancel\" to cancel publishing.");
    // The box belongs to the progress window's thread; this one waits.
    return SendMessage(FWindow, WM_PUBLISH_ASK_CLEAR, 0, 0, text);
}

bool TPublishThread::RunPublishSteps()
{
    // The name becomes folder and file names below the output folder, so it is checked before any
    // path is built.
    if (!IsPlainFolderName(FBookName))
        throw PublishError(("The publication's name must be a plain folder name: " + Quoted(FBookName)).toStdString());
    // Kinds outside the range pkFolder to pkMacBundle are refused before anything is written.
    if (FKind < pkFolder || FKind > pkMacBundle)
        throw PublishError("Unknown publish kind " + std::to_string(FKind));
    if (!QFileInfo(FOutputFolder).isDir())
        throw PublishError(("The output folder does not exist: " + Quoted(FOutputFolder)).toStdString());
    // The output folder is made absolute and given one trailing slash, so the publish folder can
    // be built by appending.
    FOutputFolder = WithSlash(QFileInfo(FOutputFolder).absoluteFilePath());
    FPublishFolder = FOutputFolder + FBookName + QLatin1Char('/');
    const QString& d = FPublishFolder;
    const QString w = GetWorkFolder(true);
    LogInfo(QStringLiteral("Output:") + d);

    // Exists also for a dangling link, which CheckPublishFolder refuses.
    if (QFileInfo(d).exists() || QFileInfo(d).isSymLink()) {
        // An existing entry must be a real folder directly in the output folder before anything in
        // it is deleted.
        CheckPublishFolder();
        if (!IsFolderEmpty(d)) {
            const std::intptr_t answer = AskClearFolder();
            // Yes deletes the whole folder, which mkdir below creates again; No keeps the contents
            // and publishes over them; Cancel or any other answer stops with an empty reason.
            if (answer == IDYES) {
                if (!DeleteFolderTree(d))
                    throw PublishError(("Cannot clear the publish folder " + Quoted(d)).toStdString());
            } else if (answer != IDNO) {
                LogInfo(QStringLiteral("Cancel to clear output folder."));
                Cancelled();
                return false;
            }
        }
    }
    if (!QFileInfo::exists(d) && !QDir().mkdir(d))
        throw PublishError(("Cannot create the publish folder " + Quoted(d)).toStdString());
    // Checked again after creation, so the folder that is written to is the one that passed the
    // check.
    CheckPublishFolder();

    // t takes the index page, preloader and framework, and f is the files folder for everything
    // else; for the folder and zip kinds both sit in the publish folder.
    QString t = d;
    QString f = d + QStringLiteral("files/");
    if (FKind == pkProgram) {
        // The program carries the folder publication that is staged here,
        // so the work folder stays as it was.
        FStaging = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pagewright-publish-XXXXXX"));
        if (!FStaging->isValid())
            throw PublishError("Cannot create a staging folder: " + FStaging->errorString().toStdString());
        // For a program both go into the staging folder, which EXEPublishFiles packs from t.
        t = WithSlash(FStaging->path()) + QStringLiteral("book/");
        f = t + QStringLiteral("files/");
    } else if (FKind == pkMacBundle) {
        // For a Mac bundle t is the bundle's Resources folder, while f stays the publish folder's
        // files folder.
        t = d + FBookName + QStringLiteral(".app/Contents/Resources/");
    }

    Step("CreatePublishFolders", 1);
    CreatePublishFolders(f);
    if (FKind == pkMacBundle) {
        const QString bundle = d + FBookName + QStringLiteral(".app/");
        // The bundle is copied from the shipped bundle source, and its Resources/files folder is
        // made for the preloader and framework.
        if (!QDir().mkpath(bundle) || !CopyFolderTree(GetAppBundleSourceFolder(true), bundle) ||
            !QDir().mkpath(t + QStringLiteral("files")))
            throw PublishError(("Cannot make the application bundle " + Quoted(bundle)).toStdString());
    }

    Step("CreatePublishMagXML", 2);
    CreatePublishMagXML(f);
    Step("CopyPublishPreloader", 3);
    CopyPublishPreloader(t);
    Step("CopyPublishPagewright", 4);
    CopyPublishPagewright(t);
    Step("CopyPublishHTMLFiles", 5);
    CopyPublishHTMLFiles(f);
    Step("CopyPublishPages", 6);
    CopyPublishPages(f);
    Step("CopyPublishDownloads", 7);
    CopyPublishDownloads(f);
    Step("CopyPublishSounds", 8);
    Step("CopyPublishNavbar", 9);
    CopyPublishNavbar(f);
    Step("CopyPublishNavBtn", 10);
    CopyPublishNavBtn(f);
    Step("CopyPublishOtherFiles", 11);
    CopyPublishOtherFiles(f);
    // Written again because CopyPublishOtherFiles copied the player's plain mag.swf over the
    // merged one, and CopyPublishPages and CopyPublishDownloads rewrote FBook's file names, which
    // the XML must now carry.
    Step("CreatePublishMagXML", 13);
    CreatePublishMagXML(f);

    if (FKind == pkZip) {
        LogInfo(QStringLiteral("ZipPublishFiles"));
        // A failed archive has already posted its cancellation, so no done message follows.
        if (!ZipPublishFiles())
            return false;
        Progress(FTotal);
    } else if (FKind == pkProgram) {
        LogInfo(QStringLiteral("EXEPublishFiles"));
        EXEPublishFiles(t);
        Progress(FTotal);
    }
    return true;
}

void TPublishThread::CreatePublishFolders(const QString& filesFolder) const
{
    for (const char* folder :
         {"js", "res", "res/downloads", "res/navbar", "res/navbtn", "res/other", "res/pages", "res/sounds"})
        if (!QDir().mkpath(filesFolder + QLatin1String(folder)))
            throw PublishError(("Cannot create " + Quoted(filesFolder + QLatin1String(folder))).toStdString());
}

void TPublishThread::CreatePublishMagXML(const QString& filesFolder) const
{
    // A local copy, so renaming the background sound does not change FBook.
    TMBook copy;
    copy.Assign(*FBook);
    if (TMChapter* chapter = FirstChapter(copy)) {
        const QString sound = SourcePath(chapter->bgsound);
        // Only an existing file is copied and renamed; a web address or a missing file keeps the
        // chapter's original value.
        if (IsFile(sound)) {
            CopyIfExists(sound, filesFolder + QStringLiteral("res/sounds/bg.mp3"));
            chapter->bgsound = QStringLiteral("res/sounds/bg.mp3");
        }
    }
    LogInfo(QStringLiteral("start merge magazine files...."));
    LogInfo(QStringLiteral("BasePath:") + filesFolder);
    const QByteArray xml = copy.SaveToBytes(bsmPlayer);
    MergeMagazineXML(xml, filesFolder);
    // Without it a page opened from disk cannot read its book.
    if (!WriteBookDataScript(xml, *FProject->title, filesFolder))
        throw PublishError(("Cannot write the book data script in " + Quoted(filesFolder)).toStdString());
}

void TPublishThread::CopyPublishPreloader(const QString& target) const
{
    const QString source = GetBookFile(true);
    if (!IsFile(source))
        return;
    // The Mac bundle names the preloader movie.swf and the other kinds name it book.swf; each is
    // resized to the 900 by 600 preloader stage.
    const QString movie =
        target + (FKind == pkMacBundle ? QStringLiteral("files/movie.swf") : QStringLiteral("files/book.swf"));
    const TSWFToolResult result = ResizeSWF(source, movie, PreloaderWidth, PreloaderHeight);
    if (!result.Ok)
        throw PublishError(("Cannot write the preloader " + Quoted(movie) + ": " + result.Message).toStdString());
}

void TPublishThread::CopyPublishPagewright(const QString& target) const
{
    CopyIfExists(GetFrameworkFile(true), target + QStringLiteral("files/framework.swf"));
    // A program opens the same page from the folder it extracts.
    if (FKind != pkMacBundle)
        CopyPublishIndexHtml(target);
}

void TPublishThread::CopyPublishIndexHtml(const QString& target) const
{
    const QString source = GetIndexHtmlFile(true);
    if (!IsFile(source))
        return;
    // FillHtmlTemplate then rewrites this copy in place; the shipped template is not changed.
    CopyIfExists(source, target + QStringLiteral("index.html"));
    FillHtmlTemplate(target + QStringLiteral("index.html"));
}

void TPublishThread::FillHtmlTemplate(const QString& fileName) const
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw PublishError(("Cannot read " + Quoted(fileName)).toStdString());
    // The template is read as UTF-8 and written back as UTF-8 with CR LF line ends.
    QString text = QString::fromUtf8(in.readAll());
    in.close();

    const QString gaStart = QStringLiteral("<!-- ga -->");
    const QString gaEnd = QStringLiteral("<!-- ga end -->");
    const QString account = FProject->gaaccount.trimmed();
    if (!account.isEmpty() && !IsAnalyticsAccount(account))
        LogError(QStringLiteral("Ignored an analytics account that is not letters, digits and '-': ") +
                 Quoted(account));
    // An empty account also fails the pattern, so it removes the analytics block without logging
    // anything.
    if (IsAnalyticsAccount(account)) {
        text.replace(QStringLiteral("UA-xxxx-yy"), account);
    } else {
        // Example: with the start marker at 10 and the end marker at 50, the 55 characters from 10
        // through the end of the 15-character end marker are removed. Without both markers in this
        // order the text stays as it is.
        const qsizetype start = text.indexOf(gaStart);
        const qsizetype end = text.indexOf(gaEnd);
        if (start >= 0 && end >= start)
            text.replace(text.mid(start, end + gaEnd.size() - start), QString());
    }

    // One pass, so a text that holds a placeholder's name stays as written.
    const QString values[] = {HtmlEscaped(FProject->tag_title), HtmlEscaped(FProject->tag_keywords),
                              HtmlEscaped(FProject->tag_description), HtmlEscaped(GeneratorText()),
                              HtmlEscaped(HomePage)};
    static const QRegularExpression placeholder(
        QStringLiteral("###(Title|Keywords|Description|Generator|HomePage)###"));
    static const QStringList names = {QStringLiteral("Title"), QStringLiteral("Keywords"),
                                      QStringLiteral("Description"), QStringLiteral("Generator"),
                                      QStringLiteral("HomePage")};
    QString filled;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Text between matches is copied as it is, and each placeholder is replaced by its escaped
        // value. A title such as ###Keywords### stays literal because replaced text is never
        // scanned again.
        filled += QStringView(text).mid(last, match.capturedStart() - last);
        filled += values[names.indexOf(match.captured(1))];
        last = match.capturedEnd();
    }
    filled += QStringView(text).mid(last);

    QStringList lines = filled.split(QStringLiteral("\n"));
    // A trailing line break leaves an empty last piece; dropping it keeps the output from gaining
    // an extra CR LF.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray out;
    for (QString& line : lines) {
        // Lines from a CR LF file keep their CR after splitting at LF; it is cut so that each line
        // ends with exactly one CR LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        out += line.toUtf8() + "\r\n";
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw PublishError(("Cannot write " + Quoted(fileName)).toStdString());
}

void TPublishThread::CopyPublishHTMLFiles(const QString& filesFolder) const
{
    const QString js = filesFolder + QStringLiteral("js/");
    CopyIfExists(GetExpressInstallFile(true), js + QStringLiteral("expressInstall.swf"));
    CopyIfExists(GetSwfAddressFile(true), js + QStringLiteral("swfaddress.js"));
    CopyIfExists(GetSwfObjectFile(true), js + QStringLiteral("swfobject.js"));
    // The page opens the book through this script in a browser without a
    // player; a work folder made before it shipped lacks it.
    CopyIfExists(IsFile(GetReaderScriptFile(true)) ? GetReaderScriptFile(true) : GetReaderScriptSourceFile(true),
                 js + QStringLiteral("reader.js"));
}

void TPublishThread::CopyPageFiles(const QString& filesFolder, TBasicVisualPageFileElement& element, const QString& p,
                                   int i) const
{
    const QString pages = filesFolder + QStringLiteral("res/pages/");
    // Example: on page 7 (p is 007), element 2 with src x.jpg becomes
    // res/pages/page_007_elem_2.jpg; element 0 drops the suffix and gives page_007.jpg.
    const QString elem = QStringLiteral("_elem_") + QString::number(i);
    const QString source = element.Src().trimmed();
    if (!source.isEmpty() && !IsURL(source)) {
        const QString name = QStringLiteral("page_") + p + (i > 0 ? elem : QString()) + ExtensionOf(source);
        const QString old = SourcePath(source);
        // The new name is stored even when the source file is missing; in that case nothing is
        // copied.
        element.SetSrc(QStringLiteral("res/pages/") + name);
        CopyIfExists(old, pages + name);
    }
    if (auto* video = dynamic_cast<TMVid*>(&element)) {
        const QString preview = video->preview.trimmed();
        if (!preview.isEmpty() && !IsURL(preview)) {
            // A preview always carries the element suffix, so it cannot take the name of the page
            // picture.
            const QString name = QStringLiteral("preview_") + p + elem + ExtensionOf(preview);
            const QString old = SourcePath(preview);
            video->preview = QStringLiteral("res/pages/") + name;
            CopyIfExists(old, pages + name);
        }
    }
}

void TPublishThread::CopyPublishPages(const QString& filesFolder)
{
    TMChapter* chapter = FirstChapter(*FBook);
    if (!chapter)
        return;
    const QString w = GetWorkFolder(true);
    const TPWButtons& buttons = *FProject->navbtn;
    for (int index = 0; index < chapter->Pages->Count(); ++index) {
        TMPage& page = *chapter->Pages->GetItem(index);
        // Page numbers are padded to three digits: index 0 gives 001, and index 1234 gives 1235
        // because rightJustified does not cut.
        const QString p = QString::number(index + 1).rightJustified(3, QLatin1Char('0'));
        for (int i = 0; i < page.elem->Count(); ++i)
            if (auto* element = dynamic_cast<TBasicVisualPageFileElement*>(page.elem->GetItem(i)))
                CopyPageFiles(filesFolder, *element, p, i);

        if (buttons.print) {
            const QString old = SourcePath(page.print);
            // Print and download names are stored with backslashes, and StoredNameToNative turns
            // them into native paths for the copy.
            page.print = QStringLiteral("res\\pages\\page_") + p + ExtensionOf(page.print);
            // The page's own picture may already stand under this name.
            CopyIfExists(old, filesFolder + StoredNameToNative(page.print), false);
        } else {
            page.print.clear();
        }

        // The search text path loses the work-folder prefix through StripPrefix and is stored
        // URL-style; the file itself is not copied here.
        page.searchtxt = ToURLPath(NativeToStoredName(StripPrefix(StoredNameToNative(page.searchtxt), w)));

        if (!buttons.download) {
            page.download.clear();
        } else if (!IsURL(page.download.trimmed())) {
            const QString old = SourcePath(page.download);
            page.download = QStringLiteral("res\\downloads\\download_") + p + ExtensionOf(page.download);
            CopyIfExists(old, filesFolder + StoredNameToNative(page.download), false);
        }
    }
}

void TPublishThread::CopyPublishDownloads(const QString& filesFolder)
{
    if (!FProject->navbtn->download || IsURL(FBook->download.trimmed()))
        return;
    const QString old = SourcePath(FBook->download);
    // The book's download is always named book.pdf, whatever its source's extension.
    FBook->download = QStringLiteral("res\\downloads\\book.pdf");
    CopyIfExists(old, filesFolder + StoredNameToNative(FBook->download));
}

void TPublishThread::CopyPublishNavbar(const QString& filesFolder) const
{
    for (const QString& file : {FProject->navbar->topfile, FProject->navbar->bottomfile}) {
        const QString name = FileNamePart(file);
        if (!name.isEmpty())
            CopyIfExists(GetNavBarFolder(true) + name, filesFolder + QStringLiteral("res/navbar/") + name);
    }
}

void TPublishThread::CopyPublishNavBtn(const QString& filesFolder) const
{
    const TPWButtons& buttons = *FProject->navbtn;
    // The set's name goes into the info-file path, so only a plain folder name is used.
    if (!IsPlainFolderName(buttons.name)) {
        LogInfo(QStringLiteral("No button set to publish: ") + Quoted(buttons.name));
        return;
    }
    const TIniFile info(GetNavButtonInfoFile(buttons.name, true));
    for (const TButtonGroup& group : ButtonGroups()) {
        if (!(buttons.*group.Switch))
            continue;
        for (const QString& key : group.Keys) {
            // Each key of an enabled group names a picture in the info section of the set's file;
            // empty or unusable names are skipped.
            const QString name = FileNamePart(info.ReadString(QStringLiteral("info"), key, QString()));
            if (!name.isEmpty())
                CopyIfExists(GetNavButtonFolder(true) + name, filesFolder + QStringLiteral("res/navbtn/") + name);
        }
    }
}

void TPublishThread::CopyPublishOtherFiles(const QString& filesFolder) const
{
    const QString other = filesFolder + QStringLiteral("res/other/");
    CopyIfExists(GetVideoSkinSourceFolder(true) + QStringLiteral("videoskin.swf"),
                 other + QStringLiteral("videoskin.swf"));

    const TPWBackground& background = *FProject->background;
    if (background.usefile) {
        const QString source = SourcePath(background.filename);
        // Background pictures are held to 2048 on each side. The logo is fitted to its own width
        // and height, and a non-positive side copies it unscaled.
        FitOrCopy(source, other + QStringLiteral("background") + ExtensionOf(source), MaxBackgroundSide,
                  MaxBackgroundSide);
    }
    const TPWLogo& logo = *FProject->logo;
    if (logo.usefile) {
        const QString source = SourcePath(logo.filename);
        FitOrCopy(source, other + QStringLiteral("logo") + ExtensionOf(source), logo.width, logo.height);
    }

    const QString work = GetPlayerMoviesFolder(true);
    if (FProject->navbtn->toc)
        CopyIfExists(GetTocFile(true), other + QStringLiteral("toc.xml"));
    // search.txt is copied from the work folder's search file, the default target of
    // WriteSearchText.
    CopyIfExists(GetSearchFile(true), other + QStringLiteral("search.txt"));
    // These four player files come from the player movies folder; mag.swf here is the player's
    // plain copy, which replaces the merged one until the XML is written again.
    for (const char* name : {"toolbar.swf", "mag.swf", "loading.swf", "input.png"})
        CopyIfExists(work + QLatin1String(name), other + QLatin1String(name));
}

bool TPublishThread::ZipPublishFiles()
{
    const QString archive = FPublishFolder + FBookName + QStringLiteral(".zip");
    // The old archive is removed first, so the archive checked below is the one this run made.
    if (QFileInfo::exists(archive) && !QFile::remove(archive))
        throw PublishError(("Cannot remove the old archive " + Quoted(archive)).toStdString());
    // With an empty file name, the archiver packs the whole publish folder and runs inside it.
    const int code = ArchiveFiles(ProgramFolder() + QStringLiteral("morz.dll"), QString(), archive, FPublishFolder);
    // A zero exit that leaves an empty or missing archive also counts as failure; the published
    // files stay, so nothing is lost.
    if (code != 0 || QFileInfo(archive).size() <= 0) {
        Cancelled(QStringLiteral("The archive ") + Quoted(archive) +
                  QStringLiteral(" was not made (archiver exit code ") + QString::number(code) +
                  QStringLiteral("); the published folder is kept"));
        return false;
    }
    // After a good archive, the loose index page and files folder are removed, leaving the archive
    // as the publication; a failed remove matters only if the file is still there.
    if (!QFile::remove(FPublishFolder + QStringLiteral("index.html")) &&
        QFileInfo::exists(FPublishFolder + QStringLiteral("index.html")))
        throw PublishError(("Cannot delete " + Quoted(FPublishFolder + "index.html")).toStdString());
    if (!DeleteFolderTree(FPublishFolder + QStringLiteral("files/")))
        throw PublishError(("Cannot delete " + Quoted(FPublishFolder + "files/")).toStdString());
    return true;
}

void TPublishThread::EXEPublishFiles(const QString& publication)
{
    const QString shipped = ProgramFolder() + QStringLiteral("PagewrightPlayer.exe");
    if (!IsFile(shipped))
        throw PublishError(("The player program is missing: " + Quoted(shipped)).toStdString());
    const QString program = FPublishFolder + FBookName + QStringLiteral(".exe");
    int tenths = 0;
    int packed = 0;
    // WritePublicationPack calls back with done and total, and a window message is sent only when
    // the finished share passes a new tenth. Example: 37 of 120 gives 370 / 120 = 3, which is sent
    // once, when first reached.
    WritePublicationPack(publication, shipped, program, [&](int done, int total) {
        packed = done;
        if (done * 10 / total > tenths) {
            tenths = done * 10 / total;
            SendMessage(FWindow, WM_PACK_PROGRESS, static_cast<std::uintptr_t>(tenths), 0);
        }
    });
    // The done count from the last callback is reported as the packed amount.
    SendMessage(FWindow, WM_PACK_DONE, static_cast<std::uintptr_t>(packed), 0);
    // Execute bits are added to whatever permissions the written file already has, so it can be
    // started where the file system keeps them.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

} // namespace pw
