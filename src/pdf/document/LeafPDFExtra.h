#pragma once

// Shared lists and small utilities of the PDF library: string lists, integer
// lists and sets, a small stream type (memory and file by wide name), text and
// path routines. The text and number conversions live in LeafPDFUnicode.h.

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFError.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

// Raised when a file cannot be created or opened.
class EFCreateError : public PDFError {
public:
    using PDFError::PDFError;
};

// Raised when the operating system refuses an operation on an open file.
class EOSError : public PDFError {
public:
    using PDFError::PDFError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A seekable byte stream. Read and Write return the number of bytes moved, 0 on failure.
class TStream {
public:
    virtual ~TStream() = default;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position, or -1 when the position cannot be set.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // Ends the stream at NewSize, growing it with zero bytes when needed.
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t value) { Seek(value, TSeekOrigin::soBeginning); }
    int64_t Size();
    // Reads exactly Count bytes or raises.
    void ReadBuffer(void* buffer, int64_t count);
    // Writes exactly Count bytes or raises.
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteText(std::string_view bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
    // The whole content, read from the start; the position is left at the end.
    std::string ReadAll();
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    const std::string& Bytes() const { return FData; }

private:
    std::string FData;
    int64_t FPosition = 0;
};

// Mode of OpenWideFileStream that creates the file, or empties an existing one.
constexpr uint32_t fmCreateWide = 0xFFFF;

// A stream over a file opened by wide (UTF-16) name.
class TLeafPDFWideFileStream : public TStream {
public:
    TLeafPDFWideFileStream(const std::u16string& fileName, uint32_t mode);
    // Takes over a file handle opened elsewhere, which it closes.
    explicit TLeafPDFWideFileStream(int handle) : FHandle(handle) {}
    ~TLeafPDFWideFileStream() override;
    // Closes the file now; raises EOSError when the system reports that
    // what was written did not reach it.
    void Close();
    TLeafPDFWideFileStream(const TLeafPDFWideFileStream&) = delete;
    TLeafPDFWideFileStream& operator=(const TLeafPDFWideFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

private:
    int FHandle = -1;
};

std::unique_ptr<TLeafPDFWideFileStream> OpenWideFileStream(const std::u16string& fileName, uint32_t mode);
// Writes a whole file through write under a name of its own in the folder
// of fileName, and puts it in fileName's place once it is complete: a link
// is followed to the file it names, whose permissions the new file takes.
// When write returns false, or the file cannot be made, completed or put in
// place (raised as EFCreateError or EOSError), nothing is left behind and
// fileName is untouched. A name taken by anything but a file is refused.
bool WriteWideFileWhole(const std::u16string& fileName, const std::function<bool(TStream&)>& write);
bool WideFileExists(const std::u16string& fileName);
bool RemoveFile(const std::u16string& fileName);
std::u16string FileNamePartW(const std::u16string& path);
std::u16string FolderPartW(const std::u16string& path);
std::u16string FullPathW(const std::u16string& path);

// Inserts Data at Offset of a seekable stream, moving what follows up.
void InsertIntoStream(TStream& stream, std::string_view data, int64_t offset);

// One item of a string list; the list never owns Obj.
struct TLeafPDFStringItem {
    std::string FString;
    void* FObject = nullptr;
};

// A list of (byte text, object) items, sorted or not, compared ignoring case
// unless case-sensitive. Indexes are 0-based.
class TLeafPDFStringList {
public:
    TLeafPDFStringList() = default;
    virtual ~TLeafPDFStringList() = default;

