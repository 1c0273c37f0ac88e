#pragma once

// The bytes of one file, mapped read-only once per process: every document
// that opens the same file (same device, inode, size and modification time)
// views the same map, so that the import's page threads and the window's
// document hold one copy between them.
//
// Another program may cut the file while it is mapped; the next read of a
// page past its new end would raise SIGBUS. A process-wide handler puts zero
// pages in place of the rest of the map instead and marks the map changed:
// the read goes on with zeros, which the parsers treat as any damaged data,
// and the reader asks Changed() once its work is done and drops that work.
// When this process itself rewrites a mapped file (a document saved over
// the file it was opened from), the maps of that file first copy their bytes
// into memory, so that their documents keep the bytes they opened.

#include <atomic>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace pw::pdf {

class TPDFFileMap {
public:
    ~TPDFFileMap();
    TPDFFileMap(const TPDFFileMap&) = delete;
    TPDFFileMap& operator=(const TPDFFileMap&) = delete;

    // The live map of the file when the file is unchanged since it was
    // mapped, else a new one. None when the file cannot be opened as a
    // regular file, is empty, or cannot be mapped: the caller reads it.
    static std::shared_ptr<const TPDFFileMap> Open(const std::u16string& fileName);

    std::string_view Bytes() const { return {FData, FSize}; }
    // The file was cut, written or replaced in place since it was mapped:
    // what was read from the map may be zeros or newer data.
    bool Changed() const;
    // How many maps the process holds.
    static int LiveCount();
    // Drops from this process's memory the whole pages of [begin, end) that
    // lie in a live map and have been read: a reader that has passed them
    // lets them go, and a later read fetches them from the file again.
    // Bytes outside every map are left alone.
    static void LetGo(const char* begin, const char* end);
    // Called before this process writes to the file: every live map of it
    // copies its bytes into memory of its own and stops following the file.
    static void DetachFromFile(const std::u16string& fileName);

private:
    TPDFFileMap() = default;
    void Detach() const;

    int FHandle = -1;
    const char* FData = nullptr;
    std::size_t FSize = 0;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    timespec FModified{};
    // Its entry in the table the SIGBUS handler reads; -1 when it has none.
    int FGuard = -1;
    // The bytes were copied into memory: the file no longer changes them.
    mutable std::atomic<bool> FDetached{false};
};

} // namespace pw::pdf
