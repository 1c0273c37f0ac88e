/*
 * Finds the offset after the last "startxref", then walks the cross-reference sections from there
 * and reports each entry and trailer to a TPDFXRefOwner. There are two kinds of section: classic
 * tables, parsed as fixed 20-byte entries, and cross-reference streams, decoded by their /W
 * widths. ReadSection keeps a stack of pending offsets. ReadOneSection probes near each offset for
 * the keyword that tells a table from a stream, and the two section readers return a TOutcome
 * whose /Prev and /XRefStm the driver follows. One work budget, charged through Spend, caps all
 * bytes examined and decoded, and sets of visited offsets and bodies keep any section from being
 * read twice.
 */
#include "pdf/document/PDFXRef.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFLexer.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <string>

namespace pw::pdf {

namespace {

// Bytes scanned for one subsection header, the first object number and the count; a header window
// that contains "trailer" ends the subsection loop.
constexpr int64_t TableHeaderWindow = 20;
// Only the 18 column bytes are read by position: a 10-digit offset at 0-9, a 5-digit generation at
// 11-15, and the type letter at 17.
constexpr int64_t TableEntryBytes = 20;
constexpr int64_t TableEntryColumns = 18;
// Bytes after "trailer" handed to the parser; the trailer dictionary must both start and end
// inside them.
constexpr int64_t TrailerWindow = 2048;
// Bytes from just after " obj" in which a stream section's dictionary and its "stream" keyword are
// sought.
constexpr int64_t StreamDictionaryWindow = 20480;
// The probe starts up to 10 bytes before the stated offset and covers 40, so an offset that is a
// few bytes off still finds its "xref" or " obj".
constexpr int64_t SectionProbeBefore = 10;
constexpr int64_t SectionProbeBytes = 40;
// Fixed cost charged for every section, so that many tiny sections also end.
constexpr int64_t SectionCost = 64;

// A run of decimal digits, saturating instead of overflowing.
int64_t DigitsValue(std::string_view digits)
{
    // The check runs before the multiply: above (INT64_MAX - 9) / 10, value * 10 + 9 could pass
    // INT64_MAX, so twenty 9s return INT64_MAX. Callers pass only digits.
    int64_t value = 0;
    for (char c : digits) {
        if (value > (INT64_MAX - 9) / 10)
            return INT64_MAX;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A fixed-width column of a table entry: its digits, blanks around them
// allowed; anything else reads as 0.
int64_t ColumnValue(std::string_view column)
{
    // A column such as " 17 " is trimmed to "17". One with any other byte inside, for example
    // "00a12", gives 0 rather than a partial number.
    while (!column.empty() && column.front() == ' ')
        column.remove_prefix(1);
    while (!column.empty() && column.back() == ' ')
        column.remove_suffix(1);
    if (column.empty() || !std::all_of(column.begin(), column.end(), IsDecimalDigit))
        return 0;
    return DigitsValue(column);
}

// The bytes that end a table entry after its 18 columns. An entry is 20
// bytes whatever its last two hold, so a damaged separator (a NUL for the
// blank) does not shift the entries after it; a digit starts the next entry
// of a file whose entries end in one byte, and after the last entry a letter
// starts "trailer".
std::size_t EntryEndLength(std::string_view rest, bool lastEntry)
{
    // Takes at most two bytes and stops early at a digit. With one-byte line ends,
    // "...n\n0000000123" gives length 1, so the next entry starts at its first digit.
    std::size_t length = 0;
    while (length < TableEntryBytes - TableEntryColumns && length < rest.size()) {
        const char c = rest[length];
        if (IsDecimalDigit(c) || (lastEntry && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))))
            break;
        ++length;
    }
    return length;
}

// A number stored directly in the dictionary (references are not followed).
const TPDFNumeric* DirectNumber(const TPDFDictionary& dictionary, std::string_view key)
{
    // An indirect reference or any non-number yields null, so callers treat such keys as absent.
    return PDFCast<TPDFNumeric>(dictionary.GetValue(key));
}

int64_t NumberOrZero(const TPDFObject* object)
{
    // A missing or non-numeric array item counts as 0.
    auto* number = PDFCast<TPDFNumeric>(object);
    return number ? number->GetInt64() : 0;
}

// Reads width bytes at pos as an unsigned big-endian value and advances pos; bytes 01 02 with
// width 2 give 258. Width 0 reads nothing and gives 0. The caller checks that a whole entry fits
// before calling.
uint32_t BigEndianField(std::string_view data, std::size_t& pos, int width)
{
    if (width <= 0)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[pos + static_cast<std::size_t>(i)]);
    pos += static_cast<std::size_t>(width);
    return value;
}

} // namespace

