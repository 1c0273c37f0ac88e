#include "pdf/document/LeafPDFExtra.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::pdf {

namespace {

char FoldCase(char C)
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

char16_t FoldCaseW(char16_t C)
{
    return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C - u'A' + u'a') : C;
}

int Sign(int Value)
{
    return (Value > 0) - (Value < 0);
}

// Empty (no file) for a name holding a NUL, which the system would cut there and so name another file.
std::string PathOf(const std::u16string& FileName)
{
    if (FileName.find(u'\0') != std::u16string::npos)
        return {};
    return WideToUTF8(FileName);
}

// Rounds plain decimal digits (no sign) to Decimals fraction digits, halves away from zero.
std::string RoundDecimalText(std::string Digits, size_t Decimals)
{
    const size_t dot = Digits.find('.');
    if (dot == std::string::npos)
        return Digits;
    const size_t keep = dot + 1 + Decimals;
    if (Digits.size() <= keep)
        return Digits;
    const bool roundUp = Digits[keep] >= '5';
    Digits.resize(keep);
    if (Digits.back() == '.')
        Digits.pop_back();
    if (!roundUp)
        return Digits;
    size_t i = Digits.size();
    while (i > 0) {
        --i;
        if (Digits[i] == '.')
            continue;
        if (Digits[i] != '9') {
            ++Digits[i];
            return Digits;
        }
        Digits[i] = '0';
    }
    return "1" + Digits;
}

template <typename TChar>
size_t FindText(std::basic_string_view<TChar> S, std::basic_string_view<TChar> Sub, size_t From, bool IgnoreCase)
{
    if (!IgnoreCase)
        return S.find(Sub, From);
    if (Sub.size() > S.size())
        return std::basic_string_view<TChar>::npos;
    for (size_t i = From; i + Sub.size() <= S.size(); ++i) {
        bool equal = true;
        for (size_t k = 0; k < Sub.size() && equal; ++k) {
            if constexpr (sizeof(TChar) == 1)
                equal = FoldCase(S[i + k]) == FoldCase(Sub[k]);
            else
                equal = FoldCaseW(S[i + k]) == FoldCaseW(Sub[k]);
        }
        if (equal)
            return i;
    }
    return std::basic_string_view<TChar>::npos;
}

template <typename TChar>
std::basic_string<TChar> Replace(std::basic_string_view<TChar> S, std::basic_string_view<TChar> Old,
                                 std::basic_string_view<TChar> New, int Flags)
{
    if (Old.empty())
        return std::basic_string<TChar>(S);
    std::basic_string<TChar> result;
    size_t from = 0;
    for (;;) {
        const size_t at = FindText(S, Old, from, (Flags & rfIgnoreCase) != 0);
        if (at == std::basic_string_view<TChar>::npos)
            break;
        result.append(S.substr(from, at - from));
        result.append(New);
        from = at + Old.size();
        if (!(Flags & rfReplaceAll))
            break;
    }
    result.append(S.substr(from));
    return result;
}

// Decimal with an optional sign, or hexadecimal after "$"; leading blanks are allowed.
template <typename T> bool ParseIntegerText(std::string_view S, T& Value)
{
    while (!S.empty() && S.front() == ' ')
        S.remove_prefix(1);
    bool negative = false;
    if (!S.empty() && (S.front() == '-' || S.front() == '+')) {
        negative = S.front() == '-';
        S.remove_prefix(1);
    }
    int base = 10;
    if (!S.empty() && S.front() == '$') {
        base = 16;
        S.remove_prefix(1);
    }
    if (S.empty())
        return false;
    using TUnsigned = std::make_unsigned_t<T>;
    TUnsigned magnitude = 0;
    const auto [end, error] = std::from_chars(S.data(), S.data() + S.size(), magnitude, base);
    if (error != std::errc() || end != S.data() + S.size())
        return false;
    constexpr auto highest = static_cast<TUnsigned>(std::numeric_limits<T>::max());
    if (base == 10 && magnitude > highest + (negative ? 1u : 0u))
        return false;
    // Hexadecimal texts may spell the whole unsigned range, as "$FFFFFFFF" for -1.
    const TUnsigned bits = negative ? static_cast<TUnsigned>(0 - magnitude) : magnitude;
    Value = static_cast<T>(bits);
    return true;
}

} // namespace

