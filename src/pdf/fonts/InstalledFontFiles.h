#pragma once

// The installed font files that stand in for fonts a PDF does not embed. Each
// file is read and parsed once for the process and then shared unchanged by
// the fonts of every page, on every thread.

#include "pdf/fonts/LeafPDFTrueTypeParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pw::pdf {

// System font files of this size or above are not read.
inline constexpr std::size_t MaxSystemFontFileSize = 104857600;

// The bytes of a file of at most maxSize bytes; empty when it cannot be read
// or is larger (tooLarge, when given, then tells which).
std::string ReadFontFile(const std::string& path, std::size_t maxSize = MaxSystemFontFileSize,
                         bool* tooLarge = nullptr);

// The bytes of a font file, read into memory once; they never change. (A
// mapping would save the copy but turn a file cut short while the program
// runs into a crash.)
class TFontFileBytes {
public:
    // The file's bytes; null when it cannot be read, is empty or is larger
    // than maxSize (tooLarge, when given, then tells which).
    static std::shared_ptr<const TFontFileBytes> Open(const std::string& path, std::size_t maxSize,
                                                      bool* tooLarge = nullptr);
    explicit TFontFileBytes(std::string data) : FData(std::move(data)) {}
    TFontFileBytes(const TFontFileBytes&) = delete;
    TFontFileBytes& operator=(const TFontFileBytes&) = delete;

    std::string_view View() const { return FData; }

private:
    std::string FData;
};

// Files by path, each read on first request; safe to use from several
// threads. What it hands out stays valid while held, also after the file
// has left the cache.
class TInstalledFontFiles {
public:
    // Installed stand-ins are few: a page seldom needs more than a handful.
    static constexpr std::size_t DefaultCapacity = 32;

    // Keeps at most capacity files (at least one), dropping the one used
    // least recently for a new one.
    explicit TInstalledFontFiles(std::size_t capacity = DefaultCapacity);
    TInstalledFontFiles(const TInstalledFontFiles&) = delete;
    TInstalledFontFiles& operator=(const TInstalledFontFiles&) = delete;

    // The file's bytes; null when it cannot be read or is not smaller than
    // MaxSystemFontFileSize (tooLarge, when given, then tells which).
    std::shared_ptr<const TFontFileBytes> Bytes(const std::string& path, bool* tooLarge = nullptr);
    // The file parsed as an sfnt font (the first font of a collection),
    // holding the bytes without a copy; null when there are no bytes.
    std::shared_ptr<const TPDFTrueTypeParser> Font(const std::string& path, bool* tooLarge = nullptr);
    // The files kept now.
    std::size_t Count() const;

private:
    struct TEntry {
        std::shared_ptr<const TFontFileBytes> Bytes;
        std::shared_ptr<const TPDFTrueTypeParser> Font;
        uint64_t LastUse = 0;
    };
    // The path's entry, made (after dropping the least recently used one
    // when full) when there is none; FLock is held.
    TEntry& Slot(const std::string& path);
    // The path's entry when there is one; FLock is held.
    TEntry* Find(const std::string& path);

    mutable std::mutex FLock;
    std::size_t FCapacity;
    uint64_t FClock = 0;
    std::unordered_map<std::string, TEntry> FEntries;
};

// The process-wide installed font files; never freed.
TInstalledFontFiles& InstalledFontFiles();

} // namespace pw::pdf
