/*
 * Builds and reads the pack appended to a player program. WritePublicationPack writes the prefix,
 * then each file below the folder in sorted name order with its length after it, then the name
 * list, its length and the marker. It writes through a QSaveFile, so the target appears only when
 * complete. TPublicationPack reads from the end: it checks the marker, takes the directory by the
 * count before it, then walks toward the front, each file's trailing count giving its range.
 * ExtractTo writes those ranges into a new or empty folder.
 */
#include "publish/PublicationPack.h"

#include "publish/PublishError.h"
#include "storage/StorageError.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <set>

namespace pw {

namespace {

// Compared with the last bytes of the file; when they differ, no pack is attached.
const QByteArray Marker("PWPUB1\r\n");
// More than any publication's list of names; a larger count is damage.
constexpr std::uint64_t MaxDirectorySize = 64ull << 20;
// The longest name IsSafePackedName accepts, counted in UTF-16 units.
constexpr int MaxNameLength = 1024;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

[[noreturn]] void Fail(const QString& text)
{
    throw PublishError(text.toStdString());
}

// Example: 0x01020304 becomes the bytes 04 03 02 01.
QByteArray LittleEndian32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A short write counts as failure; the exception leaves the QSaveFile uncommitted, so the target
// is not replaced by a truncated pack.
void Write(QSaveFile& out, const char* data, qint64 count)
{
    if (out.write(data, count) != count)
        Fail("Cannot write " + Quoted(out.fileName()) + ": " + out.errorString());
}

// Copies a whole file in chunks; returns its byte count.
qint64 CopyInto(QSaveFile& out, const QString& fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        Fail("Cannot read " + Quoted(fileName) + ": " + in.errorString());
    // Each 64 KiB chunk is written before the next read, so a large file never sits in memory
    // whole.
    char buffer[1 << 16];
    qint64 total = 0;
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0)
            Fail("Cannot read " + Quoted(fileName) + ": " + in.errorString());
        if (got == 0)
            return total;
        Write(out, buffer, got);
        total += got;
    }
}

} // namespace