// ---- TStream ----

int64_t TStream::Size()
{
    const int64_t current = Seek(0, TSeekOrigin::soCurrent);
    const int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(current, TSeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    if (Count > 0 && Read(Buffer, Count) != Count)
        throw PDFError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count > 0 && Write(Buffer, Count) != Count)
        throw PDFError("Stream write error");
}

std::string TStream::ReadAll()
{
    std::string bytes;
    if (Seek(0, TSeekOrigin::soBeginning) != 0)
        return bytes;
    std::array<char, 65536> chunk{};
    for (;;) {
        const int64_t got = Read(chunk.data(), static_cast<int64_t>(chunk.size()));
        if (got <= 0)
            break;
        bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    return bytes;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    const auto size = static_cast<int64_t>(data_.size());
    if (Count <= 0 || position_ >= size)
        return 0;
    const int64_t n = std::min(Count, size - position_);
    std::copy_n(data_.data() + position_, n, static_cast<char*>(Buffer));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || Count > std::numeric_limits<int64_t>::max() - position_)
        return 0;
    const int64_t end = position_ + Count;
    if (end > static_cast<int64_t>(data_.size())) {
        // A write far past the end that cannot get its memory fails like any other write.
        try {
            data_.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return 0;
        } catch (const std::length_error&) {
            return 0;
        }
    }
    std::copy_n(static_cast<const char*>(Buffer), Count, data_.data() + position_);
    position_ = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        base = position_;
    else if (Origin == TSeekOrigin::soEnd)
        base = static_cast<int64_t>(data_.size());
    if (Offset > std::numeric_limits<int64_t>::max() - base)
        return -1;
    const int64_t target = base + Offset;
    if (target < 0)
        return -1;
    position_ = target;
    return position_;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    try {
        data_.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    } catch (const std::bad_alloc&) {
        throw EOSError("The stream's size cannot be set");
    } catch (const std::length_error&) {
        throw EOSError("The stream's size cannot be set");
    }
    position_ = std::min(position_, static_cast<int64_t>(data_.size()));
}

// ---- TLeafPDFWideFileStream ----

TLeafPDFWideFileStream::TLeafPDFWideFileStream(const std::u16string& FileName, uint32_t Mode)
{
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (Mode == fmCreateWide) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // Sharing (Mode / 16) has no meaning for POSIX files; only the access is used.
        const uint32_t access = Mode & 3;
        if (access == 3 || Mode > 0x4F)
            throw EFCreateError("Error");
        flags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    }
    const std::string path = PathOf(FileName);
    if (path.empty())
        throw EFCreateError("Error");
    handle_ = ::open(path.c_str(), flags, 0666);
    if (handle_ < 0)
        throw EFCreateError("Error");
    // Folders, pipes and devices are no files: a pipe could block every read.
    struct stat info {};
    if (::fstat(handle_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle_);
        handle_ = -1;
        throw EFCreateError("Error");
    }
    ::fcntl(handle_, F_SETFL, ::fcntl(handle_, F_GETFL) & ~O_NONBLOCK);
}

TLeafPDFWideFileStream::~TLeafPDFWideFileStream()
{
    if (handle_ >= 0)
        ::close(handle_);
}

