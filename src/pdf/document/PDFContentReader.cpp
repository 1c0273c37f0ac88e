/*
 * Turns content bytes into calls on a client. Run pulls tokens from the lexer onto FStack, a flat
 * list in which each array or dictionary is followed by its items; FTop marks the top-level
 * operands and FOpen the containers still being read. At each operator keyword, Dispatch hands the
 * client a TPDFOperands window over the top of that stack, then removes as many operands as the
 * client took. BI opens a dictionary that ID turns into objects of a scratch store before the
 * inline-image scanner finds EI and the client gets the image. All this state is reset at the
 * start of a run and cleared at its end.
 */
#include "pdf/document/PDFContentReader.h"

#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"

#include <algorithm>

namespace pw::pdf {

namespace {

const TPDFOperand MissingOperand{};
const std::string NoBytes;

// A word for a warning: short, and without bytes that would garble a log line.
std::string Quoted(std::string_view word)
{
    std::string out = "\"";
    // At most 32 bytes are kept, each outside printable ASCII shown as '?', and "..." marks a
    // longer word: a 40-byte word gives 32 characters and then "...".
    for (char c : word.substr(0, 32))
        out += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    return out + (word.size() > 32 ? "...\"" : "\"");
}

// Calls pair(key, value) for each pair of a dictionary operand; a last key
// without a value is dropped.
template <class TPair> void ForEachPair(const TPDFOperand& dictionary, TPair pair)
{
    const TPDFOperandItems items = dictionary.Items();
    // The iterator steps over a nested value as a whole, so each call gets one key and its
    // complete value.
    for (auto it = items.begin(); it != items.end();) {
        const TPDFOperand& key = *it;
        if (++it == items.end())
            break;
        pair(key, *it);
        ++it;
    }
}

// Copies an operand into new objects of the store, recursing into containers; a Missing operand
// gives none.
TPDFObject* MakeObject(const TPDFOperand& operand, TPDFStructure& store)
{
    switch (operand.Kind) {
    case TPDFOperandKind::Missing:
        return nullptr;
    case TPDFOperandKind::Number:
        return store.NewNumeric(operand.Number);
    case TPDFOperandKind::Boolean:
        // Keyword stores a boolean as 1 or 0 in Number.
        return store.NewBoolean(operand.Number != 0);
    case TPDFOperandKind::Null:
        return store.NewNull();
    case TPDFOperandKind::Name:
        return store.NewName(operand.Bytes);
    case TPDFOperandKind::String:
        return store.NewString(operand.Bytes, TPDFString::ModeLiteral);
    case TPDFOperandKind::HexString:
        return store.NewString(operand.Bytes, TPDFString::ModeHex);
    case TPDFOperandKind::Array: {
        TPDFArray* array = store.NewArray();
        for (const TPDFOperand& item : operand.Items()) {
            // Items that give no object are left out, so the array may hold fewer entries than
            // Count.
            if (TPDFObject* object = MakeObject(item, store))
                array->Add(object);
        }
        return array;
    }
    case TPDFOperandKind::Dictionary: {
        TPDFDictionary* dictionary = store.NewDictionary();
        ForEachPair(operand, [&](const TPDFOperand& key, const TPDFOperand& value) {
            // A pair whose key is no name is dropped whole.
            if (key.IsName())
                dictionary->PutEntry(store.NewName(key.Bytes), MakeObject(value, store));
        });
        return dictionary;
    }
    }
    return nullptr;
}

// A name, or the names of an array, through the abbreviation table.
TPDFObject* MakeExpanded(const TPDFOperand& operand, TPDFStructure& store, std::string_view (*expand)(std::string_view))
{
    // Only names, bare or directly inside an array, go through expand; any other value, names in
    // nested arrays included, is copied as it stands.
    if (operand.IsName())
        return store.NewName(std::string(expand(operand.Bytes)));
    if (!operand.IsArray())
        return MakeObject(operand, store);
    TPDFArray* array = store.NewArray();
    for (const TPDFOperand& item : operand.Items()) {
        TPDFObject* object = item.IsName() ? store.NewName(std::string(expand(item.Bytes))) : MakeObject(item, store);
        if (object)
            array->Add(object);
    }
    return array;
}

TPDFDictionary* MakeImageDictionary(const TPDFOperand& operand, TPDFStructure& store)
{
    TPDFDictionary* dictionary = store.NewDictionary();
    ForEachPair(operand, [&](const TPDFOperand& key, const TPDFOperand& value) {
        if (!key.IsName())
            return;
        // The comparisons below see the expanded key, so an abbreviated key whose expansion is
        // ColorSpace or Filter gets its value expanded like the full key.
        const std::string_view name = ExpandInlineImageKey(key.Bytes);
        TPDFObject* object = name == "ColorSpace" ? MakeExpanded(value, store, ExpandInlineColorSpace)
                             : name == "Filter"   ? MakeExpanded(value, store, ExpandInlineFilter)
                                                  : MakeObject(value, store);
        dictionary->PutEntry(store.NewName(std::string(name)), object);
    });
    return dictionary;
}

} // namespace

// --- operands ---

TPDFOperandItems TPDFOperand::Items() const
{
    // A container is followed in FStack by everything it holds, so its items run from the next
    // operand to Size past itself: for [1 [2 3] 4] the outer array has Size 6 and Count 3, the
    // inner Size 3, and the iterator's step by Size jumps over 2 and 3.
    return TPDFOperandItems(this + 1, this + Size, Count);
}

const TPDFOperand& TPDFOperands::operator[](std::size_t index) const
{
    // The first FMissing indexes are padding below the stack bottom; the rest map onto top-level
    // operands from FFirst. For Tm over a stack of four, indexes 0 and 1 are Missing and 2 to 5
    // are the four operands.
    if (index < FMissing || index >= FMissing + FCount)
        return MissingOperand;
    return FReader->StackOperand(FFirst + index - FMissing);
}

double TPDFOperands::Number(std::size_t index) const
{
    const TPDFOperand& operand = (*this)[index];
    return operand.IsNumber() ? operand.Number : 0;
}

const std::string& TPDFOperands::Bytes(std::size_t index) const
{
    const TPDFOperand& operand = (*this)[index];
    // The shared empty string keeps the returned reference valid for kinds without bytes.
    return operand.IsName() || operand.IsString() ? operand.Bytes : NoBytes;
}

TPDFOperands TPDFOperands::Last(std::size_t n) const
{
    // Measured against the whole stack, not this window: with three operands on the stack, Last(5)
    // gives two Missing and then all three.
    const std::size_t total = FReader->FTop.size();
    const std::size_t available = std::min(n, total);
    return TPDFOperands(*FReader, total - available, available, n - available);
}

TPDFOperands TPDFOperands::Stack() const
{
    return TPDFOperands(*FReader, 0, FReader->FTop.size(), 0);
}

void TPDFOperands::Take(std::size_t n)
{
    // Only recorded; Dispatch or Unknown removes that many top-level operands once the client's
    // call returns, and RemoveTop clamps a count above the stack size.
    FReader->FTake = n;
}

TPDFObject* TPDFOperands::ToObject(std::size_t index, TPDFStructure& store) const
{
    return MakeObject((*this)[index], store);
}

// Takes nothing: Unknown sets the take to 0 before the call, so the stack stays as it was.
void TPDFContentClient::UnknownOperator(std::string_view, TPDFOperands&)
{
}

// --- reader ---

TPDFContentReader::TPDFContentReader(TPDFContext& context, TPDFContentClient& client)
    : FContext(context), FClient(client), FBudget(context.Limits().ContentOperatorLimit)
{
}

TPDFContentReader::~TPDFContentReader() = default;

std::string TPDFContentReader::JoinStreams(const std::vector<std::string_view>& streams)
{
    // One byte per stream is reserved for separators, one more than they need.
    std::size_t size = 0;
    for (std::string_view stream : streams)
        size += stream.size() + 1;
    std::string joined;
    joined.reserve(size);
    // A line feed goes only between two streams: {"q", "Q"} becomes "q\nQ", and an empty list
    // gives an empty string.
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += streams[i];
    }
    return joined;
}

