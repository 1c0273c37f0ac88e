#pragma once

// The one reader of page content streams, on the tokenizer: it gathers the
// operands of each operator as the lexer reads them (arrays and dictionaries
// as one operand each), looks operators up in the operator table, reads
// inline images (BI ... ID ... EI) once, and hands all of it to a client.
// The renderer and the text extractor are such clients.

#include "pdf/document/PDFContentOperators.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFInlineImage.h"
#include "pdf/document/PDFLexer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFDictionary;
class TPDFObject;
class TPDFStructure;

enum class TPDFOperandKind : uint8_t {
    Missing, // asked for below the bottom of the operand stack
    Number,
    Boolean, // Number holds 1 or 0
    Null,
    Name,
    String,    // literal "(...)"
    HexString, // "<...>"
    Array,
    Dictionary,
};

class TPDFOperandItems;

// One operand. The operands of a content lie one after another, a container
// followed by its items (nested ones with theirs), so an operand is only
// valid during the call that hands it over.
struct TPDFOperand {
    TPDFOperandKind Kind = TPDFOperandKind::Missing;
    // A number written without ".".
    bool IsInteger = false;
    // Operands this one spans, itself and all it holds included.
    uint32_t Size = 1;
    // Direct items of an array, keys and values of a dictionary.
    uint32_t Count = 0;
    // Where the operand starts in the content.
    std::size_t Position = 0;
    // The operand's characters as they stand in the content.
    std::string_view Text;
    double Number = 0;
    // Names: the bytes without "/", escapes resolved; strings: the decoded bytes.
    std::string Bytes;

    bool IsNumber() const { return Kind == TPDFOperandKind::Number; }
    bool IsName() const { return Kind == TPDFOperandKind::Name; }
    bool IsString() const { return Kind == TPDFOperandKind::String || Kind == TPDFOperandKind::HexString; }
    bool IsArray() const { return Kind == TPDFOperandKind::Array; }
    bool IsDictionary() const { return Kind == TPDFOperandKind::Dictionary; }
    // The direct items of an array or dictionary (keys and values in turn).
    TPDFOperandItems Items() const;
};

class TPDFOperandItems {
public:
    class TIterator {
    public:
        explicit TIterator(const TPDFOperand* item) : FItem(item) {}
        const TPDFOperand& operator*() const { return *FItem; }
        const TPDFOperand* operator->() const { return FItem; }
        TIterator& operator++()
        {
            FItem += FItem->Size;
            return *this;
        }
        bool operator==(const TIterator& other) const { return FItem == other.FItem; }
        bool operator!=(const TIterator& other) const { return FItem != other.FItem; }

    private:
        const TPDFOperand* FItem;
    };

    TPDFOperandItems(const TPDFOperand* first, const TPDFOperand* end, uint32_t count)
        : FFirst(first), FEnd(end), FCount(count)
    {
    }
    TIterator begin() const { return TIterator(FFirst); }
    TIterator end() const { return TIterator(FEnd); }
    std::size_t Count() const { return FCount; }

private:
    const TPDFOperand* FFirst;
    const TPDFOperand* FEnd;
    uint32_t FCount;
};

class TPDFContentReader;

// The operands handed to an operator: the last ones on the operand stack,
// oldest first. An operator of fixed count sees exactly that many; where the
// stack holds fewer, the first ones are Missing (numbers read as 0). The
// colour operators SC, SCN, sc and scn see the numbers on top of the stack,
// with the pattern name that SCN and scn may end with.
class TPDFOperands {
public:
    std::size_t Count() const { return FMissing + FCount; }
    const TPDFOperand& operator[](std::size_t index) const;
    // The operand's number, 0 when it is no number.
    double Number(std::size_t index) const;
    // The operand's bytes: a name without "/", a string decoded; empty for other kinds.
    const std::string& Bytes(std::size_t index) const;

    // The last n operands of the whole stack, padded as above.
    TPDFOperands Last(std::size_t n) const;
    // Every operand on the stack, those that earlier operators left included.
    TPDFOperands Stack() const;
    // How many operands the operator takes off the top of the stack when it
    // returns; by default those it was handed (unknown operators: none). The
    // rest stay for later operators, as some pages rely on.
    void Take(std::size_t n);

    // The operand as an object of the store (arrays and dictionaries with
    // their items; a dictionary keeps the pairs whose key is a name); none
    // for a Missing operand.
    TPDFObject* ToObject(std::size_t index, TPDFStructure& store) const;

private:
    friend class TPDFContentReader;
    TPDFOperands(TPDFContentReader& reader, std::size_t first, std::size_t count, std::size_t missing)
        : FReader(&reader), FFirst(first), FCount(count), FMissing(missing)
    {
    }

    TPDFContentReader* FReader;
    // Into the reader's list of stack operands.
    std::size_t FFirst;
    std::size_t FCount;
    std::size_t FMissing;
};

// An inline image as read: its dictionary with the abbreviations expanded
// (keys such as /W, /CS, /F become /Width, /ColorSpace, /Filter; values such
// as /RGB, /I, /AHx, /Fl become /DeviceRGB, /Indexed, /ASCIIHexDecode,
// /FlateDecode) and its still encoded data. Valid during the call only.
struct TPDFInlineImage {
    const TPDFDictionary* Dictionary = nullptr;
    std::string_view Data;
    // Where BI and the data start in the content.
    std::size_t Position = 0;
    std::size_t DataPosition = 0;
};