int64_t TLeafPDFWideFileStream::Read(void* Buffer, int64_t Count)
{
    int64_t done = 0;
    while (done < Count) {
        const ssize_t got = ::read(handle_, static_cast<char*>(Buffer) + done, static_cast<size_t>(Count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

int64_t TLeafPDFWideFileStream::Write(const void* Buffer, int64_t Count)
{
    int64_t done = 0;
    while (done < Count) {
        const ssize_t put =
            ::write(handle_, static_cast<const char*>(Buffer) + done, static_cast<size_t>(Count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    return done;
}

int64_t TLeafPDFWideFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    return ::lseek(handle_, static_cast<off_t>(Offset), whence);
}

void TLeafPDFWideFileStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0 || Seek(NewSize, TSeekOrigin::soBeginning) != NewSize ||
        ::ftruncate(handle_, static_cast<off_t>(NewSize)) != 0)
        throw EOSError("The file's size cannot be set");
}

std::unique_ptr<TLeafPDFWideFileStream> OpenWideFileStream(const std::u16string& FileName, uint32_t Mode)
{
    return std::make_unique<TLeafPDFWideFileStream>(FileName, Mode);
}

bool WideFileExists(const std::u16string& FileName)
{
    struct stat info {};
    const std::string path = PathOf(FileName);
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RemoveFile(const std::u16string& FileName)
{
    const std::string path = PathOf(FileName);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

namespace {

size_t LastSeparator(const std::u16string& Path)
{
    return Path.find_last_of(u"/\\");
}

} // namespace

std::u16string FileNamePartW(const std::u16string& Path)
{
    const size_t at = LastSeparator(Path);
    return at == std::u16string::npos ? Path : Path.substr(at + 1);
}

std::u16string FolderPartW(const std::u16string& Path)
{
    const size_t at = LastSeparator(Path);
    return at == std::u16string::npos ? std::u16string() : Path.substr(0, at + 1);
}

std::u16string FullPathW(const std::u16string& Path)
{
    const std::string path = PathOf(Path);
    if (path.empty())
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error)
        return {};
    const std::string text = absolute.lexically_normal().string();
    return UTF8ToWide(text);
}

void InsertIntoStream(TStream& Stream, std::string_view Data, int64_t Offset)
{
    if (Data.empty())
        return;
    const int64_t position = Stream.Position();
    const int64_t size = Stream.Size();
    if (Offset < 0 || Offset > size)
        throw PDFError("Insert position outside the stream");
    const auto length = static_cast<int64_t>(Data.size());
    Stream.Seek(size, TSeekOrigin::soBeginning);
    Stream.WriteText(Data);
    // From the end backwards, so that no byte is overwritten before it has moved.
    std::vector<char> block(65536);
    int64_t blockEnd = size;
    while (blockEnd > Offset) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size()), blockEnd - Offset);
        const int64_t start = blockEnd - n;
        Stream.Seek(start, TSeekOrigin::soBeginning);
        Stream.ReadBuffer(block.data(), n);
        Stream.Seek(start + length, TSeekOrigin::soBeginning);
        Stream.WriteBuffer(block.data(), n);
        blockEnd = start;
    }
    Stream.Seek(Offset, TSeekOrigin::soBeginning);
    Stream.WriteText(Data);
    Stream.Seek(position >= Offset ? position + length : position, TSeekOrigin::soBeginning);
}

// ---- TLeafPDFStringList ----

int TLeafPDFStringList::AddObject(const std::string& S, void* Obj)
{
    int index = Count();
    if (sorted_ && Find(S, index))
        return index;
    InsertObject(index, S, Obj);
    return index;
}

void TLeafPDFStringList::AddStrings(const TLeafPDFStringList& Other)
{
    if (&Other == this) {
        const TLeafPDFStringList copy = Other;
        AddStrings(copy);
        return;
    }
    for (const TLeafPDFStringItem& item : Other.items_)
        AddObject(item.FString, item.FObject);
}

void TLeafPDFStringList::InsertObject(int Index, const std::string& S, void* Obj)
{
    if (Index < 0 || Index > Count())
        return;
    if (Count() >= capacity_)
        Grow();
    items_.insert(items_.begin() + Index, TLeafPDFStringItem{S, Obj});
}

void TLeafPDFStringList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    items_.erase(items_.begin() + Index);
}

void TLeafPDFStringList::Clear()
{
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
}

const std::string& TLeafPDFStringList::GetString(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw PDFError("String list index out of bounds (" + std::to_string(Index) + ")");
    return items_[static_cast<size_t>(Index)].FString;
}

void* TLeafPDFStringList::GetObject(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return items_[static_cast<size_t>(Index)].FObject;
}

void TLeafPDFStringList::SetString(int Index, const std::string& S)
{
    if (Index >= 0 && Index < Count())
        items_[static_cast<size_t>(Index)].FString = S;
}

void TLeafPDFStringList::SetObject(int Index, void* Obj)
{
    if (Index >= 0 && Index < Count())
        items_[static_cast<size_t>(Index)].FObject = Obj;
}

int TLeafPDFStringList::IndexOf(const std::string& S) const
{
    if (sorted_) {
        int index = -1;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (CompareStrings(items_[static_cast<size_t>(i)].FString, S) == 0)
            return i;
    }
    return -1;
}

int TLeafPDFStringList::IndexOfName(const std::string& Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& text = items_[static_cast<size_t>(i)].FString;
        const size_t eq = text.find('=');
        if (eq != std::string::npos && CompareStrings(text.substr(0, eq), Name) == 0)
            return i;
    }
    return -1;
}