bool TPDFContentReader::RunInsideRun()
{
    // Returns without touching any state, so the outer run goes on with its own stack and
    // position.
    Warn("Content run inside another run of the same reader skipped", FLexer.Position());
    return false;
}

bool TPDFContentReader::Run(const std::vector<std::string_view>& streams)
{
    // Checked before FJoined is replaced, since a running content made from joined streams is a
    // view into FJoined and must not change under the lexer.
    if (FRunning)
        return RunInsideRun();
    FJoined = JoinStreams(streams);
    return Run(std::string_view(FJoined));
}

bool TPDFContentReader::Run(std::string_view content)
{
    if (FRunning)
        return RunInsideRun();
    FRunning = true;
    // The guard clears FRunning on every way out, an exception from the client included, so the
    // reader can run again.
    struct TRunning {
        bool& Flag;
        ~TRunning() { Flag = false; }
    } running{FRunning};
    // Every per-run value starts fresh, FOperators too, so OperatorCount reports this run alone;
    // the image scanner is built over this content.
    FContent = content;
    FLexer = TPDFLexer(content);
    FStack.clear();
    FTop.clear();
    FOpen.clear();
    FImage = std::string::npos;
    FCompatibility = 0;
    FOperators = 0;
    FOperatorPosition = 0;
    FStopped = false;
    FComplete = true;
    FWarnedFull = false;
    FImageEnds = TPDFInlineImageScanner(content);

    bool ended = false;
    // Stop from the client or a limit sets FStopped, which ends the loop after the current token;
    // ended then stays false and the run returns false.
    while (!FStopped && !ended) {
        TPDFToken token = FLexer.Next();
        switch (token.Kind) {
        case TPDFTokenKind::End:
            // An inline-image dictionary left open makes the run incomplete; other unclosed
            // containers are only warned, and the run still counts as complete.
            if (FImage != std::string::npos) {
                Warn("Content ends inside an inline image's dictionary", FImagePosition);
                FComplete = false;
            } else if (!FOpen.empty()) {
                Warn("Array or dictionary not closed at the end of the content", FStack[FOpen.front()].Position);
            }
            ended = true;
            break;
        case TPDFTokenKind::Number:
            Push(TPDFOperandKind::Number, token);
            break;
        case TPDFTokenKind::Name:
            Push(TPDFOperandKind::Name, token);
            break;
        case TPDFTokenKind::String:
            Push(TPDFOperandKind::String, token);
            break;
        case TPDFTokenKind::HexString:
            Push(TPDFOperandKind::HexString, token);
            break;
        case TPDFTokenKind::ArrayBegin:
            Open(TPDFOperandKind::Array, token.Position);
            break;
        case TPDFTokenKind::DictionaryBegin:
            Open(TPDFOperandKind::Dictionary, token.Position);
            break;
        case TPDFTokenKind::ArrayEnd:
            Close(TPDFOperandKind::Array, token);
            break;
        case TPDFTokenKind::DictionaryEnd:
            Close(TPDFOperandKind::Dictionary, token);
            break;
        case TPDFTokenKind::ProcedureBegin:
        case TPDFTokenKind::ProcedureEnd:
            Warn("Brace " + Quoted(token.Text) + " in content skipped", token.Position);
            break;
        case TPDFTokenKind::Invalid:
            // An Invalid token starting with "(" is a string the content ended inside, which cuts
            // the content short; any other Invalid token is skipped.
            if (!token.Text.empty() && token.Text.front() == '(') {
                Warn("String not ended before the end of the content", token.Position);
                FComplete = false;
            } else {
                Warn("Stray " + Quoted(token.Text) + " in content skipped", token.Position);
            }
            break;
        case TPDFTokenKind::Keyword:
            Keyword(token);
            break;
        }
    }
    // Operands left after the last operator are dropped, so none outlives the content it views.
    FStack.clear();
    FTop.clear();
    FOpen.clear();
    FImage = std::string::npos;
    return ended && FComplete;
}