// --- owner defaults ---

void TPDFXRefOwner::AddXRefEntry(int32_t, int64_t, char, int64_t)
{
}

// Like the other defaults this ignores the report, so an owner overrides only what it uses.
void TPDFXRefOwner::SetTrailer(std::string_view)
{
}

void TPDFXRefOwner::NoteXRefSection(int64_t)
{
}

// --- reader ---

namespace {

int64_t WorkLimitFor(const TPDFLimits& limits, std::size_t fileSize)
{
    // The size is capped at INT64_MAX / 64 and the rate at 32, so perByte * size cannot overflow.
    // With base 1,000,000 and rate 4, a 1,000,000-byte file allows 5,000,000 bytes of work. A
    // negative base counts as 0.
    const int64_t size = static_cast<int64_t>(std::min<std::size_t>(fileSize, INT64_MAX / 64));
    const int64_t perByte = std::clamp<int64_t>(limits.XRefWorkPerFileByte, 0, 32);
    return std::max<int64_t>(limits.XRefWorkBase, 0) + perByte * size;
}

} // namespace

// FBudget is initialized from FWorkLimit, which works because FWorkLimit is declared before it in
// the class.
TPDFXRefReader::TPDFXRefReader(TPDFContext& context, std::string_view bytes, TPDFXRefOwner* owner)
    : FContext(context), FWorkLimit(WorkLimitFor(context.Limits(), bytes.size())), FBytes(bytes), FOwner(owner),
      FBudget(FWorkLimit)
{
}