std::string TLeafPDFStringList::GetValue(const std::string& Name) const
{
    const int index = IndexOfName(Name);
    if (index < 0)
        return {};
    const std::string& text = items_[static_cast<size_t>(index)].FString;
    return text.substr(text.find('=') + 1);
}

int TLeafPDFStringList::IndexOfObject(const void* Obj) const
{
    for (int i = 0; i < Count(); ++i) {
        if (items_[static_cast<size_t>(i)].FObject == Obj)
            return i;
    }
    return -1;
}

bool TLeafPDFStringList::Find(const std::string& S, int& Index) const
{
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int c = CompareStrings(items_[static_cast<size_t>(middle)].FString, S);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0)
                found = true;
        }
    }
    Index = low;
    return found;
}

void TLeafPDFStringList::Exchange(int I, int J)
{
    if (I < 0 || J < 0 || I >= Count() || J >= Count())
        throw PDFError("String list index out of bounds");
    std::swap(items_[static_cast<size_t>(I)], items_[static_cast<size_t>(J)]);
}

void TLeafPDFStringList::SetSorted(bool Value)
{
    if (Value && !sorted_)
        Sort();
    sorted_ = Value;
}

void TLeafPDFStringList::Sort()
{
    if (Count() > 1)
        QuickSort(0, Count() - 1);
}

void TLeafPDFStringList::QuickSort(int L, int R)
{
    if (L < 0 || R >= Count() || L >= R)
        return;
    // Introsort keeps the depth bounded whatever the order of the items.
    std::sort(items_.begin() + L, items_.begin() + R + 1,
              [this](const TLeafPDFStringItem& a, const TLeafPDFStringItem& b) {
                  return CompareStrings(a.FString, b.FString) < 0;
              });
}

int TLeafPDFStringList::CompareStrings(const std::string& A, const std::string& B) const
{
    return caseSensitive_ ? CompareTextExact(A, B) : CompareTextIgnoreCase(A, B);
}

void TLeafPDFStringList::SaveToStream(TStream& Stream) const
{
    Stream.WriteText(GetText());
}

std::string TLeafPDFStringList::GetText() const
{
    std::string text;
    for (const TLeafPDFStringItem& item : items_) {
        text += item.FString;
        text += "\r\n";
    }
    return text;
}

void TLeafPDFStringList::SetText(std::string_view Text)
{
    Clear();
    if (Text.empty()) {
        Add(std::string());
        return;
    }
    size_t p = 0;
    while (p < Text.size()) {
        const size_t start = p;
        while (p < Text.size() && Text[p] != '\r' && Text[p] != '\n' && Text[p] != '\0')
            ++p;
        Add(std::string(Text.substr(start, p - start)));
        if (p < Text.size() && Text[p] == '\0') {
            ++p;
            continue;
        }
        if (p < Text.size() && Text[p] == '\r')
            ++p;
        if (p < Text.size() && Text[p] == '\n')
            ++p;
    }
}

void TLeafPDFStringList::SetCapacity(int N)
{
    if (N < Count())
        return;
    capacity_ = N;
    items_.reserve(static_cast<size_t>(N));
}

