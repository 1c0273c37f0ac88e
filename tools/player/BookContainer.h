#pragma once

// The book that publishing appends to a copy of the player program: the
// project container read from the file's end, seen as a list of files under
// the names they get in the published folder ("files\res\pages\...").

#include "storage/ContainerReader.h"

#include <QFile>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace pw {

class TMBook;
class TPWProject;

class TPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TBookEntry {
    // Stored form, backslashes, relative to the extraction folder.
    QString Name;
    TContainerRange Range;
};

class TBookContainer {
public:
    // Reads the two XMLs and every entry they record; raises TPlayerError
    // when the file carries no book or a damaged one.
    explicit TBookContainer(const QString& fileName);
    ~TBookContainer();

    const std::vector<TBookEntry>& Entries() const { return FEntries; }

    // Writes every entry below folder, which must be missing or empty. All
    // names are checked before the first byte is written: a container with
    // one name that would leave the folder is refused as a whole. Returns
    // the native paths written.
    QStringList ExtractTo(const QString& folder);

private:
    void Add(const QString& name, const TContainerRange& range);
    void AddGroup(std::uint32_t pos, std::uint32_t size, const QString& folder, bool buttons);
    void CollectEntries();

    QFile FFile;
    std::unique_ptr<TContainerReader> FReader;
    std::unique_ptr<TPWProject> FProject;
    std::unique_ptr<TMBook> FBook;
    std::vector<TBookEntry> FEntries;
};

} // namespace pw
