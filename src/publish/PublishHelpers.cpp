/*
 * Builds the files that publishing and preview share: the book XML appended to the player's data
 * movie, the book data script that a page opened from disk reads, and the one-line search index of
 * the first chapter. It also runs the external archiver in a given folder. Each writer goes
 * through QSaveFile, so a target is replaced only when commit succeeds. Failures are logged and
 * reported as false or an exit code, never raised.
 */
#include "publish/PublishHelpers.h"

#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace pw {

namespace {

QByteArray BigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // Most significant byte first: 258 becomes the bytes 00 00 01 02, the order in which
    // MergeMagazineXML writes both of its length fields.
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// The lines of a text file, each ended by CR LF; a null array when the
// file cannot be read.
QByteArray TextWithCrLf(const QString& fileName)
{
    QFile file(fileName);
    // An empty name or an unreadable file gives a null array, which SearchText tells apart from an
    // empty text.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    // Starts non-null, so a readable but empty file gives an empty array rather than a null one.
    QByteArray result("");
    const QList<QByteArray> lines = text.split('\n');
    // A final line break ends the last line; it starts no new one.
    const qsizetype count = text.endsWith('\n') ? lines.size() - 1 : lines.size();
    // Example: a\r\nb\n becomes a\nb\n and splits into a, b and an empty piece; count is 2, and
    // the result is a\r\nb\r\n.
    for (qsizetype i = 0; i < count; ++i)
        result += lines[i] + "\r\n";
    return result;
}

} // namespace

bool MergeMagazineXML(const QByteArray& bookXml, const QString& filesFolder)
{
    const QString source = GetMagSourceFile(true);
    const QString target = QDir(filesFolder).filePath(QStringLiteral("res/other/mag.swf"));
    const auto fail = [&](const QString& why) {
        LogError(QStringLiteral("error in MergeMagazineXML: ToFile:") + target + QStringLiteral("\r\n FromFile:") +
                 source + QStringLiteral(" (") + why + QLatin1Char(')'));
        return false;
    };
    QFile shipped(source);
    if (!shipped.open(QIODevice::ReadOnly))
        return fail(shipped.errorString());
    const QByteArray movie = shipped.readAll();
    // Both counts are 32-bit fields in the file.
    if (movie.size() > qsizetype(0x7FFFFFFF) || bookXml.size() > qsizetype(0x7FFFFFFF))
        return fail(QStringLiteral("too large"));

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier mag.swf as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    out.write(movie);
    out.write(BigEndian32(quint32(movie.size())));
    out.write(bookXml);
    out.write(BigEndian32(quint32(bookXml.size())));
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

QByteArray ScriptStringLiteral(const QString& text)
{
    QByteArray literal("\"");
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20 && unit < 0x7F && !QByteArrayView("\"\\<>&").contains(char(unit)))
            literal += char(unit);
        else
            literal += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
    }
    return literal + '"';
}

QByteArray BookDataScript(const QByteArray& bookXml, const TPWText& title)
{
    // The XML is decoded as UTF-8 before escaping, and the title colour is written as a bare
    // decimal number; only the three texts pass through ScriptStringLiteral.
    return "/* The book of this publication for its reader, files/js/reader.js, which\n"
           " * cannot fetch the data movie when the page is opened from disk. */\n"
           "window.pagewrightBookData = {\n"
           "  \"xml\": " +
           ScriptStringLiteral(QString::fromUtf8(bookXml)) +
           ",\n"
           "  \"title\": " +
           ScriptStringLiteral(title.value) +
           ",\n"
           "  \"titleColor\": " +
           QByteArray::number(title.color) +
           ",\n"
           "  \"titleUrl\": " +
           ScriptStringLiteral(title.url) + "\n};\n";
}

bool WriteBookDataScript(const QByteArray& bookXml, const TPWText& title, const QString& filesFolder)
{
    const QString target = QDir(filesFolder).filePath(QStringLiteral("js/bookdata.js"));
    QSaveFile out(target);
    const QByteArray script = BookDataScript(bookXml, title);
    if (!out.open(QIODevice::WriteOnly) || out.write(script) != script.size() || !out.commit()) {
        LogError(QStringLiteral("Cannot write the book data script ") + target + QStringLiteral(": ") +
                 out.errorString());
        return false;
    }
    return true;
}

// Example: a first page for which IsSimplePage holds, with text a, followed by a page that has no
// text file gives form feed, a, form feed, form feed, form feed. Each item is followed by a blank,
// and a gets two, because its own line end also becomes one. One CR LF closes the line.
QByteArray SearchText(const TMBook& book)
{
    const QByteArray separator("\f");
    QList<QByteArray> items;
    if (book.Chapters->Count() > 0) {
        const TMPages& pages = *book.Chapters->GetItem(0)->Pages;
        for (int i = 0; i < pages.Count(); ++i) {
            const TMPage& page = *pages.GetItem(i);
            if (i == 0 && page.IsSimplePage())
                items << separator;
            const QByteArray text = TextWithCrLf(page.searchtxt);
            if (!text.isNull())
                items << text;
            items << separator;
            if (page.IsSimplePage())
                items << separator;
        }
    }
    QByteArray joined;
    for (const QByteArray& item : items)
        joined += item + "\r\n";
    // Runs after the items are joined, so the page texts' own line breaks and the item separators
    // all turn into blanks; the only CR LF left is the one appended last.
    joined.replace("\r\n", " ");
    return joined + "\r\n";
}

bool WriteSearchText(const TMBook& book, const QString& fileName)
{
    const QString target = fileName.isEmpty() ? GetSearchFile(true) : fileName;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(SearchText(book)) < 0 || !out.commit()) {
        LogError(QStringLiteral("Cannot write the search index ") + target + QStringLiteral(": ") + out.errorString());
        return false;
    }
    return true;
}

QStringList ArchiverArguments(const QString& fileName, const QString& archive)
{
    QStringList args{QStringLiteral("a"),     QStringLiteral("-r"),    QStringLiteral("-m0"),
                     QStringLiteral("-ibck"), QStringLiteral("-inul"), archive};
    // A blank or all-space fileName adds no file argument, which is the case ArchiveFiles
    // documents as packing the whole working folder.
    if (!fileName.trimmed().isEmpty())
        args << fileName;
    return args;
}

int ArchiveFiles(const QString& archiver, const QString& fileName, const QString& archive, const QString& workingFolder)
{
    // An absolute archive path can never be read as a switch.
    const QString archivePath = QFileInfo(QDir(workingFolder), archive).absoluteFilePath();
    const TProcessResult run = RunProgram(archiver, ArchiverArguments(fileName, archivePath), workingFolder);
    // A timeout counts as not having run: these cases give -1 and the exit code is not looked at.
    if (!run.Started || run.TimedOut || run.Crashed) {
        LogError(QStringLiteral("The archiver did not run: ") + archiver + QStringLiteral(": ") + run.ErrorText);
        return -1;
    }
    // A non-zero exit is logged with the archiver's standard error but still returned;
    // ZipPublishFiles treats any non-zero code as failure.
    if (run.ExitCode != 0)
        LogError(QStringLiteral("The archiver failed with exit code ") + QString::number(run.ExitCode) +
                 QStringLiteral(": ") + QString::fromLocal8Bit(run.StdErr).trimmed());
    return run.ExitCode;
}

} // namespace pw