void TLeafPDFStringList::Grow()
{
    int delta = 4;
    if (capacity_ > 64)
        delta = capacity_ / 4;
    else if (capacity_ > 8)
        delta = 16;
    SetCapacity(capacity_ + delta);
}

// ---- integer lists and sets ----

int32_t TLeafPDFIntegerList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw PDFError("List index out of bounds (" + std::to_string(Index) + ")");
    return items_[static_cast<size_t>(Index)];
}

void TLeafPDFIntegerList::Sort()
{
    std::sort(items_.begin(), items_.end());
}

void TSortedNumberList::Add(int32_t Value)
{
    if (list_->Count() > 0 && Value < list_->GetItem(list_->Count() - 1))
        sorted_ = false;
    list_->Add(Value);
}

void TSortedNumberList::Sort()
{
    list_->Sort();
    sorted_ = true;
}

int32_t TSortedNumberList::NextAbove(int32_t Value)
{
    const int n = list_->Count();
    if (n == 0)
        return 0;
    if (!sorted_)
        Sort();
    // Binary search: the first number above Value, found in logarithmic time.
    int low = 0;
    int high = n;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (list_->GetItem(middle) > Value)
            high = middle;
        else
            low = middle + 1;
    }
    return list_->GetItem(low < n ? low : n - 1);
}

bool TLPLSortedUniqueIntegerList::Add(uint32_t Value)
{
    const size_t page = Value >> 16;
    if (page >= pages_.size())
        pages_.resize(page + 1);
    if (!pages_[page])
        pages_[page] = std::make_unique<uint8_t[]>(65536);
    uint8_t& flag = pages_[page][Value & 0xFFFF];
    if (flag)
        return false;
    flag = 1;
    return true;
}

bool TLPLSortedUniqueIntegerList::Contains(uint32_t Value) const
{
    const size_t page = Value >> 16;
    return page < pages_.size() && pages_[page] && pages_[page][Value & 0xFFFF] != 0;
}

size_t TLPLSortedUniqueIntegerList::AllocatedPages() const
{
    return static_cast<size_t>(std::count_if(pages_.begin(), pages_.end(), [](const auto& page) { return !!page; }));
}

// ---- texts ----

int TextPos(std::string_view Sub, std::string_view S)
{
    if (Sub.empty())
        return 0;
    const size_t at = S.find(Sub);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int TextPosW(std::u16string_view Sub, std::u16string_view S)
{
    if (Sub.empty())
        return 0;
    const size_t at = S.find(Sub);
    return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string SubStr(std::string_view S, int Start, int Count)
{
    const int64_t first = std::max(Start, 1) - 1;
    if (Count <= 0 || first >= static_cast<int64_t>(S.size()))
        return {};
    return std::string(S.substr(static_cast<size_t>(first), static_cast<size_t>(Count)));
}

std::string TrimText(std::string_view S)
{
    while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ')
        S.remove_prefix(1);
    while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ')
        S.remove_suffix(1);
    return std::string(S);
}

std::u16string TrimBlanksW(std::u16string_view S)
{
    while (!S.empty() && S.front() == u' ')
        S.remove_prefix(1);
    while (!S.empty() && S.back() == u' ')
        S.remove_suffix(1);
    return std::u16string(S);
}

std::string UpperCaseText(std::string_view S)
{
    std::string upper(S);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string ReplaceSubstring(std::string_view S, std::string_view Old, std::string_view New, int Flags)
{
    return Replace(S, Old, New, Flags);
}

std::u16string ReplaceSubstringW(std::u16string_view S, std::u16string_view Old, std::u16string_view New, int Flags)
{
    return Replace(S, Old, New, Flags);
}

int32_t TextToIntDef(std::string_view S, int32_t Default)
{
    int32_t value = 0;
    return ParseIntegerText(S, value) ? value : Default;
}

int64_t TextToInt64Def(std::string_view S, int64_t Default)
{
    int64_t value = 0;
    return ParseIntegerText(S, value) ? value : Default;
}

std::string IntToText(int64_t Value)
{
    return std::to_string(Value);
}

std::string IntToHexText(uint64_t Value, int Digits)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), Value, 16);
    std::string hex = UpperCaseText(std::string_view(buffer.data(), static_cast<size_t>(result.ptr - buffer.data())));
    if (static_cast<int>(hex.size()) < Digits)
        hex.insert(0, static_cast<size_t>(Digits) - hex.size(), '0');
    return hex;
}

