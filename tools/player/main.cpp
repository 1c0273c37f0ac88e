// PagewrightPlayer.exe: a self-contained book is this program with the book
// appended. It lists the book, extracts it into a folder, or, started
// plainly, extracts it into a temporary folder and opens it there.

#include "BookContainer.h"

#include "platform/Paths.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

void Print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

int Usage()
{
    Print(stderr, QStringLiteral("Usage: PagewrightPlayer.exe [--list | --extract FOLDER]\n"
                                 "  --list            list the files of the attached book\n"
                                 "  --extract FOLDER  write them into FOLDER (new or empty)\n"
                                 "  (no option)       extract into a temporary folder and open the book"));
    return 2;
}

void PrintEntries(const pw::TBookContainer& book)
{
    for (const pw::TBookEntry& entry : book.Entries())
        Print(stdout, QString::number(entry.Range.Count) + QLatin1Char('\t') + pw::StoredNameToNative(entry.Name));
}

// The reader page of an extracted book, when the book brought one.
int OpenExtracted(const QString& folder, const QStringList& written)
{
    const QString page = QDir(folder).filePath(QStringLiteral("index.html"));
    if (QFileInfo::exists(page)) {
        if (pw::OpenWithDesktop(QUrl::fromLocalFile(page)))
            return 0;
        Print(stderr, "Could not start a program to open " + page);
        return 1;
    }
    Print(stdout, "The book was extracted to " + folder + ":");
    for (const QString& path : written)
        Print(stdout, "  " + QDir(folder).relativeFilePath(path));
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
        if (args.size() == 1 && args[0] == "--list") {
            pw::TBookContainer book(app.applicationFilePath());
            PrintEntries(book);
            return 0;
        }
        if (args.size() == 2 && args[0] == "--extract") {
            pw::TBookContainer book(app.applicationFilePath());
            const QString folder = QDir(args[1]).absolutePath();
            const QStringList written = book.ExtractTo(folder);
            Print(stdout, QString::number(written.size()) + " file(s) extracted to " + folder);
            return 0;
        }
        if (!args.isEmpty())
            return Usage();

        pw::TBookContainer book(app.applicationFilePath());
        QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("PagewrightBook-XXXXXX")));
        if (!temp.isValid())
            throw pw::TPlayerError("Cannot create a temporary folder");
        // The opened page outlives this process.
        temp.setAutoRemove(false);
        return OpenExtracted(temp.path(), book.ExtractTo(temp.path()));
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("PagewrightPlayer: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
