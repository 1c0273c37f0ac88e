#pragma once

// Shared lists and small utilities of the PDF library: string lists, integer
// lists and sets, a small stream type (memory and file by wide name), text and
// path routines. The text and number conversions live in LeafPDFUnicode.h.

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFError.h"

#include <cstdint>
#include <ctime>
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
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Returns the new position, or -1 when the position cannot be set.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    // Ends the stream at NewSize, growing it with zero bytes when needed.
    virtual void SetSize(int64_t NewSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }
    int64_t Size();
    // Reads exactly Count bytes or raises.
    void ReadBuffer(void* Buffer, int64_t Count);
    // Writes exactly Count bytes or raises.
    void WriteBuffer(const void* Buffer, int64_t Count);
    void WriteText(std::string_view Bytes) { WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size())); }
    // The whole content, read from the start; the position is left at the end.
    std::string ReadAll();
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string Bytes) : data_(std::move(Bytes)) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;

    const std::string& Bytes() const { return data_; }

private:
    std::string data_;
    int64_t position_ = 0;
};

// Mode of OpenWideFileStream that creates the file, or empties an existing one.
constexpr uint32_t fmCreateWide = 0xFFFF;

// A stream over a file opened by wide (UTF-16) name.
class TLeafPDFWideFileStream : public TStream {
public:
    TLeafPDFWideFileStream(const std::u16string& FileName, uint32_t Mode);
    ~TLeafPDFWideFileStream() override;
    TLeafPDFWideFileStream(const TLeafPDFWideFileStream&) = delete;
    TLeafPDFWideFileStream& operator=(const TLeafPDFWideFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;

private:
    int handle_ = -1;
};

std::unique_ptr<TLeafPDFWideFileStream> OpenWideFileStream(const std::u16string& FileName, uint32_t Mode);
bool WideFileExists(const std::u16string& FileName);
bool RemoveFile(const std::u16string& FileName);
std::u16string FileNamePartW(const std::u16string& Path);
std::u16string FolderPartW(const std::u16string& Path);
std::u16string FullPathW(const std::u16string& Path);

// Inserts Data at Offset of a seekable stream, moving what follows up.
void InsertIntoStream(TStream& Stream, std::string_view Data, int64_t Offset);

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

    int Add(const std::string& S) { return AddObject(S, nullptr); }
    int AddObject(const std::string& S, void* Obj);
    void AddStrings(const TLeafPDFStringList& Other);
    void Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }
    void InsertObject(int Index, const std::string& S, void* Obj);
    void Delete(int Index);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    // Index must be in range; a wrong one raises.
    const std::string& GetString(int Index) const;
    void* GetObject(int Index) const;
    void SetString(int Index, const std::string& S);
    void SetObject(int Index, void* Obj);
    int IndexOf(const std::string& S) const;
    int IndexOfName(const std::string& Name) const;
    std::string GetValue(const std::string& Name) const;
    int IndexOfObject(const void* Obj) const;
    bool Find(const std::string& S, int& Index) const;
    void Exchange(int I, int J);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return caseSensitive_; }
    void Sort();
    int CompareStrings(const std::string& A, const std::string& B) const;
    void SaveToStream(TStream& Stream) const;
    std::string GetText() const;
    void SetText(std::string_view Text);
    int Capacity() const { return capacity_; }
    void SetCapacity(int N);

protected:
    void QuickSort(int L, int R);
    void Grow();
    bool caseSensitive_ = false;

private:
    std::vector<TLeafPDFStringItem> items_;
    int capacity_ = 0;
    bool sorted_ = false;
};

class TLeafPDFCaseSensitiveStringList : public TLeafPDFStringList {
public:
    TLeafPDFCaseSensitiveStringList() { caseSensitive_ = true; }
};

// Signed 32-bit integers (object numbers, file offsets).
class TLeafPDFIntegerList {
public:
    void Add(int32_t Value) { items_.push_back(Value); }
    // An index out of range raises.
    int32_t GetItem(int Index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }
    void Sort();

private:
    std::vector<int32_t> items_;
};

class TSortedNumberList {
public:
    TSortedNumberList() : list_(std::make_unique<TLeafPDFIntegerList>()) {}
    void Add(int32_t Value);
    void Sort();
    // The smallest stored number above Value, else the largest stored number; 0 when empty.
    int32_t NextAbove(int32_t Value);
    int Count() const { return list_->Count(); }

private:
    std::unique_ptr<TLeafPDFIntegerList> list_;
    bool sorted_ = true;
};

// A set of unsigned 32-bit numbers with constant-time Add and Contains, kept
// as one byte per number in 65536-number pages that are made only by Add.
class TLPLSortedUniqueIntegerList {
public:
    // True when Value was absent; it is present afterwards.
    bool Add(uint32_t Value);
    bool Contains(uint32_t Value) const;
    void Clear() { pages_.clear(); }
    // Number of 65536-number pages made so far.
    size_t AllocatedPages() const;

private:
    std::vector<std::unique_ptr<uint8_t[]>> pages_;
};

// Byte-text routines; positions are 1-based.
int TextPos(std::string_view Sub, std::string_view S);
int TextPosW(std::u16string_view Sub, std::u16string_view S);
std::string SubStr(std::string_view S, int Start, int Count);
std::string TrimText(std::string_view S);
std::u16string TrimBlanksW(std::u16string_view S);
std::string UpperCaseText(std::string_view S);
// Flags: 1 replaces every occurrence, 2 ignores case.
constexpr int rfReplaceAll = 1;
constexpr int rfIgnoreCase = 2;
std::string ReplaceSubstring(std::string_view S, std::string_view Old, std::string_view New, int Flags);
std::u16string ReplaceSubstringW(std::u16string_view S, std::u16string_view Old, std::u16string_view New, int Flags);
// Decimal, or hexadecimal after "$"; Default when S is no integer.
int32_t TextToIntDef(std::string_view S, int32_t Default);
int64_t TextToInt64Def(std::string_view S, int64_t Default);
std::string IntToText(int64_t Value);
std::string IntToHexText(uint64_t Value, int Digits);
// General form, at most 15 significant digits, "." as separator.
std::string FloatToText(double Value);
// Patterns of "0", "#" and one ".", such as "0.###" or "00".
std::string FormatFloatText(std::string_view Format, double Value);
// Patterns of yyyy, mm, dd, hh, nn, ss and literal characters.
std::string FormatDateTimeText(std::string_view Format, const std::tm& DateTime);
std::string CopyText(std::string_view S);
int CompareTextExact(std::string_view A, std::string_view B);
int CompareTextIgnoreCase(std::string_view A, std::string_view B);

} // namespace pw::pdf