std::string FloatToText(double Value)
{
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), Value, std::chars_format::general, 15);
    std::string text(buffer.data(), result.ptr);
    // "1e+20" is written "1E20".
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        std::string exponent = text.substr(e + 1);
        const bool negative = exponent.front() == '-';
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }
    return text;
}

std::string FormatFloatText(std::string_view Format, double Value)
{
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    const size_t dot = Format.find('.');
    const std::string_view integerPattern = Format.substr(0, dot);
    const std::string_view fractionPattern =
        dot == std::string_view::npos ? std::string_view() : Format.substr(dot + 1);
    const auto minInteger = static_cast<size_t>(std::count(integerPattern.begin(), integerPattern.end(), '0'));
    const size_t minFraction = fractionPattern.find_first_not_of('0') == std::string_view::npos
                                   ? fractionPattern.size()
                                   : fractionPattern.find_first_not_of('0');
    const size_t maxFraction = fractionPattern.size();

    // The shortest digits that read back as Value, in plain notation, then rounded as written.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(Value), std::chars_format::fixed);
    std::string digits = RoundDecimalText(std::string(buffer.data(), result.ptr), maxFraction);
    std::string whole = digits.substr(0, digits.find('.'));
    std::string fraction = digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.') + 1);
    while (fraction.size() > minFraction && fraction.back() == '0')
        fraction.pop_back();
    while (fraction.size() < minFraction)
        fraction.push_back('0');
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() < minInteger)
        whole.insert(0, minInteger - whole.size(), '0');
    std::string text = fraction.empty() ? whole : whole + "." + fraction;
    if (text.empty())
        text = "0";
    const bool isZero = text.find_first_not_of("0.") == std::string::npos;
    return Value < 0 && !isZero ? "-" + text : text;
}

std::string FormatDateTimeText(std::string_view Format, const std::tm& DateTime)
{
    struct TToken {
        std::string_view Text;
        int Value;
        int Width;
    };
    const TToken tokens[] = {
        {"yyyy", DateTime.tm_year + 1900, 4}, {"yy", (DateTime.tm_year + 1900) % 100, 2},
        {"mm", DateTime.tm_mon + 1, 2},       {"dd", DateTime.tm_mday, 2},
        {"hh", DateTime.tm_hour, 2},          {"nn", DateTime.tm_min, 2},
        {"ss", DateTime.tm_sec, 2},
    };
    std::string text;
    size_t p = 0;
    while (p < Format.size()) {
        bool matched = false;
        for (const TToken& token : tokens) {
            if (Format.substr(p, token.Text.size()) == token.Text) {
                text += PadNumber(token.Value, token.Width);
                p += token.Text.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            text.push_back(Format[p++]);
    }
    return text;
}

std::string CopyText(std::string_view S)
{
    return std::string(S);
}

int CompareTextIgnoreCase(std::string_view A, std::string_view B)
{
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(FoldCase(A[i]));
        const auto b = static_cast<unsigned char>(FoldCase(B[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return Sign(static_cast<int>(A.size() > B.size()) - static_cast<int>(A.size() < B.size()));
}

int CompareTextExact(std::string_view A, std::string_view B)
{
    const int folded = CompareTextIgnoreCase(A, B);
    if (folded != 0)
        return folded;
    // Texts equal but for case: the lower-case letter sorts first, as in a dictionary.
    for (size_t i = 0; i < A.size(); ++i) {
        if (A[i] != B[i])
            return A[i] >= 'a' && A[i] <= 'z' ? -1 : 1;
    }
    return 0;
}

} // namespace pw::pdf
