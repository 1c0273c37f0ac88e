/*
 * Byte streams, files named by UTF-16 paths, an ordered list of strings with attached objects,
 * integer lists and sets, and text helpers for searching, replacing, parsing and formatting
 * numbers and times. The streams share one pattern: each class supplies Read, Write and Seek, and
 * the base class builds Size, exact reads and writes, and whole-stream reads on top of those
 * three. The file stream converts a UTF-16 name to a UTF-8 path and works on a POSIX descriptor
 * that it closes itself. WriteWideFileWhole writes through a temporary file in the target's folder
 * and renames it over the target only after the writer succeeds. The string list and the compare
 * helpers share one ordering, which keeps the list's binary search consistent with its sort.
 */
#include "pdf/document/LeafPDFExtra.h"

#include "pdf/document/PDFFileMap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::pdf {

namespace {

// Only ASCII letters are folded, so bytes of multi-byte UTF-8 characters pass through unchanged.
char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char16_t FoldCaseW(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Each comparison gives 0 or 1, so the difference is exactly -1, 0 or 1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Empty (no file) for a name holding a NUL, which the system would cut there and so name another file.
std::string PathOf(const std::u16string& fileName)
{
    if (fileName.find(u'\0') != std::u16string::npos)
        return {};
    // An empty result also comes from an empty name, and every caller in this file treats an empty
    // path as no file.
    return WideToUTF8(fileName);
}

// Rounds plain decimal digits (no sign) to Decimals fraction digits, halves away from zero.
std::string RoundDecimalText(std::string digits, size_t decimals)
{
    const size_t dot = digits.find('.');
    if (dot == std::string::npos)
        return digits;
    const size_t keep = dot + 1 + decimals;
    if (digits.size() <= keep)
        return digits;
    // Only the first dropped digit decides. This rounds half away from zero because the digits
    // carry no sign. Example: "2.675" with 2 decimals keeps "2.67", sees '5' and gives "2.68";
    // "9.96" with 1 decimal carries through both nines to "0.0" and gets the leading "1", giving
    // "10.0".
    const bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (digits.back() == '.')
        digits.pop_back();
    if (!roundUp)
        return digits;
    size_t i = digits.size();
    while (i > 0) {
        --i;
        if (digits[i] == '.')
            continue;
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

// With ignoreCase, only ASCII letters match across case. A start past the end finds nothing on
// either path.
template <typename TChar>
size_t FindText(std::basic_string_view<TChar> s, std::basic_string_view<TChar> sub, size_t from, bool ignoreCase)
{
    if (!ignoreCase)
        return s.find(sub, from);
    if (sub.size() > s.size())
        return std::basic_string_view<TChar>::npos;
    for (size_t i = from; i + sub.size() <= s.size(); ++i) {
        bool equal = true;
        for (size_t k = 0; k < sub.size() && equal; ++k) {
            if constexpr (sizeof(TChar) == 1)
                equal = FoldCase(s[i + k]) == FoldCase(sub[k]);
            else
                equal = FoldCaseW(s[i + k]) == FoldCaseW(sub[k]);
        }
        if (equal)
            return i;
    }
    return std::basic_string_view<TChar>::npos;
}

template <typename TChar>
std::basic_string<TChar> Replace(std::basic_string_view<TChar> s, std::basic_string_view<TChar> old,
                                 std::basic_string_view<TChar> newText, int flags)
{
    // An empty pattern would match at the same place forever, because From would never advance.
    if (old.empty())
        return std::basic_string<TChar>(s);
    std::basic_string<TChar> result;
    size_t from = 0;
    for (;;) {
        const size_t at = FindText(s, old, from, (flags & rfIgnoreCase) != 0);
        if (at == std::basic_string_view<TChar>::npos)
            break;
        result.append(s.substr(from, at - from));
        result.append(newText);
        // The search resumes after the replaced text, so matches never overlap and inserted text
        // is never searched again. Example: "aaa", "aa" to "b", all, gives "ba".
        from = at + old.size();
        if (!(flags & rfReplaceAll))
            break;
    }
    result.append(s.substr(from));
    return result;
}

// Decimal with an optional sign, or hexadecimal after "$"; leading blanks are allowed.
template <typename T> bool ParseIntegerText(std::string_view s, T& value)
{
    // Only spaces are skipped, and only before the number. Trailing text of any kind makes the
    // parse fail, because from_chars must consume every remaining character.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    using TUnsigned = std::make_unsigned_t<T>;
    TUnsigned magnitude = 0;
    // Parsing into the unsigned type means a second sign, such as in "--5" or "$-5", makes the
    // parse fail.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (error != std::errc() || end != s.data() + s.size())
        return false;
    constexpr auto highest = static_cast<TUnsigned>(std::numeric_limits<T>::max());
    // The negative bound is one larger. For int32_t, "-2147483648" passes with magnitude
    // 2147483648 and becomes the lowest value after the two's-complement negation below.
    if (base == 10 && magnitude > highest + (negative ? 1u : 0u))
        return false;
    // Hexadecimal texts may spell the whole unsigned range, as "$FFFFFFFF" for -1.
    const TUnsigned bits = negative ? static_cast<TUnsigned>(0 - magnitude) : magnitude;
    value = static_cast<T>(bits);
    return true;
}

} // namespace

// ---- TStream ----

int64_t TStream::Size()
{
    // Seeking to the end reports the size, and the old position is restored, so callers can ask
    // for the size in the middle of a read.
    const int64_t current = Seek(0, TSeekOrigin::soCurrent);
    const int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(current, TSeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // Any short read is an error here. A count of zero or less reads nothing and never throws.
    if (count > 0 && Read(buffer, count) != count)
        throw PDFError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw PDFError("Stream write error");
}

namespace {

// Room for a whole stream at once. A large buffer is asked for huge pages
// before its first touch: a page fault for every 2 MB instead of every 4
// KB, which is most of what reading a large file into memory costs.
void ReserveForReading(std::string& bytes, int64_t size)
{
    if (size <= 0 || uint64_t(size) >= bytes.max_size())
        return;
    bytes.reserve(std::size_t(size));
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
    // First rounds the buffer start up and Last rounds its end down to 2 MB, so only whole huge
    // pages inside the buffer are advised. Example: start 0x1000 with 5 MB capacity advises
    // 0x200000 to 0x400000. The advice is only a hint, and its result is not checked.
    const uintptr_t first = (begin + Huge - 1) & ~(Huge - 1), last = (begin + bytes.capacity()) & ~(Huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

std::string TStream::ReadAll()
{
    std::string bytes;
    // A stream that cannot return to its start gives an empty text, the same as an empty stream.
    if (Seek(0, TSeekOrigin::soBeginning) != 0)
        return bytes;
    // One buffer of the stream's size, rather than one that grows by copying itself.
    ReserveForReading(bytes, Size());
    std::array<char, 65536> chunk{};
    for (;;) {
        const int64_t got = Read(chunk.data(), static_cast<int64_t>(chunk.size()));
        // Reading stops at the first empty or failed read and leaves the position there. Bytes
        // beyond the reserved size are still appended.
        if (got <= 0)
            break;
        bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    return bytes;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    const auto size = static_cast<int64_t>(FData.size());
    // Seek may leave the position past the end, and reading from there yields nothing.
    if (count <= 0 || FPosition >= size)
        return 0;
    const int64_t n = std::min(count, size - FPosition);
    std::copy_n(FData.data() + FPosition, n, static_cast<char*>(buffer));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    // The check keeps FPosition + Count from overflowing int64_t.
    if (count <= 0 || count > std::numeric_limits<int64_t>::max() - FPosition)
        return 0;
    const int64_t end = FPosition + count;
    // Writing past the end first grows the data, and the gap before the position is filled with
    // zero bytes.
    if (end > static_cast<int64_t>(FData.size())) {
        // A write far past the end that cannot get its memory fails like any other write.
        try {
            FData.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return 0;
        } catch (const std::length_error&) {
            return 0;
        }
    }
    std::copy_n(static_cast<const char*>(buffer), count, FData.data() + FPosition);
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = FPosition;
    else if (origin == TSeekOrigin::soEnd)
        base = static_cast<int64_t>(FData.size());
    // Only upward overflow can happen here, since a negative offset cannot overflow a non-negative
    // base. A target below zero is refused, and the position stays where it was.
    if (offset > std::numeric_limits<int64_t>::max() - base)
        return -1;
    const int64_t target = base + offset;
    if (target < 0)
        return -1;
    FPosition = target;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    try {
        // A negative size empties the stream, and growing pads it with zero bytes. The position is
        // then pulled back inside the new size.
        FData.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
    } catch (const std::bad_alloc&) {
        throw EOSError("The stream's size cannot be set");
    } catch (const std::length_error&) {
        throw EOSError("The stream's size cannot be set");
    }
    FPosition = std::min(FPosition, static_cast<int64_t>(FData.size()));
}

// ---- TLeafPDFWideFileStream ----

TLeafPDFWideFileStream::TLeafPDFWideFileStream(const std::u16string& fileName, uint32_t mode)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO that has no peer. It is cleared
    // again once the check below confirms a regular file. O_CLOEXEC keeps the descriptor out of
    // programs started later.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (mode == fmCreateWide) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // Sharing (Mode / 16) has no meaning for POSIX files; only the access is used.
        const uint32_t access = mode & 3;
        // The low two bits select the access: 0 read, 1 write, 2 both. A 3 and modes above 0x4F
        // are refused.
        if (access == 3 || mode > 0x4F)
            throw EFCreateError("Error");
        flags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    }
    const std::string path = PathOf(fileName);
    if (path.empty())
        throw EFCreateError("Error");
    // Documents that view the file keep the bytes they opened.
    if ((flags & O_ACCMODE) != O_RDONLY)
        TPDFFileMap::DetachFromFile(fileName);
    FHandle = ::open(path.c_str(), flags, 0666);
    if (FHandle < 0)
        throw EFCreateError("Error");
    // Folders, pipes and devices are no files: a pipe could block every read.
    struct stat info {};
    if (::fstat(FHandle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFCreateError("Error");
    }
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
}

TLeafPDFWideFileStream::~TLeafPDFWideFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

void TLeafPDFWideFileStream::Close()
{
    // The handle is cleared before closing, so the destructor never closes it a second time, even
    // when this throws.
    const int handle = FHandle;
    FHandle = -1;
    // Closed even when interrupted; a delayed write error shows here.
    if (handle >= 0 && ::close(handle) != 0 && errno != EINTR)
        throw EOSError("The file cannot be completed");
}

int64_t TLeafPDFWideFileStream::Read(void* buffer, int64_t count)
{
    int64_t done = 0;
    // Interrupted calls are retried. A zero or failed read ends the loop, so a count below Count
    // means end of file or an error. Write below follows the same pattern.
    while (done < count) {
        const ssize_t got = ::read(FHandle, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

int64_t TLeafPDFWideFileStream::Write(const void* buffer, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t put =
            ::write(FHandle, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    return done;
}

int64_t TLeafPDFWideFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    // Returns the new offset, or -1 when lseek fails, which callers such as SetSize compare
    // against.
    return ::lseek(FHandle, static_cast<off_t>(offset), whence);
}

void TLeafPDFWideFileStream::SetSize(int64_t newSize)
{
    // The position moves to NewSize before truncating, so it ends at the new end. Growing pads the
    // file with zero bytes, as ftruncate does.
    if (newSize < 0 || Seek(newSize, TSeekOrigin::soBeginning) != newSize ||
        ::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        throw EOSError("The file's size cannot be set");
}

std::unique_ptr<TLeafPDFWideFileStream> OpenWideFileStream(const std::u16string& fileName, uint32_t mode)
{
    return std::make_unique<TLeafPDFWideFileStream>(fileName, mode);
}

namespace {

// Together with the process id, this makes temporary names differ between threads and between
// processes.
std::atomic<unsigned> TemporaryFiles{0};

// Removes a file when the scope ends, unless it is kept.
class TRemoveUnlessKept {
public:
    explicit TRemoveUnlessKept(std::string path) : FPath(std::move(path)) {}
    ~TRemoveUnlessKept()
    {
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }
    TRemoveUnlessKept(const TRemoveUnlessKept&) = delete;
    TRemoveUnlessKept& operator=(const TRemoveUnlessKept&) = delete;
    void Keep() { FPath.clear(); }

private:
    std::string FPath;
};

} // namespace

bool WriteWideFileWhole(const std::u16string& fileName, const std::function<bool(TStream&)>& write)
{
    std::string path = PathOf(fileName);
    // A trailing slash names a folder, which cannot be replaced by a file.
    if (path.empty() || path.back() == '/')
        throw EFCreateError("Error");
    struct stat named {};
    const bool exists = ::stat(path.c_str(), &named) == 0;
    // Folders, pipes and devices are no files.
    if (exists && !S_ISREG(named.st_mode))
        throw EFCreateError("Error");
    // Resolving links makes the rename replace the linked file instead of the link, with the
    // temporary file placed in that file's folder. If resolving fails, the path stays as given.
    if (exists) {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(path, error);
        if (!error)
            path = real.string();
    }
    // With no slash, Folder is empty and the temporary file goes into the current directory, next
    // to a relative target.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string temporary;
    struct stat taken {};
    // Names already in use are skipped. If another one appears before the open, O_EXCL makes the
    // open fail, and the function throws.
    do
        temporary = folder + ".pw-" + std::to_string(::getpid()) + "-" + std::to_string(TemporaryFiles++) + ".tmp";
    while (::lstat(temporary.c_str(), &taken) == 0);
    const int handle = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0)
        throw EFCreateError("Error");
    // On a false return or an exception, the stream closes the handle first and then this guard
    // removes the temporary file, leaving any existing target untouched.
    TRemoveUnlessKept made(temporary);
    TLeafPDFWideFileStream file(handle);
    if (!write(file))
        return false;
    // Only the permission bits of the replaced file are carried over. A new file gets 0666 less
    // the umask.
    if (exists)
        ::fchmod(handle, named.st_mode & 0777);
    // Closing before the rename lets a delayed write error throw while the old file is still in
    // place.
    file.Close();
    // Both names are in one folder, so the rename replaces the target in one step.
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        throw EOSError("The file cannot be put in place");
    made.Keep();
    return true;
}

bool WideFileExists(const std::u16string& fileName)
{
    struct stat info {};
    const std::string path = PathOf(fileName);
    // stat follows links, so a link to a regular file counts, while folders and devices do not.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RemoveFile(const std::u16string& fileName)
{
    const std::string path = PathOf(fileName);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

namespace {

size_t LastSeparator(const std::u16string& path)
{
    // Both separators count, so Windows-style names split as well.
    return path.find_last_of(u"/\\");
}

} // namespace

std::u16string FileNamePartW(const std::u16string& path)
{
    const size_t at = LastSeparator(path);
    // "a/b.pdf" gives "b.pdf", and a name ending in a separator gives an empty part.
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

std::u16string FolderPartW(const std::u16string& path)
{
    const size_t at = LastSeparator(path);
    // The separator is kept: "a/b.pdf" gives "a/". A bare name gives an empty folder.
    return at == std::u16string::npos ? std::u16string() : path.substr(0, at + 1);
}

std::u16string FullPathW(const std::u16string& widePath)
{
    const std::string path = PathOf(widePath);
    if (path.empty())
        return {};
    std::error_code error;
    // The path is made absolute against the current directory, and "." and ".." are then removed
    // as text. The file need not exist, and links are not resolved.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        return {};
    const std::string text = absolute.lexically_normal().string();
    return UTF8ToWide(text);
}

void InsertIntoStream(TStream& stream, std::string_view data, int64_t offset)
{
    if (data.empty())
        return;
    const int64_t position = stream.Position();
    const int64_t size = stream.Size();
    if (offset < 0 || offset > size)
        throw PDFError("Insert position outside the stream");
    const auto length = static_cast<int64_t>(data.size());
    // Appending the data first grows the stream by Length. The bytes written there only reserve
    // room, since the tail moves over them.
    stream.Seek(size, TSeekOrigin::soBeginning);
    stream.WriteText(data);
    // From the end backwards, so that no byte is overwritten before it has moved.
    std::vector<char> block(65536);
    // Example: size 10, offset 4, data "XY". After the append the size is 12, bytes 4 to 9 move to
    // 6 to 11, and "XY" lands at 4.
    int64_t blockEnd = size;
    while (blockEnd > offset) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size()), blockEnd - offset);
        const int64_t start = blockEnd - n;
        stream.Seek(start, TSeekOrigin::soBeginning);
        stream.ReadBuffer(block.data(), n);
        stream.Seek(start + length, TSeekOrigin::soBeginning);
        stream.WriteBuffer(block.data(), n);
        blockEnd = start;
    }
    stream.Seek(offset, TSeekOrigin::soBeginning);
    stream.WriteText(data);
    // A position at or after the offset shifts with the text it followed. In the example, 7
    // becomes 9 and 2 stays 2.
    stream.Seek(position >= offset ? position + length : position, TSeekOrigin::soBeginning);
}

// ---- TLeafPDFStringList ----

int TLeafPDFStringList::AddObject(const std::string& s, void* obj)
{
    int index = Count();
    // In a sorted list, Find gives the insertion point that keeps the order. An equal string
    // already present returns its index without adding, so a sorted list never takes duplicates.
    if (FSorted && Find(s, index))
        return index;
    InsertObject(index, s, obj);
    return index;
}

void TLeafPDFStringList::AddStrings(const TLeafPDFStringList& other)
{
    // Adding a list to itself would change the items being iterated, so a copy is added instead.
    if (&other == this) {
        const TLeafPDFStringList copy = other;
        AddStrings(copy);
        return;
    }
    for (const TLeafPDFStringItem& item : other.FItems)
        AddObject(item.FString, item.FObject);
}

void TLeafPDFStringList::InsertObject(int index, const std::string& s, void* obj)
{
    // An index outside 0 to Count is ignored without error.
    if (index < 0 || index > Count())
        return;
    if (Count() >= FCapacity)
        Grow();
    FItems.insert(FItems.begin() + index, TLeafPDFStringItem{s, obj});
}

void TLeafPDFStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    FItems.erase(FItems.begin() + index);
}

void TLeafPDFStringList::Clear()
{
    FItems.clear();
    // Memory and the tracked capacity are both released, so the next insert grows from zero again.
    FItems.shrink_to_fit();
    FCapacity = 0;
}

const std::string& TLeafPDFStringList::GetString(int index) const
{
    if (index < 0 || index >= Count())
        throw PDFError("String list index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)].FString;
}

void* TLeafPDFStringList::GetObject(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[static_cast<size_t>(index)].FObject;
}

void TLeafPDFStringList::SetString(int index, const std::string& s)
{
    if (index >= 0 && index < Count())
        FItems[static_cast<size_t>(index)].FString = s;
}

void TLeafPDFStringList::SetObject(int index, void* obj)
{
    if (index >= 0 && index < Count())
        FItems[static_cast<size_t>(index)].FObject = obj;
}

int TLeafPDFStringList::IndexOf(const std::string& s) const
{
    if (FSorted) {
        int index = -1;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (CompareStrings(FItems[static_cast<size_t>(i)].FString, s) == 0)
            return i;
    }
    return -1;
}

int TLeafPDFStringList::IndexOfName(const std::string& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& text = FItems[static_cast<size_t>(i)].FString;
        const size_t eq = text.find('=');
        // The name is the text before the first '='. Items with no '=' never match, and names are
        // compared with the list's own case rule.
        if (eq != std::string::npos && CompareStrings(text.substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

std::string TLeafPDFStringList::GetValue(const std::string& name) const
{
    const int index = IndexOfName(name);
    if (index < 0)
        return {};
    const std::string& text = FItems[static_cast<size_t>(index)].FString;
    // A missing name and an empty value both give an empty text.
    return text.substr(text.find('=') + 1);
}

int TLeafPDFStringList::IndexOfObject(const void* obj) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[static_cast<size_t>(i)].FObject == obj)
            return i;
    }
    return -1;
}

bool TLeafPDFStringList::Find(const std::string& s, int& index) const
{
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    // This is a lower-bound search. On equality it keeps looking left, so Index ends at the first
    // equal item, or at the insertion point when none is equal. Example: items "a", "c" and text
    // "b" give 1 and false.
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int c = CompareStrings(FItems[static_cast<size_t>(middle)].FString, s);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0)
                found = true;
        }
    }
    index = low;
    return found;
}

void TLeafPDFStringList::Exchange(int i, int j)
{
    if (i < 0 || j < 0 || i >= Count() || j >= Count())
        throw PDFError("String list index out of bounds");
    std::swap(FItems[static_cast<size_t>(i)], FItems[static_cast<size_t>(j)]);
}

void TLeafPDFStringList::SetSorted(bool value)
{
    // Turning sorting on orders the items once. Turning it off keeps the current order.
    if (value && !FSorted)
        Sort();
    FSorted = value;
}

void TLeafPDFStringList::Sort()
{
    if (Count() > 1)
        QuickSort(0, Count() - 1);
}

void TLeafPDFStringList::QuickSort(int l, int r)
{
    // std::sort is not stable, so items that compare equal may change their relative order.
    if (l < 0 || r >= Count() || l >= r)
        return;
    // Introsort keeps the depth bounded whatever the order of the items.
    std::sort(FItems.begin() + l, FItems.begin() + r + 1,
              [this](const TLeafPDFStringItem& a, const TLeafPDFStringItem& b) {
                  return CompareStrings(a.FString, b.FString) < 0;
              });
}

int TLeafPDFStringList::CompareStrings(const std::string& a, const std::string& b) const
{
    // Case-sensitive lists still order by folded text first, so both modes keep "a", "B", "c"
    // together in alphabetical order.
    return FCaseSensitive ? CompareTextExact(a, b) : CompareTextIgnoreCase(a, b);
}

void TLeafPDFStringList::SaveToStream(TStream& stream) const
{
    stream.WriteText(GetText());
}

std::string TLeafPDFStringList::GetText() const
{
    std::string text;
    // Every item, the last one included, ends with CR LF.
    for (const TLeafPDFStringItem& item : FItems) {
        text += item.FString;
        text += "\r\n";
    }
    return text;
}

void TLeafPDFStringList::SetText(std::string_view text)
{
    Clear();
    // Empty text gives one empty item, not an empty list.
    if (text.empty()) {
        Add(std::string());
        return;
    }
    size_t p = 0;
    while (p < text.size()) {
        const size_t start = p;
        // A CR LF pair ends one line, while a lone CR, a lone LF or a NUL each ends a line. A
        // break at the very end adds no empty item: "a\r\n" gives ["a"], but "a\n\rb" gives "a",
        // "" and "b".
        while (p < text.size() && text[p] != '\r' && text[p] != '\n' && text[p] != '\0')
            ++p;
        Add(std::string(text.substr(start, p - start)));
        if (p < text.size() && text[p] == '\0') {
            ++p;
            continue;
        }
        if (p < text.size() && text[p] == '\r')
            ++p;
        if (p < text.size() && text[p] == '\n')
            ++p;
    }
}

void TLeafPDFStringList::SetCapacity(int n)
{
    // A capacity below the current count is refused.
    if (n < Count())
        return;
    FCapacity = n;
    FItems.reserve(static_cast<size_t>(n));
}

void TLeafPDFStringList::Grow()
{
    // Capacity grows by 4 up to 8, by 16 up to 64, and by a quarter above that. Example: 100
    // becomes 125.
    int delta = 4;
    if (FCapacity > 64)
        delta = FCapacity / 4;
    else if (FCapacity > 8)
        delta = 16;
    SetCapacity(FCapacity + delta);
}

// ---- integer lists and sets ----

int32_t TLeafPDFIntegerList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw PDFError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)];
}

void TLeafPDFIntegerList::Sort()
{
    std::sort(FItems.begin(), FItems.end());
}

void TSortedNumberList::Add(int32_t value)
{
    // Values added in ascending order keep the list marked sorted, which avoids a sort on the next
    // search.
    if (FList->Count() > 0 && value < FList->GetItem(FList->Count() - 1))
        FSorted = false;
    FList->Add(value);
}

void TSortedNumberList::Sort()
{
    FList->Sort();
    FSorted = true;
}

int32_t TSortedNumberList::NextAbove(int32_t value)
{
    const int n = FList->Count();
    // An empty list gives 0, which cannot be told apart from a stored 0.
    if (n == 0)
        return 0;
    if (!FSorted)
        Sort();
    // Binary search: the first number above Value, found in logarithmic time.
    int low = 0;
    int high = n;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (FList->GetItem(middle) > value)
            high = middle;
        else
            low = middle + 1;
    }
    // With no number above Value, the largest number is returned. Example: for 2, 5 and 9, asking
    // for 5 gives 9, asking for 9 gives 9, and asking for 1 gives 2.
    return FList->GetItem(low < n ? low : n - 1);
}

bool TLPLSortedUniqueIntegerList::Add(uint32_t value)
{
    // The high 16 bits select a page of 65536 one-byte flags, and a page is allocated the first
    // time one of its values is added. Example: 0x12345 uses page 1, slot 0x2345. Add returns
    // false for a value already present.
    const size_t page = value >> 16;
    if (page >= FPages.size())
        FPages.resize(page + 1);
    if (!FPages[page])
        FPages[page] = std::make_unique<uint8_t[]>(65536);
    uint8_t& flag = FPages[page][value & 0xFFFF];
    if (flag)
        return false;
    flag = 1;
    return true;
}

bool TLPLSortedUniqueIntegerList::Contains(uint32_t value) const
{
    const size_t page = value >> 16;
    // A lookup never allocates, and an absent page means none of its values are present.
    return page < FPages.size() && FPages[page] && FPages[page][value & 0xFFFF] != 0;
}

size_t TLPLSortedUniqueIntegerList::AllocatedPages() const
{
    return static_cast<size_t>(std::count_if(FPages.begin(), FPages.end(), [](const auto& page) { return !!page; }));
}

// ---- texts ----

int TextPos(std::string_view sub, std::string_view s)
{
    // Positions count from 1, so 0 means both not found and an empty pattern.
    if (sub.empty())
        return 0;
    const size_t at = s.find(sub);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int TextPosW(std::u16string_view sub, std::u16string_view s)
{
    if (sub.empty())
        return 0;
    const size_t at = s.find(sub);
    return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string SubStr(std::string_view s, int start, int count)
{
    // A start below 1 counts as 1, and a count past the end is clipped. Example: ("abcdef", 0, 3)
    // gives "abc".
    const int64_t first = std::max(start, 1) - 1;
    if (count <= 0 || first >= static_cast<int64_t>(s.size()))
        return {};
    return std::string(s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

std::string TrimText(std::string_view s)
{
    // Every byte up to the space, control characters included, is trimmed. TrimBlanksW removes
    // only spaces.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return std::string(s);
}

std::u16string TrimBlanksW(std::u16string_view s)
{
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ')
        s.remove_suffix(1);
    return std::u16string(s);
}

std::string UpperCaseText(std::string_view s)
{
    std::string upper(s);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string ReplaceSubstring(std::string_view s, std::string_view old, std::string_view newText, int flags)
{
    return Replace(s, old, newText, flags);
}

std::u16string ReplaceSubstringW(std::u16string_view s, std::u16string_view old, std::u16string_view newText, int flags)
{
    return Replace(s, old, newText, flags);
}

int32_t TextToIntDef(std::string_view s, int32_t defaultValue)
{
    int32_t value = 0;
    return ParseIntegerText(s, value) ? value : defaultValue;
}

int64_t TextToInt64Def(std::string_view s, int64_t defaultValue)
{
    int64_t value = 0;
    return ParseIntegerText(s, value) ? value : defaultValue;
}

std::string IntToText(int64_t value)
{
    return std::to_string(value);
}

std::string IntToHexText(uint64_t value, int digits)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
    std::string hex = UpperCaseText(std::string_view(buffer.data(), static_cast<size_t>(result.ptr - buffer.data())));
    // Padding only widens the text, and a longer number is never cut. Example: 255 with 4 digits
    // gives "00FF".
    if (static_cast<int>(hex.size()) < digits)
        hex.insert(0, static_cast<size_t>(digits) - hex.size(), '0');
    return hex;
}

std::string FloatToText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    std::array<char, 64> buffer{};
    // Fifteen significant digits in general form.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 15);
    std::string text(buffer.data(), result.ptr);
    // "1e+20" is written "1E20".
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        std::string exponent = text.substr(e + 1);
        const bool negative = exponent.front() == '-';
        // The exponent loses its '+' and leading zeros, and keeps a '-'. Example: "1.5e-07"
        // becomes "1.5E-7".
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }
    return text;
}

std::string FormatFloatText(std::string_view format, double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    const size_t dot = format.find('.');
    const std::string_view integerPattern = format.substr(0, dot);
    const std::string_view fractionPattern =
        dot == std::string_view::npos ? std::string_view() : format.substr(dot + 1);
    // Each '0' before the dot forces an integer digit. Leading '0's after the dot force fraction
    // digits, and every character after the dot allows one. Example: "0.0#" gives at least one and
    // at most two decimals.
    const auto minInteger = static_cast<size_t>(std::count(integerPattern.begin(), integerPattern.end(), '0'));
    const size_t minFraction = fractionPattern.find_first_not_of('0') == std::string_view::npos
                                   ? fractionPattern.size()
                                   : fractionPattern.find_first_not_of('0');
    const size_t maxFraction = fractionPattern.size();

    // The shortest digits that read back as Value, in plain notation, then rounded as written.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed);
    // Rounding works on the shortest decimal text, not on the binary value: 2.675 with two
    // decimals gives "2.68" even though the stored double lies slightly below 2.675.
    std::string digits = RoundDecimalText(std::string(buffer.data(), result.ptr), maxFraction);
    std::string whole = digits.substr(0, digits.find('.'));
    std::string fraction = digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.') + 1);
    while (fraction.size() > minFraction && fraction.back() == '0')
        fraction.pop_back();
    while (fraction.size() < minFraction)
        fraction.push_back('0');
    // Leading zeros go, so an all-zero integer part becomes empty unless the pattern forces
    // digits.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() < minInteger)
        whole.insert(0, minInteger - whole.size(), '0');
    std::string text = fraction.empty() ? whole : whole + "." + fraction;
    // Example: 0.004 with "#.##" rounds to "0.00", keeps neither part, and falls back to "0".
    if (text.empty())
        text = "0";
    const bool isZero = text.find_first_not_of("0.") == std::string::npos;
    // A value that rounds to zero loses its sign, so -0.004 with "#.##" gives "0".
    return value < 0 && !isZero ? "-" + text : text;
}

std::string FormatDateTimeText(std::string_view format, const std::tm& dateTime)
{
    struct TToken {
        std::string_view Text;
        int Value;
        int Width;
    };
    // Tokens are tried in table order at each place, so "yyyy" wins over "yy". Matching is
    // case-sensitive, and minutes are "nn" because "mm" always means the month.
    const TToken tokens[] = {
        {"yyyy", dateTime.tm_year + 1900, 4}, {"yy", (dateTime.tm_year + 1900) % 100, 2},
        {"mm", dateTime.tm_mon + 1, 2},       {"dd", dateTime.tm_mday, 2},
        {"hh", dateTime.tm_hour, 2},          {"nn", dateTime.tm_min, 2},
        {"ss", dateTime.tm_sec, 2},
    };
    std::string text;
    size_t p = 0;
    while (p < format.size()) {
        bool matched = false;
        for (const TToken& token : tokens) {
            if (format.substr(p, token.Text.size()) == token.Text) {
                text += PadNumber(token.Value, token.Width);
                p += token.Text.size();
                matched = true;
                break;
            }
        }
        // Any character that starts no token, including uppercase letters, is copied as it stands.
        if (!matched)
            text.push_back(format[p++]);
    }
    return text;
}

std::string CopyText(std::string_view s)
{
    return std::string(s);
}

int CompareTextIgnoreCase(std::string_view left, std::string_view right)
{
    const size_t n = std::min(left.size(), right.size());
    for (size_t i = 0; i < n; ++i) {
        // Folded bytes compare as unsigned, so bytes above 0x7F sort after ASCII. Example: "abc"
        // against "ABD" gives -1.
        const auto a = static_cast<unsigned char>(FoldCase(left[i]));
        const auto b = static_cast<unsigned char>(FoldCase(right[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    return Sign(static_cast<int>(left.size() > right.size()) - static_cast<int>(left.size() < right.size()));
}

int CompareTextExact(std::string_view a, std::string_view b)
{
    // Exact order refines the folded order, so a sorted case-sensitive list is also sorted
    // ignoring case.
    const int folded = CompareTextIgnoreCase(a, b);
    if (folded != 0)
        return folded;
    // Texts equal but for case: the lower-case letter sorts first, as in a dictionary.
    for (size_t i = 0; i < a.size(); ++i) {
        // Equal folded texts have the same length, so b[i] is in range, and a difference here is
        // only one of case. Example: "a" against "A" gives -1.
        if (a[i] != b[i])
            return a[i] >= 'a' && a[i] <= 'z' ? -1 : 1;
    }
    return 0;
}

} // namespace pw::pdf
