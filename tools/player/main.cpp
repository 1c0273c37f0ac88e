// PagewrightPlayer.exe: a self-contained book is this program with a
// complete HTML publication appended. Started plainly it extracts the
// publication into a private temporary folder and opens its page in the
// desktop's browser; it lists it, extracts it into a folder, or removes the
// folders that earlier starts left.

#include "platform/Shell.h"
#include "publish/PublicationPack.h"
#include "publish/PublishError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

#include <unistd.h>

namespace {

const QString FolderPrefix = QStringLiteral("PagewrightBook-");
// Marks a folder as one this program made, so --clean removes no other.
const QString FolderMark = QStringLiteral(".pagewright-player");

void Print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

int Usage()
{
    Print(stderr, QStringLiteral("Usage: PagewrightPlayer.exe [--list | --extract FOLDER | --clean]\n"
                                 "  --list            list the files of the attached book\n"
                                 "  --extract FOLDER  write them into FOLDER (new or empty)\n"
                                 "  --clean           remove the temporary folders of earlier starts\n"
                                 "  (no option)       extract into a private temporary folder and open the\n"
                                 "                    book in the browser; the next start removes that folder"));
    return 2;
}

// The folders that earlier plain starts of any book made in the temporary
// folder: our name, our mark, owned by this user and no link.
int RemoveEarlierFolders()
{
    int removed = 0;
    const QDir temp = QDir::temp();
    for (const QFileInfo& entry :
         temp.entryInfoList({FolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden)) {
        if (entry.isSymLink() || entry.ownerId() != ::getuid() ||
            !QFileInfo(QDir(entry.filePath()).filePath(FolderMark)).isFile())
            continue;
        if (QDir(entry.filePath()).removeRecursively())
            ++removed;
        else
            Print(stderr, "Could not remove " + entry.filePath());
    }
    return removed;
}

int OpenBook(pw::TPublicationPack& book)
{
    if (!book.Contains(QStringLiteral("index.html")))
        throw pw::PublishError("The attached book has no page to open (index.html); use --extract");
    RemoveEarlierFolders();
    // mkdtemp: a new folder that only this user may enter.
    QTemporaryDir temp(QDir::temp().filePath(FolderPrefix + QStringLiteral("XXXXXX")));
    if (!temp.isValid())
        throw pw::PublishError("Cannot create a temporary folder: " + temp.errorString().toStdString());
    if (!QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw pw::PublishError("Cannot make the temporary folder private: " + temp.path().toStdString());
    QFile mark(QDir(temp.path()).filePath(FolderMark));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw pw::PublishError("Cannot write in the temporary folder " + temp.path().toStdString());
    mark.close();
    const QString folder = temp.path() + QStringLiteral("/book");
    book.ExtractTo(folder);
    const QString page = QDir(folder).filePath(QStringLiteral("index.html"));
    if (!pw::OpenWithDesktop(QUrl::fromLocalFile(page))) {
        Print(stderr, "Could not start the desktop's browser for " + page);
        return 1;
    }
    // The browser reads the folder after this program has ended.
    temp.setAutoRemove(false);
    Print(stdout, "The book is open in the browser from " + folder +
                      "\nThat folder is removed at the next start of this program, or now with --clean.");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            Usage();
            return 0;
        }
        if (args.size() == 1 && args[0] == "--clean") {
            Print(stdout, QString::number(RemoveEarlierFolders()) + " folder(s) removed");
            return 0;
        }
        if (args.size() == 1 && args[0] == "--list") {
            const pw::TPublicationPack book(app.applicationFilePath());
            for (const pw::TPackedFile& file : book.Files())
                Print(stdout, QString::number(file.Range.Count) + QLatin1Char('\t') + file.Name);
            return 0;
        }
        if (args.size() == 2 && args[0] == "--extract") {
            pw::TPublicationPack book(app.applicationFilePath());
            const QString folder = QDir(args[1]).absolutePath();
            const QStringList written = book.ExtractTo(folder);
            Print(stdout, QString::number(written.size()) + " file(s) extracted to " + folder);
            return 0;
        }
        if (!args.isEmpty())
            return Usage();
        pw::TPublicationPack book(app.applicationFilePath());
        return OpenBook(book);
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("PagewrightPlayer: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