// What a reader of content does with it. Exceptions thrown here leave the
// run and reach the caller of Run.
class TPDFContentClient {
public:
    virtual ~TPDFContentClient() = default;
    // Every operator of the table but BI, ID and EI, which make InlineImage.
    virtual void Operator(TPDFContentOperator op, TPDFOperands& operands) = 0;
    virtual void InlineImage(const TPDFInlineImage& image) = 0;
    // A keyword that names no operator (a warning outside BX ... EX), handed
    // the whole stack, which stays unless it takes operands.
    virtual void UnknownOperator(std::string_view keyword, TPDFOperands& operands);
};

// Reads one content (one page's streams, a form, a glyph procedure, an
// appearance): a nested content takes a reader of its own. Damage is warned
// to the job's context with the offset where it was; the reader recovers
// where it can and stops cleanly where it cannot.
class TPDFContentReader {
public:
    TPDFContentReader(TPDFContext& context, TPDFContentClient& client);
    ~TPDFContentReader();
    TPDFContentReader(const TPDFContentReader&) = delete;
    TPDFContentReader& operator=(const TPDFContentReader&) = delete;

    // Reads the content to its end; false when it stopped before: the
    // operator budget ran out, an inline image or an operand never ended, or
    // the client called Stop. The content must outlive the run.
    bool Run(std::string_view content);
    // Several streams as one content, a line feed between each two, so that
    // the last token of one never runs into the first of the next.
    bool Run(const std::vector<std::string_view>& streams);
    static std::string JoinStreams(const std::vector<std::string_view>& streams);

    // Ends the run after the current call.
    void Stop() { FStopped = true; }
    // Operators a run may read; the job's ContentOperatorLimit unless set.
    void SetOperatorBudget(uint64_t budget) { FBudget = budget; }
    // Operators (inline images and unknown keywords included) of the last run.
    uint64_t OperatorCount() const { return FOperators; }
    // The object number that warnings name (-1, none, by default).
    void SetObjectNumber(int64_t objectNumber) { FObjectNumber = objectNumber; }

    // The content being read, where the current operator's token starts, and
    // the read position just after it.
    std::string_view Content() const { return FContent; }
    std::size_t OperatorPosition() const { return FOperatorPosition; }
    std::size_t Position() const { return FLexer.Position(); }

private:
    friend class TPDFOperands;

    const TPDFOperand& StackOperand(std::size_t topIndex) const { return FStack[FTop[topIndex]]; }
    void Warn(const std::string& message, std::size_t offset);
    // A nested content needs a reader of its own: this one's stack is in use.
    bool RunInsideRun();
    // False when the stack is full and nothing could be dropped to make room.
    bool MakeRoom();
    bool Push(TPDFOperandKind kind, TPDFToken& token);
    bool Open(TPDFOperandKind kind, std::size_t position);
    void Close(TPDFOperandKind kind, const TPDFToken& token);
    // Ends every open array and dictionary where the word at end stands, keeping them.
    void CloseAll(std::size_t end);
    void DropOldest(std::size_t topCount);
    void RemoveTop(std::size_t n);
    void Keyword(const TPDFToken& token);
    void Dispatch(const TPDFContentOperatorInfo& info, const TPDFToken& token);
    void Unknown(const TPDFToken& token);
    void BeginImage(const TPDFToken& token);
    void ImageData(const TPDFToken& token);
    void AbandonImage(std::size_t offset);
    // The end of inline-image data from dataStart: where the data ends and
    // where reading goes on after EI. False when no EI follows at all.
    bool FindImageEnd(std::size_t dataStart, const TPDFDictionary* dictionary, std::size_t& dataEnd,
                      std::size_t& after);

    TPDFContext& FContext;
    TPDFContentClient& FClient;
    uint64_t FBudget;
    uint64_t FOperators = 0;
    int64_t FObjectNumber = -1;
    bool FStopped = false;
    bool FRunning = false;
    std::string_view FContent;
    std::string FJoined;
    std::size_t FOperatorPosition = 0;
    TPDFLexer FLexer{std::string_view()};
    // Ran to the end of the content without damage that cut it short.
    bool FComplete = true;
    // Nesting of BX ... EX, where unknown operators pass silently.
    int FCompatibility = 0;
    bool FWarnedFull = false;
    // The inline-image dictionary being read (index into FStack), or npos.
    std::size_t FImage = std::string::npos;
    std::size_t FImagePosition = 0;
    // The ends of this content's inline images, with what earlier searches learnt.
    TPDFInlineImageScanner FImageEnds;
    // Operands in reading order, containers followed by their items.
    std::vector<TPDFOperand> FStack;
    // Where in FStack each operand at the top level of the stack lies.
    std::vector<std::size_t> FTop;
    // Where in FStack the arrays and dictionaries being read lie, outermost first.
    std::vector<std::size_t> FOpen;
    // How many operands the current operator takes.
    std::size_t FTake = 0;
    // Inline-image dictionaries live here until their call returns.
    std::unique_ptr<TPDFStructure> FScratch;
};

} // namespace pw::pdf
