#pragma once

// The book of a self-contained program: the files of a complete HTML
// publication (index.html, the reader and its data, the pages) appended to
// a copy of the player program, which reads them from the end of its own
// file. After the prefix (the player program) come:
//   each file: its bytes, then its byte count (u32 little-endian);
//   the directory: one line per file in packing order, its name relative
//   to the publication folder with "/" separators (UTF-8, each line ended
//   by "\n"), then the directory's byte count (u32 little-endian);
//   the marker "PWPUB1\r\n" (8 bytes), so a bare player knows it has none.

#include "storage/ContainerReader.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace pw {

// True for a relative name with "/" separators whose components are
// neither empty, "." nor "..", without backslashes or control characters.
bool IsSafePackedName(const QString& name);

// Writes target: the bytes of prefixFile followed by every regular file
// below folder (links are left out), in name order, as the layout above
// says. progress (may be empty) hears (files packed, files in all) after
// each file. The target is replaced only when everything was written;
// raises PublishError otherwise.
void WritePublicationPack(const QString& folder, const QString& prefixFile, const QString& target,
                          const std::function<void(int, int)>& progress = {});

struct TPackedFile {
    QString Name;
    TContainerRange Range;
};

class TPublicationPack {
public:
    // Reads the directory at the end of fileName and checks every name and
    // range before anything is extracted; raises PublishError when the file
    // carries no pack or a damaged one.
    explicit TPublicationPack(const QString& fileName);
    ~TPublicationPack();

    const std::vector<TPackedFile>& Files() const { return FFiles; }
    bool Contains(const QString& name) const;

    // Writes every file below folder, which must be missing or empty; no
    // file is written outside it and none over an existing one. Returns the
    // paths written.
    QStringList ExtractTo(const QString& folder);

private:
    QFile FFile;
    std::unique_ptr<TContainerReader> FReader;
    std::vector<TPackedFile> FFiles;
};

} // namespace pw