bool IsSafePackedName(const QString& name)
{
    if (name.isEmpty() || name.size() > MaxNameLength || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    // Splitting on '/' turns a leading or trailing slash or '//' into an empty part, so absolute
    // names and 'a//b' fail along with '.' and '..'.
    const QStringList parts = name.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

void WritePublicationPack(const QString& folder, const QString& prefixFile, const QString& target,
                          const std::function<void(int, int)>& progress)
{
    const QDir root(folder);
    QStringList names;
    // Links are not followed, so nothing outside the folder is packed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << root.relativeFilePath(it.next());
    // Sorting makes the packing order, and so the directory order, independent of how the file
    // system lists entries.
    names.sort();
    // Every name is checked before the target is opened, so a bad name fails without touching the
    // target.
    for (const QString& name : names)
        if (!IsSafePackedName(name))
            Fail("Cannot pack the file " + Quoted(name) + ": its name cannot be packed");

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        Fail("Cannot write " + Quoted(target) + ": " + out.errorString());
    // The prefix length is not recorded: the reader finds the pack from the end, so any prefix
    // works.
    CopyInto(out, prefixFile);
    QByteArray directory;
    for (int i = 0; i < names.size(); ++i) {
        const qint64 count = CopyInto(out, root.filePath(names[i]));
        // The size is checked only after copying; a file over 4 GiB fails the whole pack, and the
        // uncommitted target is dropped.
        if (count > qint64(0xFFFFFFFF))
            Fail("Cannot pack " + Quoted(names[i]) + ": it is larger than 4 GiB");
        const QByteArray word = LittleEndian32(static_cast<std::uint32_t>(count));
        Write(out, word.constData(), word.size());
        // Each name ends in '\n', which is why the reader accepts only a directory that is empty
        // or ends in a newline.
        directory += names[i].toUtf8() + '\n';
        if (progress)
            progress(i + 1, int(names.size()));
    }
    // Example: files 'a' and 'b/c' give the directory 'a\nb/c\n' of 6 bytes, so the tail is those
    // bytes, then 06 00 00 00, then the marker.
    const QByteArray tail = directory + LittleEndian32(static_cast<std::uint32_t>(directory.size())) + Marker;
    Write(out, tail.constData(), tail.size());
    if (!out.commit())
        Fail("Cannot write " + Quoted(target) + ": " + out.errorString());
}

TPublicationPack::TPublicationPack(const QString& fileName) : FFile(fileName)
{
    if (!FFile.open(QIODevice::ReadOnly))
        Fail("Cannot read " + Quoted(fileName) + ": " + FFile.errorString());
    FReader = std::make_unique<TContainerReader>(FFile);
    const std::uint64_t size = FReader->Size();
    try {
        // The marker plus the four-byte directory count must fit; a shorter file is reported as
        // carrying no book.
        if (size < std::uint64_t(Marker.size()) + 4 ||
            FReader->ReadBytes({size - Marker.size(), std::uint64_t(Marker.size())}) != Marker)
            Fail(QStringLiteral("No book is attached to this program"));
        // The directory is the entry that ends where the marker begins; its Start is where the
        // last file's count ends.
        const TContainerRange directoryRange = FReader->PlainEntryByCount(size - Marker.size());
        if (directoryRange.Count > MaxDirectorySize)
            Fail(QStringLiteral("The book attached to this program is damaged: its list of files is too long"));
        const QByteArray directory = FReader->ReadBytes(directoryRange);
        if (!directory.isEmpty() && !directory.endsWith('\n'))
            Fail(QStringLiteral("The book attached to this program is damaged: its list of files is cut off"));
        QStringList names = QString::fromUtf8(directory).split(QLatin1Char('\n'));
        // Drops the empty part after the final newline. An empty directory splits into one empty
        // part, so it yields no files.
        names.removeLast();
        // Duplicate names are refused here; on extraction the second copy would hit the NewOnly
        // open and fail.
        std::set<QString> seen;
        for (const QString& name : names) {
            if (!IsSafePackedName(name))
                Fail("Refused: the book names a file outside its folder: " + Quoted(name));
            if (!seen.insert(name).second)
                Fail("The book attached to this program is damaged: it names " + Quoted(name) + " twice");
        }
        FFiles.resize(names.size());
        std::uint64_t cursor = directoryRange.Start;
        // Walks back from the last file, since each file's count sits after its bytes and only
        // each file's end is known.
        for (qsizetype i = names.size() - 1; i >= 0; --i) {
            const TContainerRange range = FReader->PlainEntryByCount(cursor);
            FFiles[i] = {names[i], range};
            cursor = range.Start;
        }
    } catch (const StorageError& e) {
        Fail(QStringLiteral("The book attached to this program is damaged: ") + QString::fromStdString(e.what()));
    }
}

TPublicationPack::~TPublicationPack() = default;

bool TPublicationPack::Contains(const QString& name) const
{
    // A linear search; names are compared exactly, case included.
    return std::any_of(FFiles.begin(), FFiles.end(), [&](const TPackedFile& file) { return file.Name == name; });
}

QStringList TPublicationPack::ExtractTo(const QString& folder)
{
    const QFileInfo target(folder);
    // A file standing at folder is refused, and so is a folder holding anything, hidden entries
    // included.
    if (target.exists() && (!target.isDir() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                     QDir::Hidden | QDir::System)))
        Fail("The folder to extract into must be new or empty: " + folder);
    if (!QDir().mkpath(folder))
        Fail("Cannot create " + folder);
    // base ends in '/', so the prefix check below cannot accept a sibling such as 'outx' for the
    // folder 'out'.
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
    QStringList written;
    for (const TPackedFile& file : FFiles) {
        // A second check on the final path: after cleanPath, any path that is not below base is
        // refused.
        const QString path = QDir::cleanPath(base + file.Name);
        if (!path.startsWith(base))
            Fail("Refused: the book names a file outside its folder: " + Quoted(file.Name));
        if (!QDir().mkpath(QFileInfo(path).path()))
            Fail("Cannot create the folder of " + path);
        QFile out(path);
        // Never through a file or link that stands there already.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            Fail("Cannot write " + path + ": " + out.errorString());
        try {
            FReader->CopyTo(file.Range, out);
        } catch (const StorageError& e) {
            Fail("Cannot extract " + Quoted(file.Name) + ": " + QString::fromStdString(e.what()));
        }
        // Files written before a failure stay on disk; the list is returned only when every file
        // was written.
        if (!out.flush())
            Fail("Cannot write " + path + ": " + out.errorString());
        written << path;
    }
    return written;
}

} // namespace pw
