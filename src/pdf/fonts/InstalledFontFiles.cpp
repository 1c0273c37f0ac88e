#include "pdf/fonts/InstalledFontFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pw::pdf {

std::string ReadFontFile(const std::string& path, std::size_t maxSize, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // Only a regular file has a size to trust (a folder's may be anything).
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return {};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0)
        return {};
    if (size > maxSize) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    std::string data(std::size_t(size), '\0');
    if (!file || !file.read(data.data(), std::streamsize(size)))
        return {};
    return data;
}

std::shared_ptr<const TFontFileBytes> TFontFileBytes::Open(const std::string& path, std::size_t maxSize, bool* tooLarge)
{
    std::string data = ReadFontFile(path, maxSize, tooLarge);
    return data.empty() ? nullptr : std::make_shared<const TFontFileBytes>(std::move(data));
}

TInstalledFontFiles::TInstalledFontFiles(std::size_t capacity) : FCapacity(std::max<std::size_t>(capacity, 1))
{
}

TInstalledFontFiles::TEntry* TInstalledFontFiles::Find(const std::string& path)
{
    const auto found = FEntries.find(path);
    if (found == FEntries.end())
        return nullptr;
    found->second.LastUse = ++FClock;
    return &found->second;
}

TInstalledFontFiles::TEntry& TInstalledFontFiles::Slot(const std::string& path)
{
    if (TEntry* entry = Find(path))
        return *entry;
    if (FEntries.size() >= FCapacity) {
        // Holders of the dropped file's bytes or font keep them alive.
        const auto oldest = std::min_element(FEntries.begin(), FEntries.end(), [](const auto& a, const auto& b) {
            return a.second.LastUse < b.second.LastUse;
        });
        FEntries.erase(oldest);
    }
    TEntry& entry = FEntries[path];
    entry.LastUse = ++FClock;
    return entry;
}

std::shared_ptr<const TFontFileBytes> TInstalledFontFiles::Bytes(const std::string& path, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (const TEntry* entry = Find(path); entry && entry->Bytes)
            return entry->Bytes;
    }
    // Read without the lock, so that other threads need not wait for this
    // file; when two read it at once, the first one kept wins. A file that
    // cannot be read is not kept, and is tried again on the next request.
    std::shared_ptr<const TFontFileBytes> bytes = TFontFileBytes::Open(path, MaxSystemFontFileSize - 1, tooLarge);
    if (!bytes)
        return nullptr;
    std::lock_guard<std::mutex> guard(FLock);
    TEntry& entry = Slot(path);
    if (!entry.Bytes)
        entry.Bytes = std::move(bytes);
    return entry.Bytes;
}

std::shared_ptr<const TPDFTrueTypeParser> TInstalledFontFiles::Font(const std::string& path, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (const TEntry* entry = Find(path); entry && entry->Font)
            return entry->Font;
    }
    std::shared_ptr<const TFontFileBytes> bytes = Bytes(path, tooLarge);
    if (!bytes)
        return nullptr;
    auto font = std::make_shared<TPDFTrueTypeParser>();
    font->LoadShared(bytes->View(), bytes);
    std::lock_guard<std::mutex> guard(FLock);
    TEntry& entry = Slot(path);
    if (!entry.Font) {
        // The entry keeps the bytes that its font holds.
        entry.Bytes = std::move(bytes);
        entry.Font = std::move(font);
    }
    return entry.Font;
}

std::size_t TInstalledFontFiles::Count() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FEntries.size();
}

TInstalledFontFiles& InstalledFontFiles()
{
    // Kept to the end of the process: fonts on other threads may still ask.
    static TInstalledFontFiles* const files = new TInstalledFontFiles();
    return *files;
}

} // namespace pw::pdf