void TPDFContentReader::Warn(const std::string& message, std::size_t offset)
{
    FContext.Warn(message, FObjectNumber, static_cast<int64_t>(offset));
}

bool TPDFContentReader::MakeRoom()
{
    // At least 16 slots, whatever the job's limit; each Push checks here before it adds, so FStack
    // never grows past the limit.
    const std::size_t limit = std::max<std::size_t>(FContext.Limits().ContentOperandLimit, 16);
    if (FStack.size() < limit)
        return true;
    // Operands that earlier operators left go first: no page needs that many.
    const std::size_t droppable = FOpen.empty() ? (FTop.size() + 1) / 2 : FTop.size() - 1;
    if (droppable > 0) {
        // Warned once per run.
        if (!FWarnedFull) {
            Warn("Operand stack full: the oldest operands dropped", FStack[FTop.front()].Position);
            FWarnedFull = true;
        }
        DropOldest(droppable);
    }
    // Still full after dropping means the open container itself takes the room, so the run stops
    // rather than cut into it.
    if (FStack.size() < limit)
        return true;
    Warn("Array or dictionary operand too large: content stopped", FStack[FOpen.front()].Position);
    FStopped = true;
    FComplete = false;
    return false;
}

void TPDFContentReader::DropOldest(std::size_t topCount)
{
    // base is where the first kept top-level operand starts; everything before it goes, items of
    // dropped containers included, and each kept index moves down by base. With FTop {0, 3, 5}
    // over seven operands, dropping two gives base 5, two operands left and FTop {0}.
    const std::size_t base = topCount < FTop.size() ? FTop[topCount] : FStack.size();
    FStack.erase(FStack.begin(), FStack.begin() + static_cast<std::ptrdiff_t>(base));
    FTop.erase(FTop.begin(), FTop.begin() + static_cast<std::ptrdiff_t>(topCount));
    for (std::size_t& index : FTop)
        index -= base;
    // Open containers and the image dictionary lie inside the last top-level operand, which
    // MakeRoom never drops, so their shifted indexes stay valid.
    for (std::size_t& index : FOpen)
        index -= base;
    if (FImage != std::string::npos)
        FImage -= base;
}