    int Add(const std::string& s) { return AddObject(s, nullptr); }
    int AddObject(const std::string& s, void* obj);
    void AddStrings(const TLeafPDFStringList& other);
    void Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }
    void InsertObject(int index, const std::string& s, void* obj);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // Index must be in range; a wrong one raises.
    const std::string& GetString(int index) const;
    void* GetObject(int index) const;
    void SetString(int index, const std::string& s);
    void SetObject(int index, void* obj);
    int IndexOf(const std::string& s) const;
    int IndexOfName(const std::string& name) const;
    std::string GetValue(const std::string& name) const;
    int IndexOfObject(const void* obj) const;
    bool Find(const std::string& s, int& index) const;
    void Exchange(int i, int j);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void Sort();
    int CompareStrings(const std::string& a, const std::string& b) const;
    void SaveToStream(TStream& stream) const;
    std::string GetText() const;
    void SetText(std::string_view text);
    int Capacity() const { return FCapacity; }
    void SetCapacity(int n);

protected:
    void QuickSort(int l, int r);
    void Grow();
    bool FCaseSensitive = false;

private:
    std::vector<TLeafPDFStringItem> FItems;
    int FCapacity = 0;
    bool FSorted = false;
};

class TLeafPDFCaseSensitiveStringList : public TLeafPDFStringList {
public:
    TLeafPDFCaseSensitiveStringList() { FCaseSensitive = true; }
};

// Signed 32-bit integers (object numbers, file offsets).
class TLeafPDFIntegerList {
public:
    void Add(int32_t value) { FItems.push_back(value); }
    // An index out of range raises.
    int32_t GetItem(int index) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear() { FItems.clear(); }
    void Sort();

private:
    std::vector<int32_t> FItems;
};

class TSortedNumberList {
public:
    TSortedNumberList() : FList(std::make_unique<TLeafPDFIntegerList>()) {}
    void Add(int32_t value);
    void Sort();
    // The smallest stored number above Value, else the largest stored number; 0 when empty.
    int32_t NextAbove(int32_t value);
    int Count() const { return FList->Count(); }

private:
    std::unique_ptr<TLeafPDFIntegerList> FList;
    bool FSorted = true;
};

// A set of unsigned 32-bit numbers with constant-time Add and Contains, kept
// as one byte per number in 65536-number pages that are made only by Add.
class TLPLSortedUniqueIntegerList {
public:
    // True when Value was absent; it is present afterwards.
    bool Add(uint32_t value);
    bool Contains(uint32_t value) const;
    void Clear() { FPages.clear(); }
    // Number of 65536-number pages made so far.
    size_t AllocatedPages() const;

private:
    std::vector<std::unique_ptr<uint8_t[]>> FPages;
};

// Byte-text routines; positions are 1-based.
int TextPos(std::string_view sub, std::string_view s);
int TextPosW(std::u16string_view sub, std::u16string_view s);
std::string SubStr(std::string_view s, int start, int count);
std::string TrimText(std::string_view s);
std::u16string TrimBlanksW(std::u16string_view s);
std::string UpperCaseText(std::string_view s);
// Flags: 1 replaces every occurrence, 2 ignores case.
constexpr int rfReplaceAll = 1;
constexpr int rfIgnoreCase = 2;
std::string ReplaceSubstring(std::string_view s, std::string_view old, std::string_view newText, int flags);
std::u16string ReplaceSubstringW(std::u16string_view s, std::u16string_view old, std::u16string_view newText,
                                 int flags);
// Decimal, or hexadecimal after "$"; defaultValue when s is no integer.
int32_t TextToIntDef(std::string_view s, int32_t defaultValue);
int64_t TextToInt64Def(std::string_view s, int64_t defaultValue);
std::string IntToText(int64_t value);
std::string IntToHexText(uint64_t value, int digits);
// General form, at most 15 significant digits, "." as separator.
std::string FloatToText(double value);
// Patterns of "0", "#" and one ".", such as "0.###" or "00".
std::string FormatFloatText(std::string_view format, double value);
// Patterns of yyyy, mm, dd, hh, nn, ss and literal characters.
std::string FormatDateTimeText(std::string_view format, const std::tm& dateTime);
std::string CopyText(std::string_view s);
int CompareTextExact(std::string_view a, std::string_view b);
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

} // namespace pw::pdf