std::string_view TPDFXRefReader::ReadBytes(int64_t offset, int64_t count) const
{
    // A negative offset becomes 0. An offset at or past the end, or a count of 0 or less, gives an
    // empty view. With size 100, offset 90 and count 20, ten bytes come back.
    const int64_t size = static_cast<int64_t>(FBytes.size());
    offset = std::max<int64_t>(offset, 0);
    if (offset >= size || count <= 0)
        return {};
    count = std::min(count, size - offset);
    return FBytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

int64_t TPDFXRefReader::FindStartXRef() const
{
    const std::string_view bytes = FBytes;
    if (bytes.empty())
        return 0;
    std::size_t marker = std::string_view::npos;
    // A "%%E" in the last ten bytes that does not go on to "%%EOF" is a truncated end marker and
    // bounds the search. Otherwise the last "%%EOF" anywhere is used.
    const std::size_t tailStart = bytes.size() > 10 ? bytes.size() - 10 : 0;
    const std::size_t cut = bytes.substr(tailStart).rfind("%%E");
    if (cut != std::string_view::npos && bytes.substr(tailStart + cut, 5) != "%%EOF")
        marker = tailStart + cut; // a file cut inside its end marker
    else
        marker = bytes.rfind("%%EOF");
    if (marker == std::string_view::npos)
        return 0;
    // The keyword must come before the marker. The candidate lines lie between the keyword's end,
    // nine characters on, and the marker.
    const std::size_t keyword = bytes.substr(0, marker).rfind("startxref");
    if (keyword == std::string_view::npos)
        return 0;

    int64_t result = 0;
    std::string_view rest = bytes.substr(keyword + 9, marker - keyword - 9);
    // Each line is trimmed and loses any % comment. The last line that is wholly a positive
    // integer wins, so "startxref\n%x\n1234\n" gives 1234.
    while (!rest.empty()) {
        const std::size_t eol = rest.find_first_of("\r\n");
        std::string line = TrimText(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        const std::size_t comment = line.find('%');
        if (comment != std::string::npos)
            line = TrimText(std::string_view(line).substr(0, comment));
        int64_t value = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (!line.empty() && error == std::errc() && end == line.data() + line.size() && value > 0)
            result = value;
    }
    return result;
}

bool TPDFXRefReader::Spend(int64_t amount)
{
    // The warning fires only on the crossing from within the budget to below it, so it appears at
    // most once; every later call returns false. Negative amounts are charged as 0.
    const bool wasWithin = FBudget >= 0;
    FBudget -= std::max<int64_t>(amount, 0);
    if (wasWithin && FBudget < 0)
        FContext.Warn("Cross-reference reading stopped at its work limit of " + std::to_string(FWorkLimit) + " bytes");
    return FBudget >= 0;
}

void TPDFXRefReader::Report(int64_t objectNumber, int64_t field2, char type, int64_t field3)
{
    // Out-of-range numbers are warned about and dropped before the owner sees them. These include
    // the -1 the readers pass for entries of a subsection whose first number is out of range.
    if (objectNumber < 0 || objectNumber > PDFMaxObjectNumber) {
        FContext.Warn("Cross-reference entry for an object number out of range skipped");
        return;
    }
    if (!FOwner)
        return;
    FOwner->AddXRefEntry(static_cast<int32_t>(objectNumber), field2, type, field3);
}

bool TPDFXRefReader::ReadSection(int64_t offset)
{
    // /Prev continues a chain in place; /XRefStm opens a side chain that is
    // read first and whose failure does not count. A stack instead of
    // recursion, and offsets read only once, so that no chain can loop or
    // grow the call stack.
    struct TPending {
        int64_t Offset;
        bool Counts;
    };
    // Each pending item records whether its failure aborts the read. For a trailer with /XRefStm
    // 500 and /Prev 100, 100 is pushed first and 500 last, so the side stream at 500 is read
    // before 100.
    std::vector<TPending> pending{{offset, true}};
    while (!pending.empty()) {
        auto [current, counts] = pending.back();
        pending.pop_back();
        for (;;) {
            // A repeated offset ends only the current chain, with a warning; it is not a failure.
            if (!FVisited.insert(current).second) {
                FContext.Warn("Cross-reference chain returns to a section already read", -1, current);
                break;
            }
            const TOutcome outcome = ReadOneSection(current);
            if (!outcome.Ok) {
                FContext.Warn(counts ? "Cross-reference section unreadable"
                                     : "Cross-reference stream of a hybrid file unreadable; skipped",
                              -1, current);
                // A failed section on a counted chain ends the whole read with false. Entries
                // already reported stay with the owner.
                if (counts)
                    return false;
                break;
            }
            if (outcome.XRefStm) {
                if (outcome.Prev)
                    pending.push_back({*outcome.Prev, counts});
                pending.push_back({*outcome.XRefStm, false});
                break;
            }
            if (!outcome.Prev)
                break;
            // Without /XRefStm, /Prev is followed in the same loop, not through the stack.
            current = *outcome.Prev;
        }
    }
    return true;
}

TPDFXRefReader::TOutcome TPDFXRefReader::ReadOneSection(int64_t offset)
{
    // A negative offset fails without being noted to the owner.
    if (offset < 0)
        return {};
    // Noted before reading, so the owner's list keeps the order of attempts. A failure is later
    // reported again as the negated offset.
    if (FOwner)
        FOwner->NoteXRefSection(offset);
    TOutcome outcome;
    // Once the budget is spent the section is not probed, and the outcome stays failed.
    if (Spend(SectionCost)) {
        try {
            const int64_t start = offset < SectionProbeBefore ? 0 : offset - SectionProbeBefore;
            const std::string_view probe = ReadBytes(start, SectionProbeBytes);
            // Skips "xref" matches that are the tail of "startxref" by checking the five bytes
            // before each one.
            std::size_t table = probe.find("xref");
            while (table != std::string_view::npos) {
                const int64_t at = start + static_cast<int64_t>(table);
                if (at < 5 || FBytes.substr(static_cast<std::size_t>(at - 5), 5) != "start")
                    break;
                table = probe.find("xref", table + 1);
            }
            const std::size_t object = probe.find(" obj");
            int64_t body = -1;
            bool isTable = false;
            // A stream body starts after " obj" and a table body after "xref". A stream is chosen
            // only when no "xref" is in the probe. A table is chosen only when "xref" precedes any
            // " obj". Otherwise body stays -1 and the section fails.
            if (table == std::string_view::npos && object != std::string_view::npos) {
                body = start + static_cast<int64_t>(object) + 4;
            } else if (table != std::string_view::npos && (object == std::string_view::npos || table < object)) {
                body = start + static_cast<int64_t>(table) + 4;
                isTable = true;
            }
            // A body already read counts as success with no /Prev or /XRefStm, so the chain ends
            // there.
            if (body >= 0) {
                // Nearby offsets find the same section: read each one once.
                if (!FVisitedBodies.insert(body).second)
                    outcome.Ok = true;
                else
                    outcome = isTable ? ReadXRefTable(body) : ReadXRefStream(body);
            }
        } catch (const PDFError& error) {
            // Parse errors and allocation failures become a failed outcome instead of leaving the
            // reader.
            FContext.Warn(std::string("Cross-reference section not read: ") + error.what(), -1, offset);
            outcome = {};
        } catch (const std::bad_alloc&) {
            FContext.Warn("Cross-reference section not read: out of memory", -1, offset);
            outcome = {};
        }
    }
    // Offset 0 has no negative form; it was never a usable section anyway.
    if (!outcome.Ok && FOwner && offset > 0)
        FOwner->NoteXRefSection(-offset);
    return outcome;
}

TPDFXRefReader::TOutcome TPDFXRefReader::ReadXRefTable(int64_t position)
{
    const int64_t size = static_cast<int64_t>(FBytes.size());
    int64_t pos = position;
    // Each pass reads one "first count" header and then its entries. The loop ends at "trailer",
    // at a % in the first three header bytes, at end of file, or at a header without two numbers
    // or with a count below 1.
    for (;;) {
        const std::string_view header = ReadBytes(pos, TableHeaderWindow);
        if (header.empty() || header.substr(0, 3).find('%') != std::string_view::npos ||
            header.find("trailer") != std::string_view::npos)
            break;
        std::size_t i = 0;
        auto skipNonDigits = [&] {
            while (i < header.size() && !IsDecimalDigit(header[i]))
                ++i;
        };
        auto readDigits = [&]() -> std::optional<int64_t> {
            const std::size_t from = i;
            while (i < header.size() && IsDecimalDigit(header[i]))
                ++i;
            if (i == from)
                return std::nullopt;
            return DigitsValue(header.substr(from, i - from));
        };
        skipNonDigits();
        const std::optional<int64_t> first = readDigits();
        skipNonDigits();
        const std::optional<int64_t> count = readDigits();
        skipNonDigits();
        if (!first || !count || *count < 1)
            break;
        // pos moves past the header digits and the non-digits after them, line end included, so
        // the first entry starts at pos.
        pos += static_cast<int64_t>(i);

        // Never more entries than the rest of the file can hold.
        const int64_t entries = std::min(*count, (size - std::min(pos, size)) / (TableEntryColumns + 1) + 1);
        const std::string_view chunk = ReadBytes(pos, entries * TableEntryBytes);
        std::size_t j = 0;
        for (int64_t k = 0; k < entries; ++k) {
            // Fewer than 18 bytes left means a truncated entry, and it is dropped.
            if (j + TableEntryColumns > chunk.size())
                break;
            const std::string_view entry = chunk.substr(j, TableEntryColumns);
            // A first number past the maximum makes every entry -1, which Report drops.
            const int64_t objectNumber = *first > PDFMaxObjectNumber ? -1 : *first + k;
            // For example, "0000000017 00000 n" reports offset 17, generation 0 and type 'n'.
            Report(objectNumber, ColumnValue(entry.substr(0, 10)), entry[17], ColumnValue(entry.substr(11, 5)));
            j += TableEntryColumns;
            j += EntryEndLength(chunk.substr(j), k + 1 == entries);
            // Extra blanks and line ends after the entry's end are also skipped before the next
            // entry.
            while (j < chunk.size() && (chunk[j] == '\r' || chunk[j] == '\n' || chunk[j] == ' '))
                ++j;
        }
        pos += static_cast<int64_t>(j);
        // Header and entry bytes are charged together, once per subsection.
        if (!Spend(static_cast<int64_t>(i + j)))
            return {};
    }

    // The search starts where the entries stopped, and the bytes skipped to reach "trailer" are
    // charged.
    const std::size_t trailer = FBytes.find("trailer", static_cast<std::size_t>(std::min(pos, size)));
    if (trailer == std::string_view::npos || !Spend(static_cast<int64_t>(trailer) - pos))
        return {};
    // The keyword was found at this offset, so at least seven bytes come back and substr(7) drops
    // "trailer" itself.
    std::string_view text = ReadBytes(static_cast<int64_t>(trailer), TrailerWindow).substr(7);
    if (text.find("<<") == std::string_view::npos || text.find(">>") == std::string_view::npos)
        return {};
    // The dictionary lives in a local structure, so the owner gets its text from WriteText, not
    // the object.
    TPDFStructure scratch(FContext);
    std::size_t consumed = 0;
    std::size_t examined = 0;
    auto* dictionary = PDFCast<TPDFDictionary>(scratch.ParseObjectAndLength(text, consumed, examined));
    if (!Spend(static_cast<int64_t>(examined)) || !dictionary)
        return {};

    if (FOwner)
        FOwner->SetTrailer(dictionary->WriteText());
    TOutcome outcome;
    outcome.Ok = true;
    if (const TPDFNumeric* stream = DirectNumber(*dictionary, "XRefStm")) {
        FHybrid = true;
        outcome.XRefStm = stream->GetInt64();
    }
    if (const TPDFNumeric* prev = DirectNumber(*dictionary, "Prev"))
        outcome.Prev = prev->GetInt64();
    return outcome;
}

TPDFXRefReader::TOutcome TPDFXRefReader::ReadXRefStream(int64_t position)
{
    // position lies just after " obj", so the window starts at the stream's dictionary.
    const std::string_view window = ReadBytes(position, StreamDictionaryWindow);
    TPDFStructure scratch(FContext);
    std::size_t consumed = 0;
    std::size_t examined = 0;
    auto* dictionary = PDFCast<TPDFDictionary>(scratch.ParseObjectAndLength(window, consumed, examined));
    if (!Spend(static_cast<int64_t>(examined)) || !dictionary)
        return {};
    auto* type = PDFCast<TPDFName>(dictionary->GetValue("Type"));
    const TPDFNumeric* sizeNumber = DirectNumber(*dictionary, "Size");
    // Without /Type /XRef and a direct /Size, the body is not read as a cross-reference stream,
    // and the section fails.
    if (!type || type->GetValue() != "XRef" || !sizeNumber)
        return {};

    struct TSubsection {
        int64_t First;
        int64_t Count;
    };
    std::vector<TSubsection> subsections;
    // /Index is read as (first, count) pairs, and an odd last item is ignored. Without /Index, one
    // subsection covers objects 0 to Size - 1.
    if (auto* index = PDFCast<TPDFArray>(dictionary->GetValue("Index"))) {
        for (int i = 0; i + 1 < index->Count(); i += 2)
            subsections.push_back({NumberOrZero(index->GetItem(i)), NumberOrZero(index->GetItem(i + 1))});
    } else {
        subsections.push_back({0, sizeNumber->GetInt64()});
    }
    TOutcome outcome;
    outcome.Ok = true;
    // A /Prev below 1 is not followed.
    if (const TPDFNumeric* prev = DirectNumber(*dictionary, "Prev"); prev && prev->GetInt64() >= 1)
        outcome.Prev = prev->GetInt64();

    int widths[3] = {0, 0, 0};
    bool haveWidths = false;
    // Only a type width of 0 means "in use"; an unreadable width reads type 0.
    bool typeOmitted = false;
    // With /W [1 2 1], each entry takes four bytes: a type, a two-byte offset and a one-byte
    // generation. A first width of 0 makes every entry type 1.
    if (auto* w = PDFCast<TPDFArray>(dictionary->GetValue("W")); w && w->Count() >= 3) {
        haveWidths = true;
        typeOmitted = NumberOrZero(w->GetItem(0)) == 0;
        for (int i = 0; i < 3; ++i) {
            const int64_t width = NumberOrZero(w->GetItem(i));
            // Fields wider than four bytes are not read.
            widths[i] = width >= 1 && width <= 4 ? static_cast<int>(width) : 0;
        }
    }

    // Where the data starts: the first "stream" after the dictionary. Stray
    // ">>" in front of it are passed over; as no ">>" can overlap "stream",
    // that first one is the keyword, found in a single search.
    const std::size_t keyword = window.find("stream", consumed);
    std::string_view data;
    if (keyword != std::string_view::npos) {
        // Data is taken only when SkipStreamLineEnd reports true and /Length is a direct number.
        // The bytes between what the parser examined and p are charged.
        std::size_t p = keyword + 6;
        const bool lineEnd = SkipStreamLineEnd(window, p);
        if (!Spend(static_cast<int64_t>(p - std::min(p, examined))))
            return {};
        if (const TPDFNumeric* length = DirectNumber(*dictionary, "Length"); lineEnd && length)
            data = ReadBytes(position + static_cast<int64_t>(p), length->GetInt64());
        else
            FContext.Warn("Cross-reference stream without readable data", -1, position);
    } else if (!Spend(static_cast<int64_t>(window.size() - std::min(window.size(), examined)))) {
        return {};
    }
    // The raw data is charged here, and the decoded bytes are charged again below.
    if (!Spend(static_cast<int64_t>(data.size())))
        return {};

    const int entryWidth = widths[0] + widths[1] + widths[2];
    if (haveWidths && entryWidth > 0 && !data.empty()) {
        TPDFStream* stream = scratch.NewStreamWithDictionary(dictionary, std::string(data));
        // Decoding counts against the limit too: a small compressed section
        // can inflate to hundreds of megabytes.
        const std::size_t allowance = static_cast<std::size_t>(std::max<int64_t>(FBudget, 0));
        const std::string decoded = stream->GetDecodedData(allowance);
        if (decoded.size() >= allowance || !Spend(static_cast<int64_t>(decoded.size())))
            return {};
        std::size_t pos = 0;
        for (const TSubsection& subsection : subsections) {
            // Subsections are read in order from one running position; once the data runs out, the
            // remaining entries are dropped.
            if (pos + static_cast<std::size_t>(entryWidth) > decoded.size())
                break;
            for (int64_t k = 0; k < subsection.Count; ++k) {
                if (pos + static_cast<std::size_t>(entryWidth) > decoded.size())
                    break;
                // Types 0, 1 and 2 become 'f', 'n' and 'c'; any other type is reported as ' ' with
                // zero fields.
                const uint32_t kind = typeOmitted ? 1 : BigEndianField(decoded, pos, widths[0]);
                const uint32_t field2 = BigEndianField(decoded, pos, widths[1]);
                const uint32_t field3 = BigEndianField(decoded, pos, widths[2]);
                // A negative or too-large first number gives -1 for every entry, which Report
                // drops.
                const int64_t objectNumber =
                    subsection.First < 0 || subsection.First > PDFMaxObjectNumber ? -1 : subsection.First + k;
                switch (kind) {
                case 0:
                    Report(objectNumber, field2, 'f', field3);
                    break;
                case 1:
                    Report(objectNumber, field2, 'n', field3);
                    break;
                case 2:
                    Report(objectNumber, field2, 'c', field3);
                    break;
                default:
                    Report(objectNumber, 0, ' ', 0);
                    break;
                }
            }
        }
    }

    // A stream section's trailer is its own dictionary; TPDFXRefTable strips the stream-only keys
    // from it.
    if (FOwner)
        FOwner->SetTrailer(dictionary->WriteText());
    return outcome;
}

// --- the document's entry table ---

bool TPDFXRefTable::Read(std::string_view bytes)
{
    // The table is its own owner, so entries, trailer and section notes land in its fields. Read
    // does not clear what was stored before.
    TPDFXRefReader reader(FStore.Context(), bytes, this);
    const bool ok = reader.ReadSection(reader.FindStartXRef());
    FHybrid = reader.IsHybrid();
    // Releases the spare room left by the initial reserve of 1000 in AddXRefEntry.
    FEntries.shrink_to_fit();
    RepairNumberedFromOne(bytes);
    return ok;
}

void TPDFXRefTable::Clear()
{
    FEntries.clear();
    FStored.Clear();
    FHighest = 0;
    FSections.clear();
    FTrailer = nullptr;
    FHybrid = false;
}

void TPDFXRefTable::AddXRefEntry(int32_t objectNumber, int64_t field2, char type, int64_t field3)
{
    // Negative numbers are ignored. Free and unknown entries still raise FHighest but are not
    // stored.
    if (objectNumber < 0)
        return;
    FHighest = std::max(FHighest, objectNumber);
    if (type != 'n' && type != 'c')
        return;
    // Sections come newest first, so an object already stored keeps its entry.
    if (!FStored.Add(static_cast<uint32_t>(objectNumber)))
        return;
    // The first stored entry reserves room for 1000; Read trims the excess afterwards.
    if (FEntries.capacity() == 0)
        FEntries.reserve(1000);
    TPDFXRefEntry entry;
    entry.ObjectNumber = objectNumber;
    entry.InUse = true;
    if (type == 'n') {
        entry.Offset = field2;
        // Generations and stream fields are clamped into int32 rather than wrapped.
        entry.Generation = static_cast<int32_t>(std::clamp<int64_t>(field3, INT32_MIN, INT32_MAX));
    } else {
        entry.Compressed = true;
        entry.ObjectStreamNumber = static_cast<int32_t>(std::clamp<int64_t>(field2, INT32_MIN, INT32_MAX));
        entry.ObjectStreamIndex = static_cast<int32_t>(std::clamp<int64_t>(field3, INT32_MIN, INT32_MAX));
    }
    FEntries.push_back(entry);
}

void TPDFXRefTable::SetTrailer(std::string_view trailerText)
{
    // Only the first trailer reported is kept, which is the newest, as sections are read newest
    // first.
    if (FTrailer)
        return;
    auto* dictionary = PDFCast<TPDFDictionary>(FStore.ParseObject(trailerText));
    if (!dictionary)
        return;
    // Keys that describe one section or stream are dropped, and the rest, such as /Size, are kept.
    for (std::string_view key : {"Prev", "Type", "W", "Index", "Length", "Filter"})
        dictionary->RemoveEntry(key);
    FTrailer = dictionary;
}

void TPDFXRefTable::NoteXRefSection(int64_t offset)
{
    // Offsets of 0 or more are appended. A negated offset zeroes every recorded copy of it, which
    // marks that section failed while it keeps its place in the list.
    if (offset >= 0) {
        FSections.push_back(offset);
        return;
    }
    for (int64_t& section : FSections) {
        if (section == -offset)
            section = 0;
    }
}

void TPDFXRefTable::RepairNumberedFromOne(std::string_view bytes)
{
    // Take a table headed "1 3" whose entries are free, then "1 0 obj", then "2 0 obj". The in-use
    // entries are stored as objects 2 and 3, and /Size is 3, which equals two entries plus one.
    // The offset check passes, so both become 1 and 2. Only the first stored entry is checked.
    if (FEntries.empty() || FEntries.front().ObjectNumber != 2 || !FTrailer)
        return;
    auto* size = PDFCast<TPDFNumeric>(FTrailer->GetValue("Size"));
    if (!size || size->GetInt64() != static_cast<int64_t>(FEntries.size()) + 1)
        return;
    const int64_t offset = FEntries.front().Offset;
    if (offset < 0 || offset >= static_cast<int64_t>(bytes.size()) ||
        bytes.substr(static_cast<std::size_t>(offset), 7) != "1 0 obj")
        return;
    for (TPDFXRefEntry& entry : FEntries)
        --entry.ObjectNumber;
}

} // namespace pw::pdf