bool TPDFContentReader::Push(TPDFOperandKind kind, TPDFToken& token)
{
    // False only when the run has stopped for lack of room; the token is then lost.
    if (!MakeRoom())
        return false;
    TPDFOperand& operand = FStack.emplace_back();
    operand.Kind = kind;
    operand.Position = token.Position;
    operand.Text = token.Text;
    operand.Number = token.Number;
    operand.IsInteger = token.IsInteger;
    // The token's bytes are moved out, which is why Push takes the token by non-const reference.
    operand.Bytes = std::move(token.Bytes);
    // With nothing open the operand is a new top-level one; otherwise it is a direct item of the
    // innermost open container, whose Size is set when it closes.
    if (FOpen.empty())
        FTop.push_back(FStack.size() - 1);
    else
        ++FStack[FOpen.back()].Count;
    return true;
}

bool TPDFContentReader::Open(TPDFOperandKind kind, std::size_t position)
{
    // A depth limit below 1 still allows one level.
    if (FOpen.size() >= static_cast<std::size_t>(std::max(FContext.Limits().ParseDepthLimit, 1))) {
        Warn("Arrays and dictionaries nested too deeply: content stopped", position);
        FStopped = true;
        FComplete = false;
        return false;
    }
    TPDFToken token;
    token.Position = position;
    // Text holds only the opening byte until Close or CloseAll sets the full span.
    token.Text = FContent.substr(position, 1);
    if (!Push(kind, token))
        return false;
    FOpen.push_back(FStack.size() - 1);
    return true;
}

void TPDFContentReader::Close(TPDFOperandKind kind, const TPDFToken& token)
{
    // Refused when nothing is open, when the innermost open container is the inline image's
    // dictionary (only ID ends that), or when the bracket kind differs, as "]" against "<<".
    if (FOpen.empty() || FOpen.back() == FImage || FStack[FOpen.back()].Kind != kind) {
        Warn("Stray " + Quoted(token.Text) + " in content skipped", token.Position);
        return;
    }
    TPDFOperand& container = FStack[FOpen.back()];
    FOpen.pop_back();
    // Size counts the container and everything pushed after it: "[1 2]" at offset 10 gets Size 3
    // and Text of five bytes from offset 10.
    container.Size = static_cast<uint32_t>(FStack.size() - (&container - FStack.data()));
    container.Text = FContent.substr(container.Position, token.Position + token.Text.size() - container.Position);
}

void TPDFContentReader::CloseAll(std::size_t end)
{
    // Whitespace before the word stays out of the containers' Text.
    while (end > 0 && IsPDFWhiteSpace(FContent[end - 1]))
        --end;
    // Innermost first, so each outer container's Size takes in the inner ones.
    while (!FOpen.empty()) {
        TPDFOperand& container = FStack[FOpen.back()];
        FOpen.pop_back();
        container.Size = static_cast<uint32_t>(FStack.size() - (&container - FStack.data()));
        container.Text = FContent.substr(container.Position, std::max(end, container.Position) - container.Position);
    }
}

