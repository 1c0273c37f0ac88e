#include "pdf/document/PDFFileMap.h"

#include "pdf/document/LeafPDFUnicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::pdf {

namespace {

// One live map as the SIGBUS handler sees it: only lock-free atomics, so
// that the handler may read them at any moment.
struct TGuard {
    std::atomic<bool> Used{false};
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0};
    std::atomic<bool> Faulted{false};
};

static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// More maps at once than any import holds; a file beyond them is read instead.
constexpr int GuardCount = 256;
TGuard Guards[GuardCount];
uintptr_t PageSize = 4096;
struct sigaction PreviousBusAction {};
std::once_flag HandlerInstalled;

std::mutex RegistryLock;
std::vector<std::weak_ptr<const TPDFFileMap>> Registry;
std::atomic<int> LiveMaps{0};

void OnBusError(int signalNumber, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (TGuard& guard : Guards) {
        const uintptr_t begin = guard.Begin.load();
        const uintptr_t end = guard.End.load();
        if (begin == 0 || address < begin || address >= end)
            continue;
        // The file was cut: the rest of the map reads as zeros from here on.
        guard.Faulted.store(true);
        const uintptr_t page = address & ~(PageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED)
            return;
        break;
    }
    // Not one of ours: handled as it would be without this handler.
    if ((PreviousBusAction.sa_flags & SA_SIGINFO) != 0 && PreviousBusAction.sa_sigaction) {
        PreviousBusAction.sa_sigaction(signalNumber, info, context);
        return;
    }
    if ((PreviousBusAction.sa_flags & SA_SIGINFO) == 0 && PreviousBusAction.sa_handler != SIG_DFL &&
        PreviousBusAction.sa_handler != SIG_IGN) {
        PreviousBusAction.sa_handler(signalNumber);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    // Blocked while this handler runs: delivered, and fatal, once it returns.
    ::raise(SIGBUS);
}

void InstallHandler()
{
    std::call_once(HandlerInstalled, [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        if (size > 0)
            PageSize = static_cast<uintptr_t>(size);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        ::sigaction(SIGBUS, &action, &PreviousBusAction);
    });
}

int ClaimGuard(const char* data, std::size_t size)
{
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = begin + ((size + PageSize - 1) & ~(PageSize - 1));
    for (int i = 0; i < GuardCount; ++i) {
        bool free = false;
        if (!Guards[i].Used.compare_exchange_strong(free, true))
            continue;
        Guards[i].Faulted.store(false);
        Guards[i].End.store(end);
        Guards[i].Begin.store(begin);
        return i;
    }
    return -1;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

TPDFFileMap::~TPDFFileMap()
{
    if (FGuard >= 0) {
        Guards[FGuard].Begin.store(0);
        Guards[FGuard].End.store(0);
    }
    if (FData)
        ::munmap(const_cast<char*>(FData), FSize);
    if (FGuard >= 0)
        Guards[FGuard].Used.store(false);
    if (FHandle >= 0)
        ::close(FHandle);
    --LiveMaps;
}

std::shared_ptr<const TPDFFileMap> TPDFFileMap::Open(const std::u16string& fileName)
{
    if (fileName.empty() || fileName.find(u'\0') != std::u16string::npos)
        return {};
    const std::string path = WideToUTF8(fileName);
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_size <= 0)
        return {};

    // Under the lock, so that page threads opening one file at once share one map.
    std::lock_guard lock(RegistryLock);
    std::erase_if(Registry, [](const std::weak_ptr<const TPDFFileMap>& entry) { return entry.expired(); });
    for (const std::weak_ptr<const TPDFFileMap>& entry : Registry) {
        std::shared_ptr<const TPDFFileMap> live = entry.lock();
        if (live && !live->FDetached.load() && live->FDevice == named.st_dev && live->FInode == named.st_ino &&
            live->FSize == static_cast<std::size_t>(named.st_size) && SameTime(live->FModified, named.st_mtim) &&
            !live->Changed())
            return live;
    }

    InstallHandler();
    // Counted from here: the destructor counts every map down.
    ++LiveMaps;
    std::shared_ptr<TPDFFileMap> map(new TPDFFileMap);
    // Non-blocking, so that a pipe put in the file's place cannot hold the open.
    map->FHandle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened {};
    if (map->FHandle < 0 || ::fstat(map->FHandle, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size <= 0 ||
        static_cast<uintmax_t>(opened.st_size) > SIZE_MAX)
        return {};
    const auto size = static_cast<std::size_t>(opened.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, map->FHandle, 0);
    if (data == MAP_FAILED)
        return {};
    map->FData = static_cast<const char*>(data);
    map->FSize = size;
    map->FDevice = opened.st_dev;
    map->FInode = opened.st_ino;
    map->FModified = opened.st_mtim;
    // Without a guard a cut file would end the process: such a file is read instead.
    map->FGuard = ClaimGuard(map->FData, size);
    if (map->FGuard < 0)
        return {};
    Registry.push_back(map);
    return map;
}

bool TPDFFileMap::Changed() const
{
    if (FGuard >= 0 && Guards[FGuard].Faulted.load())
        return true;
    if (FDetached.load())
        return false;
    struct stat info {};
    if (::fstat(FHandle, &info) != 0)
        return true;
    return static_cast<std::size_t>(info.st_size) != FSize || !SameTime(info.st_mtim, FModified);
}

int TPDFFileMap::LiveCount()
{
    return LiveMaps.load();
}

void TPDFFileMap::LetGo(const char* begin, const char* end)
{
    if (LiveMaps.load() == 0 || !begin || end <= begin)
        return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + PageSize - 1) & ~(PageSize - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(PageSize - 1);
    if (to <= from)
        return;
    // Under the lock that detaching takes: a detached map's pages are its
    // only copy, and dropping them would lose the bytes.
    std::lock_guard lock(RegistryLock);
    for (const std::weak_ptr<const TPDFFileMap>& entry : Registry) {
        const std::shared_ptr<const TPDFFileMap> live = entry.lock();
        if (!live || live->FDetached.load())
            continue;
        const auto data = reinterpret_cast<uintptr_t>(live->FData);
        if (from < data || to > data + live->FSize)
            continue;
        if (live->FGuard < 0 || !Guards[live->FGuard].Faulted.load())
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        return;
    }
}

void TPDFFileMap::DetachFromFile(const std::u16string& fileName)
{
    if (LiveMaps.load() == 0 || fileName.empty() || fileName.find(u'\0') != std::u16string::npos)
        return;
    struct stat named {};
    if (::stat(WideToUTF8(fileName).c_str(), &named) != 0)
        return;
    std::lock_guard lock(RegistryLock);
    for (const std::weak_ptr<const TPDFFileMap>& entry : Registry)
        if (std::shared_ptr<const TPDFFileMap> live = entry.lock();
            live && !live->FDetached.load() && live->FDevice == named.st_dev && live->FInode == named.st_ino)
            live->Detach();
}

void TPDFFileMap::Detach() const
{
    // Truncating a file drops even the private copies of its mapped pages:
    // the bytes move to memory of their own, put in place at the same
    // address, so that the views into them stay valid.
    void* copy = ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
        return;
    struct stat info {};
    const std::size_t present =
        ::fstat(FHandle, &info) == 0 ? std::min(FSize, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))) : 0;
    // What lies past the file's end reads as zeros, as through the guard.
    std::memcpy(copy, FData, present);
    ::mprotect(copy, FSize, PROT_READ);
    if (::mremap(copy, FSize, FSize, MREMAP_MAYMOVE | MREMAP_FIXED, const_cast<char*>(FData)) == MAP_FAILED) {
        ::munmap(copy, FSize);
        return;
    }
    FDetached.store(true);
}

} // namespace pw::pdf