void TPDFContentReader::RemoveTop(std::size_t n)
{
    n = std::min(n, FTop.size());
    if (n == 0)
        return;
    const std::size_t keep = FTop.size() - n;
    // Cutting FStack at the first removed top-level operand takes the items of removed containers
    // with it.
    FStack.resize(FTop[keep]);
    FTop.resize(keep);
}

void TPDFContentReader::Keyword(const TPDFToken& token)
{
    const std::string_view word = token.Text;
    // true, false and null are operands, not operators; Number holds 1 for true and 0 otherwise.
    if (word == "true" || word == "false" || word == "null") {
        TPDFToken value = token;
        value.Number = word == "true" ? 1 : 0;
        value.Bytes.clear();
        Push(word == "null" ? TPDFOperandKind::Null : TPDFOperandKind::Boolean, value);
        return;
    }
    const TPDFContentOperatorInfo* info = FindContentOperator(word);
    // While a BI dictionary is open, ID completes the image; any other operator keyword, known or
    // not, abandons it and is then read as usual.
    if (FImage != std::string::npos) {
        if (info && info->Operator == TPDFContentOperator::InlineImageData) {
            ImageData(token);
            return;
        }
        AbandonImage(token.Position);
    }
    if (!info) {
        Unknown(token);
        return;
    }
    if (!FOpen.empty()) {
        // "[(a) (b) TJ": the operator ends the array, which is kept for it.
        Warn("Array or dictionary not closed before operator " + Quoted(word), FStack[FOpen.front()].Position);
        // Closing before Dispatch means BI always opens its dictionary at the top level with
        // nothing else open.
        CloseAll(token.Position);
    }
    FOperatorPosition = token.Position;
    Dispatch(*info, token);
}

void TPDFContentReader::Dispatch(const TPDFContentOperatorInfo& info, const TPDFToken& token)
{
    // Every dispatched operator counts, BI, a stray ID and a lone EI included; the ID that
    // completes an image goes to ImageData and does not.
    if (++FOperators > FBudget) {
        Warn("Content cut short after " + std::to_string(FBudget) + " operators", token.Position);
        FStopped = true;
        FComplete = false;
        return;
    }
    switch (info.Operator) {
    case TPDFContentOperator::BeginInlineImage:
        FImagePosition = token.Position;
        // The dictionary stays as the last top-level operand and collects keys and values until
        // ID; if Open fails the run has already stopped.
        if (Open(TPDFOperandKind::Dictionary, token.Position))
            FImage = FOpen.back();
        return;
    case TPDFContentOperator::InlineImageData: {
        Warn("Inline image data without BI skipped", token.Position);
        std::size_t start = FLexer.Position();
        // The one whitespace byte after ID is not part of the data.
        if (start < FContent.size() && IsPDFWhiteSpace(FContent[start]))
            ++start;
        std::size_t dataEnd = 0;
        std::size_t after = 0;
        // The data is skipped to its EI, searched without a dictionary; with no EI at all the rest
        // cannot be read, so the run stops.
        if (FindImageEnd(start, nullptr, dataEnd, after)) {
            FLexer.SetPosition(after);
        } else {
            FStopped = true;
            FComplete = false;
        }
        return;
    }
    case TPDFContentOperator::EndInlineImage:
        // Operands stay on the stack for later operators.
        Warn("EI without an inline image skipped", token.Position);
        return;
    case TPDFContentOperator::BeginCompatibility:
        // BX and EX still reach the client below; the nesting only silences warnings in Unknown,
        // and an EX without BX leaves it at 0.
        ++FCompatibility;
        break;
    case TPDFContentOperator::EndCompatibility:
        if (FCompatibility > 0)
            --FCompatibility;
        break;
    default:
        break;
    }

    const std::size_t total = FTop.size();
    std::size_t available = 0;
    std::size_t missing = 0;
    // For "1 0 0 Tm", three of six operands are found, so the client sees three Missing ones
    // before them.
    if (info.Operands >= 0) {
        const auto wanted = static_cast<std::size_t>(info.Operands);
        available = std::min(wanted, total);
        missing = wanted - available;
    } else {
        // Colour components: the numbers on top of the stack, under the
        // pattern name that SCN and scn may end with.
        const bool withName = info.Operator == TPDFContentOperator::SetStrokeColorN ||
                              info.Operator == TPDFContentOperator::SetFillColorN;
        // Counted downward from the top: in "0.5 0.2 /P1 scn" the name and both numbers make
        // three; in "/P1 sc" the name stops the count at zero.
        if (withName && available < total && StackOperand(total - 1).IsName())
            ++available;
        while (available < total && StackOperand(total - 1 - available).IsNumber())
            ++available;
    }
    TPDFOperands operands(*this, total - available, available, missing);
    // By default the operator removes what it was handed; Missing padding removes nothing.
    FTake = available;
    FClient.Operator(info.Operator, operands);
    RemoveTop(FTake);
}

void TPDFContentReader::Unknown(const TPDFToken& token)
{
    // Inside a container an unknown word is skipped without counting against the budget, and the
    // container stays open.
    if (!FOpen.empty()) {
        Warn("Word " + Quoted(token.Text) + " inside an array or dictionary skipped", token.Position);
        return;
    }
    if (++FOperators > FBudget) {
        Warn("Content cut short after " + std::to_string(FBudget) + " operators", token.Position);
        FStopped = true;
        FComplete = false;
        return;
    }
    if (FCompatibility == 0)
        Warn("Unknown operator " + Quoted(token.Text) + " skipped", token.Position);
    FOperatorPosition = token.Position;
    // The client sees the whole stack, and nothing is removed unless it calls Take.
    TPDFOperands operands(*this, 0, FTop.size(), 0);
    FTake = 0;
    FClient.UnknownOperator(token.Text, operands);
    RemoveTop(FTake);
}

void TPDFContentReader::AbandonImage(std::size_t offset)
{
    Warn("Inline image without ID skipped", offset);
    // No container was open at BI, so every open one lies inside the image dictionary: clearing
    // FOpen and cutting FStack at FImage removes them all, and FTop's last entry is that
    // dictionary.
    FOpen.clear();
    FStack.resize(FImage);
    FTop.pop_back();
    FImage = std::string::npos;
}

void TPDFContentReader::ImageData(const TPDFToken& token)
{
    // More open than the image dictionary means unclosed arrays or dictionaries among its values;
    // CloseAll ends them together with the dictionary.
    if (FOpen.size() > 1)
        Warn("Array or dictionary not closed in an inline image's dictionary", token.Position);
    CloseAll(token.Position);
    std::size_t start = FLexer.Position();
    if (start < FContent.size() && IsPDFWhiteSpace(FContent[start]))
        ++start;
    // The scratch store is made on first need and reused; the guard empties it on every way out,
    // so the dictionary's objects live only through InlineImage.
    if (!FScratch)
        FScratch = std::make_unique<TPDFStructure>(FContext);
    // The scratch objects last as long as the client's call.
    struct TScratchReset {
        TPDFStructure& Store;
        ~TScratchReset() { Store.Reset(); }
    } reset{*FScratch};
    // Built before the stack is cut, since it reads the operands the next lines remove.
    TPDFDictionary* dictionary = MakeImageDictionary(FStack[FImage], *FScratch);
    // The dictionary is no operand of later operators.
    FStack.resize(FImage);
    FTop.pop_back();
    FImage = std::string::npos;

    std::size_t dataEnd = 0;
    std::size_t after = 0;
    // The scanner gets the dictionary here; with no EI at all the data cannot be skipped, so the
    // run stops.
    if (!FindImageEnd(start, dictionary, dataEnd, after)) {
        Warn("Inline image without EI: content stopped", FImagePosition);
        FStopped = true;
        FComplete = false;
        return;
    }
    FLexer.SetPosition(after);
    // OperatorPosition reports BI, not ID, during the client's call.
    FOperatorPosition = FImagePosition;
    TPDFInlineImage image;
    image.Dictionary = dictionary;
    // Data is a view into the content and is valid only while the content is.
    image.Data = FContent.substr(start, dataEnd - start);
    image.Position = FImagePosition;
    image.DataPosition = start;
    FClient.InlineImage(image);
}

bool TPDFContentReader::FindImageEnd(std::size_t dataStart, const TPDFDictionary* dictionary, std::size_t& dataEnd,
                                     std::size_t& after)
{
    TPDFInlineImageEnd end;
    if (!FImageEnds.Find(dataStart, dictionary, end))
        return false;
    // An unconfirmed end is still used, with a warning.
    if (!end.Confirmed)
        Warn("Inline image ends at an EI that no content follows", end.EI);
    dataEnd = end.DataEnd;
    // Reading goes on just past the two bytes of EI.
    after = end.EI + 2;
    return true;
}

} // namespace pw::pdf
