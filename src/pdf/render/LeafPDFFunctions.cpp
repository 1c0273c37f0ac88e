/*
 * Builds and evaluates PDF functions from dictionaries and streams. CreatePDFFunction resolves an
 * object, reads its FunctionType and makes a sampled, exponential, stitching or calculator
 * function, counting functions and program bytes in a budget so an oversized stitching tree is
 * refused whole. The base constructor reads Domain and Range and keeps a stream's decoded data as
 * the program. Each Evaluate holds its inputs to Domain, computes, and holds its outputs to Range.
 * Calculator programs are parsed once into numbered blocks of operations, and each evaluation runs
 * block 0 on a fixed stack of 100 values, with a parallel flag marking truth values.
 */
#include "pdf/render/LeafPDFFunctions.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pw::pdf {

namespace {

// An indirect reference is replaced by what Resolve returns; any other object comes back
// unchanged.
TPDFObject* Resolved(TPDFObject* object)
{
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        return reference->Resolve();
    return object;
}

// A stream's entries live in its dictionary; a plain dictionary is used as it is; any other object
// gives no dictionary, which the factory treats as no function.
TPDFDictionary* DictionaryOf(TPDFObject& object)
{
    if (auto* stream = PDFCast<TPDFStream>(&object))
        return stream->GetDictionary();
    return PDFCast<TPDFDictionary>(&object);
}

// Short Domain, Encode, Decode, C0 and C1 arrays fall back to per-use defaults through this
// instead of failing.
double At(const TPDFDoubleArray& values, std::size_t index, double fallback)
{
    return index < values.size() ? values[index] : fallback;
}

// NaN goes to low explicitly, because both comparisons below are false for NaN and would pass it
// through unchanged.
double Hold(double x, double low, double high)
{
    if (std::isnan(x))
        return low;
    return x < low ? low : (x > high ? high : x);
}

// Integers of the calculator: nearest, halves to even, held to 32 bits.
int32_t ToInteger(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::nearbyint(v);
    // Values at or past the int32 ends saturate, so 3e9 gives 2147483647 and the cast on the last
    // line always sees a value in range.
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// Calculator sin, cos and atan work in degrees, so this converts degrees to radians and back.
constexpr double RadiansPerDegree = 3.14159265358979323846 / 180.0;

} // namespace

// No clamping is done, so x outside [xmin, xmax] extrapolates. Through (0, 10) and (1, 20) at x =
// 0.5: f = 10, intercept 20 - 1 * 10 = 10, result 15. Equal x ends return ymin instead of dividing
// by zero.
double InterpolateValue(double x, double xmin, double xmax, double ymin, double ymax)
{
    if (xmax == xmin)
        return ymin;
    const double f = (ymax - ymin) / (xmax - xmin);
    return f * x + (ymax - xmax * f);
}

// ---------------------------------------------------------------- base

TPDFFunction::TPDFFunction(TPDFObject& object) : FDictionary(DictionaryOf(object))
{
    // Only a stream supplies program bytes; a function given as a plain dictionary keeps an empty
    // program.
    if (auto* stream = PDFCast<TPDFStream>(&object))
        FProgram = stream->GetDecodedData();
    FDomain = ReadNumberArray("Domain");
    FRange = ReadNumberArray("Range");
    // A trailing odd element of Domain or Range is ignored. Without Range the output count is 0
    // unless a subclass sets it, as types 2 and 3 do.
    FInputCount = int(FDomain.size() / 2);
    FOutputCount = int(FRange.size() / 2);
}

TPDFDoubleArray TPDFFunction::ReadNumberArray(std::string_view key) const
{
    TPDFDoubleArray values;
    auto* array = FDictionary ? PDFCast<TPDFArray>(FDictionary->GetValue(key, true)) : nullptr;
    if (!array)
        return values;
    values.reserve(std::size_t(array->Count()));
    for (int i = 0; i < array->Count(); ++i) {
        // Each element is resolved on its own, so indirect numbers count. Non-finite values also
        // become 0.0, and the array keeps its length so pairs stay aligned.
        auto* number = PDFCast<TPDFNumeric>(Resolved(array->GetItem(i)));
        values.push_back(number && std::isfinite(number->GetValue()) ? number->GetValue() : 0.0);
    }
    return values;
}

double TPDFFunction::ReadReal(std::string_view key, double defaultValue) const
{
    auto* number = FDictionary ? PDFCast<TPDFNumeric>(FDictionary->GetValue(key, true)) : nullptr;
    // A non-finite number is treated like a missing one and gives the default.
    return number && std::isfinite(number->GetValue()) ? number->GetValue() : defaultValue;
}

int32_t TPDFFunction::ReadInteger(std::string_view key, int32_t defaultValue) const
{
    auto* number = FDictionary ? PDFCast<TPDFNumeric>(FDictionary->GetValue(key, true)) : nullptr;
    return number ? number->GetInteger() : defaultValue;
}

double TPDFFunction::HoldToDomain(int i, double x) const
{
    // With no Domain pair for input i the value passes through unclamped, except that NaN becomes
    // 0.
    if (std::size_t(2 * i + 1) >= FDomain.size())
        return std::isnan(x) ? 0.0 : x;
    return Hold(x, FDomain[std::size_t(2 * i)], FDomain[std::size_t(2 * i + 1)]);
}

void TPDFFunction::HoldToRange(TPDFDoubleArray& outputs) const
{
    // Stops at whichever is shorter, outputs or Range pairs; outputs beyond the last pair stay
    // unclamped.
    for (std::size_t k = 0; k < outputs.size() && 2 * k + 1 < FRange.size(); ++k)
        outputs[k] = Hold(outputs[k], FRange[2 * k], FRange[2 * k + 1]);
}

bool TPDFFunction::Fail(TPDFDoubleArray& outputs) const
{
    // Sizing the zeros here lets every Evaluate end a failure with a single return Fail(outputs).
    outputs.assign(std::size_t(FOutputCount), 0.0);
    return false;
}

// ---------------------------------------------------------------- type 0

TPDFType0Function::TPDFType0Function(TPDFObject& object) : TPDFFunction(object)
{
    // Sizes below 1 (including the 0 that non-numbers read as) become 1, so every dimension has at
    // least one sample and Size - 1 never wraps.
    for (double size : ReadNumberArray("Size"))
        FSize.push_back(size >= 1 && size < 1e15 ? uint64_t(std::nearbyint(size)) : 1);
    // One entry per input, padded with 1, so Evaluate may index FSize by any input.
    FSize.resize(std::size_t(FInputCount), 1);
    FBitsPerSample = ReadInteger("BitsPerSample", 0);
    FOrder = ReadInteger("Order", 1);
    FEncode = ReadNumberArray("Encode");
    // The default Encode is [0, Size-1] for each input; Size 5 gives the pair 0 4.
    if (FEncode.empty())
        for (uint64_t size : FSize) {
            FEncode.push_back(0);
            FEncode.push_back(double(size - 1));
        }
    FDecode = ReadNumberArray("Decode");
    // Decode defaults to Range, so samples map onto the output range.
    if (FDecode.empty())
        FDecode = FRange;
}

// Reads FBitsPerSample bits, most significant first, starting at any bit. Four bits at position 4
// read the low nibble of byte 0. Bits past the end of the data read as 0, so a sample cut off by
// the data's end is padded with zeros.
uint64_t TPDFType0Function::ReadSample(uint64_t bitPosition) const
{
    uint64_t value = 0;
    const uint64_t bytes = FProgram.size();
    for (int32_t bit = 0; bit < FBitsPerSample; ++bit, ++bitPosition) {
        const uint64_t byte = bitPosition >> 3;
        const unsigned set = byte < bytes ? (uint8_t(FProgram[byte]) >> (7 - (bitPosition & 7))) & 1u : 0u;
        value = (value << 1) | set;
    }
    return value;
}

bool TPDFType0Function::Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs)
{
    const auto n = std::size_t(FOutputCount);
    outputs.assign(n, 0.0);
    // A depth outside 1 to 32 makes every sample 0 and maxSample 0, so each output becomes the low
    // end of its Decode pair.
    const bool validDepth = FBitsPerSample >= 1 && FBitsPerSample <= 32;
    // Bit offset of the sample group; beyond the data (or past 64 bits) the samples read as 0.
    uint64_t index = 0, stride = 1;
    bool inside = validDepth;
    const uint64_t huge = uint64_t(1) << 56;
    // With one input interpolated, the sample group after index and how far towards it.
    uint64_t next = 0;
    double fraction = 0;
    for (int i = 0; i < FInputCount; ++i) {
        const auto iu = std::size_t(i);
        // Missing inputs read as 0 before being held to Domain.
        const double x = HoldToDomain(i, At(inputs, iu, 0.0));
        const double top = double(FSize[iu] - 1);
        // Maps x from its Domain pair onto its Encode pair, then clamps to the sample grid. With
        // Domain 0 1, Size 5 and the default Encode, x = 0.6 gives e = 2.4.
        double e = InterpolateValue(x, At(FDomain, 2 * iu, 0), At(FDomain, 2 * iu + 1, 1), At(FEncode, 2 * iu, 0),
                                    At(FEncode, 2 * iu + 1, top));
        e = Hold(e, 0, top);
        // Interpolated with one input, e = 2.4 gives index 2, next 3 and fraction 0.4. Otherwise e
        // rounds to the nearest sample, and the first input varies fastest: with Size 3 4 and
        // rounded e values 2 and 1, index = 2 + 1 * 3 = 5.
        if (FInterpolated && FInputCount == 1) {
            const double below = std::floor(e);
            index = uint64_t(below);
            // The next group is capped at the last sample; at e = 4 with Size 5 both are 4 and the
            // fraction is 0.
            next = std::min(index + 1, FSize[iu] - 1);
            fraction = e - below;
        } else {
            index += uint64_t(std::nearbyint(e)) * stride;
        }
        stride *= FSize[iu];
        if (stride > huge || index > huge)
            inside = false;
    }
    const uint64_t maxSample = validDepth ? (uint64_t(1) << FBitsPerSample) - 1 : 0;
    const auto sampleAt = [&](uint64_t group, std::size_t k) -> uint64_t {
        if (!inside)
            return 0;
        // Each group stores its n outputs one after another. With n = 3, 8 bits, group 5 and k =
        // 1, the offset is (15 + 1) * 8 = 128 bits, which is byte 16.
        const uint64_t bit = (group * n + k) * uint64_t(FBitsPerSample);
        return bit / 8 < FProgram.size() ? ReadSample(bit) : 0;
    };
    for (std::size_t k = 0; k < n; ++k) {
        double sample = double(sampleAt(index, k));
        // Only the interpolated case sets a fraction, so nearest-sample lookups read one group.
        if (fraction > 0)
            sample += (double(sampleAt(next, k)) - sample) * fraction;
        // Decode supplies the pair for output k; a missing Decode element falls back to Range,
        // then to 0 and 1.
        const double low = At(FDecode, 2 * k, At(FRange, 2 * k, 0)),
                     high = At(FDecode, 2 * k + 1, At(FRange, 2 * k + 1, 1));
        // The sample is mapped from 0 to 2^bits - 1 onto the Decode pair; with 8 bits and Decode 0
        // 1, sample 128 gives about 0.502.
        outputs[k] = maxSample ? InterpolateValue(sample, 0, double(maxSample), low, high) : low;
    }
    HoldToRange(outputs);
    return true;
}

// ---------------------------------------------------------------- type 2

TPDFType2Function::TPDFType2Function(TPDFObject& object) : TPDFFunction(object)
{
    // C0 defaults to [0] and C1 to [1], so x ^ N itself becomes the single output.
    FC0 = ReadNumberArray("C0");
    if (FC0.empty())
        FC0 = {0.0};
    FC1 = ReadNumberArray("C1");
    if (FC1.empty())
        FC1 = {1.0};
    FN = ReadReal("N", 1);
    // Without Range the output count follows C0; a C1 shorter than C0 gives 1 for the missing
    // elements.
    if (FRange.empty())
        FOutputCount = int(FC0.size());
}

bool TPDFType2Function::Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs)
{
    const double x = HoldToDomain(0, At(inputs, 0, 0.0));
    // With C0 0, C1 1, N 2 and x = 0.5, power is 0.25. A negative x with a fractional N, or 0 with
    // a negative N, gives NaN or infinity, and the evaluation fails.
    const double power = std::pow(x, FN);
    if (!std::isfinite(power))
        return Fail(outputs);
    outputs.resize(std::size_t(FOutputCount));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const double c0 = At(FC0, i, 0.0), c1 = At(FC1, i, 1.0);
        outputs[i] = c0 + power * (c1 - c0);
    }
    HoldToRange(outputs);
    return true;
}

// ---------------------------------------------------------------- type 3

TPDFType3Function::TPDFType3Function(TPDFObject& object, int depth, TPDFFunctionBudget& budget) : TPDFFunction(object)
{
    FBounds = ReadNumberArray("Bounds");
    FEncode = ReadNumberArray("Encode");
    auto* functions = FDictionary ? PDFCast<TPDFArray>(FDictionary->GetValue("Functions", true)) : nullptr;
    if (functions)
        for (int i = 0; i < functions->Count() && !budget.Exceeded(); ++i)
            FFunctions.push_back(CreatePDFFunction(Resolved(functions->GetItem(i)), depth + 1, budget));
    // Without Range the output count comes from the first subfunction.
    if (FRange.empty() && !FFunctions.empty() && FFunctions[0])
        FOutputCount = FFunctions[0]->OutputCount();
}

// Passes the setting down so sampled subfunctions interpolate along with their parent.
void TPDFType3Function::SetInterpolated(bool interpolated)
{
    TPDFFunction::SetInterpolated(interpolated);
    for (const std::unique_ptr<TPDFFunction>& function : FFunctions)
        if (function)
            function->SetInterpolated(interpolated);
}

bool TPDFType3Function::Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs)
{
    const std::size_t k = FFunctions.size();
    if (k == 0)
        return Fail(outputs);
    const double low = At(FDomain, 0, 0), high = At(FDomain, 1, 1);
    const double x = HoldToDomain(0, At(inputs, 0, 0.0));
    std::size_t i = 0;
    // Picks the first subfunction whose upper bound is above x, capped at the last function. With
    // Domain 0 1, Bounds 0.3 0.7 and three functions, x = 0.5 gives i = 1, lower 0.3 and upper
    // 0.7. An x equal to a bound goes to the later function.
    while (i + 1 < k && i < FBounds.size() && x >= FBounds[i])
        ++i;
    const double lower = i == 0 ? low : At(FBounds, i - 1, low);
    const double upper = i + 1 < k ? At(FBounds, i, high) : high;
    TPDFFunction* function = FFunctions[i].get();
    if (!function)
        return Fail(outputs);
    // Copies the inputs so the caller's array stays as it is; only input 0 is replaced by the
    // encoded value, and an empty input list gets one slot for it.
    FScratch = inputs;
    if (FScratch.empty())
        FScratch.push_back(0);
    // Maps x from the chosen subdomain onto its Encode pair; in the example above, Encode 0 1
    // turns 0.5 into 0.5.
    FScratch[0] = InterpolateValue(x, lower, upper, At(FEncode, 2 * i, 0), At(FEncode, 2 * i + 1, 1));
    if (!function->Evaluate(FScratch, outputs))
        return Fail(outputs);
    // With Range the outputs are trimmed or padded to its count; without it, their length is
    // whatever the subfunction produced.
    if (!FRange.empty())
        outputs.resize(std::size_t(FOutputCount), 0.0);
    HoldToRange(outputs);
    return true;
}

// ---------------------------------------------------------------- type 4

namespace {

// The enumerator's position is the code stored in TOperation::Code, a uint8_t.
enum TCalcCode : uint8_t {
    OpNumber,
    OpAdd,
    OpSub,
    OpMul,
    OpDiv,
    OpIdiv,
    OpMod,
    OpNeg,
    OpAbs,
    OpCeiling,
    OpFloor,
    OpRound,
    OpCvi,
    OpTruncate,
    OpCvr,
    OpSqrt,
    OpLn,
    OpLog,
    OpSin,
    OpCos,
    OpAtan,
    OpExp,
    OpEq,
    OpNe,
    OpGt,
    OpGe,
    OpLt,
    OpLe,
    OpAnd,
    OpOr,
    OpXor,
    OpNot,
    OpBitshift,
    OpTrue,
    OpFalse,
    OpPop,
    OpExch,
    OpDup,
    OpCopy,
    OpIndex,
    OpRoll,
    OpIf,
    OpIfElse,
    OpUnknown
};

struct TCalcName {
    std::string_view Name;
    TCalcCode Code;
};

// Sorted by name, as the binary search in LookUpOperator needs; a new entry must keep that order.
constexpr TCalcName CalcNames[] = {
    {"abs", OpAbs},       {"add", OpAdd},           {"and", OpAnd},
    {"atan", OpAtan},     {"bitshift", OpBitshift}, {"ceiling", OpCeiling},
    {"copy", OpCopy},     {"cos", OpCos},           {"cvi", OpCvi},
    {"cvr", OpCvr},       {"div", OpDiv},           {"dup", OpDup},
    {"eq", OpEq},         {"exch", OpExch},         {"exp", OpExp},
    {"false", OpFalse},   {"floor", OpFloor},       {"ge", OpGe},
    {"gt", OpGt},         {"idiv", OpIdiv},         {"if", OpIf},
    {"ifelse", OpIfElse}, {"index", OpIndex},       {"le", OpLe},
    {"ln", OpLn},         {"log", OpLog},           {"lt", OpLt},
    {"mod", OpMod},       {"mul", OpMul},           {"ne", OpNe},
    {"neg", OpNeg},       {"not", OpNot},           {"or", OpOr},
    {"pop", OpPop},       {"roll", OpRoll},         {"round", OpRound},
    {"sin", OpSin},       {"sqrt", OpSqrt},         {"sub", OpSub},
    {"true", OpTrue},     {"truncate", OpTruncate}, {"xor", OpXor},
};

TCalcCode LookUpOperator(std::string_view token)
{
    const auto* end = std::end(CalcNames);
    const auto* found = std::lower_bound(std::begin(CalcNames), end, token,
                                         [](const TCalcName& entry, std::string_view key) { return entry.Name < key; });
    // Only an exact match counts; prefixes and unknown names give OpUnknown.
    return found != end && found->Name == token ? found->Code : OpUnknown;
}

bool IsCalcBlank(char c)
{
    // The NUL character counts as a blank, so stray zero bytes in the program separate tokens.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0';
}

// Splits the program text into tokens: blanks separate, braces stand alone.
std::vector<std::string_view> CalcTokens(std::string_view text)
{
    // Tokens are views into text, so text must outlive them. For example, "1{dup}" splits into
    // "1", "{", "dup", "}".
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsCalcBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '{' || text[i] == '}') {
            tokens.push_back(text.substr(i, 1));
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsCalcBlank(text[i]) && text[i] != '{' && text[i] != '}')
            ++i;
        tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

} // namespace

TPDFType4Function::TPDFType4Function(TPDFObject& object) : TPDFFunction(object)
{
    // The program text is the stream's decoded data, kept in FProgram by the base constructor.
    Parse(FProgram);
}

TPDFType4Function::TPDFType4Function(TPDFObject& object, std::string_view program) : TPDFFunction(object)
{
    // Replaces the base constructor's program, so ProgramBytes reports this text's length.
    FProgram = std::string(program);
    Parse(FProgram);
}

void TPDFType4Function::Parse(std::string_view text)
{
    // The outer braces go; leading blanks before the first one do not hide it.
    while (!text.empty() && IsCalcBlank(text.front()))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '{')
        text.remove_prefix(1);
    // Everything from the last closing brace on is dropped along with it.
    const std::size_t last = text.rfind('}');
    if (last != std::string_view::npos)
        text = text.substr(0, last);
    else if (!text.empty())
        text.remove_suffix(1);

    const std::vector<std::string_view> tokens = CalcTokens(text);
    // One frame per open block: its index and the blocks collected in it and
    // not yet taken by if or ifelse.
    struct TFrame {
        int Block;
        std::vector<int32_t> Pending;
    };
    std::vector<TFrame> frames;
    // Block 0 receives the top-level operations; every other block is numbered in the order its
    // opening brace appears.
    FBlocks.assign(1, {});
    frames.push_back({0, {}});
    for (std::string_view token : tokens) {
        TFrame& frame = frames.back();
        auto& operations = FBlocks[std::size_t(frame.Block)];
        if (token == "{") {
            // Nesting beyond the limit marks the program invalid, and from then on every Evaluate
            // fails.
            if (int(frames.size()) > BlockNestingLimit) {
                FValid = false;
                return;
            }
            const auto block = int32_t(FBlocks.size());
            FBlocks.emplace_back();
            // The new block is recorded as pending in the enclosing frame, for the next if or
            // ifelse there to take.
            frame.Pending.push_back(block);
            frames.push_back({block, {}});
            continue;
        }
        if (token == "}") {
            // A surplus closing brace at the top level is ignored.
            if (frames.size() > 1)
                frames.pop_back();
            continue;
        }
        // Any token not starting with a lowercase letter, such as -1 or .5, is read as a number.
        if (token.front() < 'a' || token.front() > 'z') {
            operations.push_back({OpNumber, PDFTextToReal(token), -1, -1});
            continue;
        }
        const TCalcCode code = LookUpOperator(token);
        // Unknown operator names are skipped rather than failing the parse.
        if (code == OpUnknown)
            continue;
        TOperation operation{code, 0, -1, -1};
        if (code == OpIf) {
            // if takes the earliest pending block and ifelse the first two, so "{a} {b} {c}
            // ifelse" runs a or b and never c. All other pending blocks are dropped. With too few
            // blocks, First stays -1 and only the condition is popped at run time.
            operation.First = frame.Pending.empty() ? -1 : frame.Pending[0];
            frame.Pending.clear();
        } else if (code == OpIfElse) {
            if (frame.Pending.size() >= 2) {
                operation.First = frame.Pending[0];
                operation.Second = frame.Pending[1];
            }
            frame.Pending.clear();
        }
        operations.push_back(operation);
    }
}

bool TPDFType4Function::Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs)
{
    FCount = 0;
    // More inputs than the stack holds cannot be pushed, so the evaluation fails.
    if (!FValid || inputs.size() > std::size_t(StackLimit))
        return Fail(outputs);
    for (double input : inputs) {
        // Inputs are pushed as numbers, with the first input deepest; non-finite inputs become 0.
        FBoolean[FCount] = false;
        FStack[FCount++] = std::isfinite(input) ? input : 0.0;
    }
    if (!Run(0, 0))
        return Fail(outputs);
    const auto n = std::size_t(FOutputCount);
    outputs.assign(n, 0.0);
    // Outputs fill from the last one down, taking the top of the stack. With stack a b c and two
    // outputs the result is b c; any shortfall gives 0, and deeper values are ignored.
    for (std::size_t k = n; k-- > 0;)
        outputs[k] = FCount > 0 ? FStack[--FCount] : 0.0;
    return true;
}

bool TPDFType4Function::Run(int block, int depth)
{
    // Blocks are entered only through if and ifelse, so this depth limit bounds the recursion.
    if (depth > BlockNestingLimit)
        return false;
    double* const s = FStack;
    bool* const flag = FBoolean;
    int& count = FCount;
    // Popping an empty stack gives 0 instead of failing.
    auto pop = [&]() -> double { return count > 0 ? s[--count] : 0.0; };
    auto popFlag = [&](bool& isBoolean) -> double {
        isBoolean = count > 0 && flag[count - 1];
        return pop();
    };
    // Overflow or a non-finite result such as infinity fails the push, and with it the whole
    // evaluation.
    auto push = [&](double v, bool isBoolean = false) -> bool {
        if (count >= StackLimit || !std::isfinite(v))
            return false;
        flag[count] = isBoolean;
        s[count++] = v;
        return true;
    };
    for (const TOperation& op : FBlocks[std::size_t(block)]) {
        bool ok = true;
        switch (op.Code) {
        case OpNumber:
            ok = push(op.Value);
            break;
        case OpAdd:
        case OpSub:
        case OpMul:
        case OpDiv:
        case OpExp:
        case OpAtan: {
            // b is the top operand and a the one beneath it.
            const double b = pop(), a = pop();
            double r = 0;
            if (op.Code == OpAdd)
                r = a + b;
            else if (op.Code == OpSub)
                r = a - b;
            else if (op.Code == OpMul)
                r = a * b;
            else if (op.Code == OpDiv) {
                if (b == 0)
                    return false;
                r = a / b;
            } else if (op.Code == OpExp) {
                // A negative base with a non-integer exponent, such as -8 0.5 exp, fails instead
                // of producing NaN.
                if (a < 0 && b != std::trunc(b))
                    return false;
                r = std::pow(a, b);
            } else {
                // atan2 of numerator and denominator, in degrees within [0, 360): 1 -1 gives 135,
                // and -1 0 gives -90, then 270.
                r = std::atan2(a, b) / RadiansPerDegree;
                if (r < 0)
                    r += 360;
                // A tiny negative angle plus 360 can round to exactly 360.
                if (r >= 360)
                    r -= 360;
            }
            ok = push(r);
            break;
        }
        case OpIdiv:
        case OpMod:
        case OpAnd:
        case OpOr:
        case OpXor:
        case OpBitshift: {
            bool bBoolean = false, aBoolean = false;
            // Operands are rounded to int32 and computed in 64 bits. idiv truncates toward zero
            // and mod takes the sign of a: -7 2 idiv gives -3, -7 2 mod gives -1. A zero divisor
            // fails.
            const int64_t b = ToInteger(popFlag(bBoolean)), a = ToInteger(popFlag(aBoolean));
            int64_t r = 0;
            switch (op.Code) {
            case OpIdiv:
            case OpMod:
                if (b == 0)
                    return false;
                r = op.Code == OpIdiv ? a / b : a % b;
                break;
            case OpAnd:
                r = a & b;
                break;
            case OpOr:
                r = a | b;
                break;
            case OpXor:
                r = a ^ b;
                break;
            default: {
                // The shift works on 32 bits: a positive count shifts left, a negative one shifts
                // right without sign fill, and 32 or more either way gives 0. 1 3 bitshift gives
                // 8; -8 -1 bitshift gives 2147483644.
                const auto bits = uint32_t(int32_t(a));
                if (b >= 32 || b <= -32)
                    r = 0;
                else if (b > 0)
                    r = int32_t(bits << b);
                else
                    r = int32_t(bits >> -b);
            }
            }
            // and, or and xor of two truth values stay truth values, so a later not negates the
            // result logically instead of bit by bit.
            ok =
                push(double(r), op.Code != OpIdiv && op.Code != OpMod && op.Code != OpBitshift && aBoolean && bBoolean);
            break;
        }
        case OpNeg:
        case OpAbs:
        case OpCeiling:
        case OpFloor:
        case OpRound:
        case OpCvi:
        case OpTruncate:
        case OpCvr:
        case OpSqrt:
        case OpLn:
        case OpLog:
        case OpSin:
        case OpCos: {
            const double b = pop();
            // cvr, and any code without a case below, returns the operand unchanged.
            double r = b;
            switch (op.Code) {
            case OpNeg:
                r = -b;
                break;
            case OpAbs:
                r = std::fabs(b);
                break;
            case OpCeiling:
                r = std::ceil(b);
                break;
            case OpFloor:
                r = std::floor(b);
                break;
            case OpRound:
                // Halves go to the even neighbour, so 2.5 rounds to 2.
                r = std::nearbyint(b);
                break;
            case OpCvi:
                r = ToInteger(b);
                break;
            case OpTruncate:
                r = std::trunc(b);
                break;
            case OpSqrt:
                // A negative root, or the logarithm of zero or a negative number, fails the
                // evaluation.
                if (b < 0)
                    return false;
                r = std::sqrt(b);
                break;
            case OpLn:
            case OpLog:
                if (b <= 0)
                    return false;
                r = op.Code == OpLn ? std::log(b) : std::log10(b);
                break;
            case OpSin:
                // The operand is in degrees, so 90 sin gives 1.
                r = std::sin(b * RadiansPerDegree);
                break;
            case OpCos:
                r = std::cos(b * RadiansPerDegree);
                break;
            default:
                break;
            }
            ok = push(r);
            break;
        }
        case OpEq:
        case OpNe:
        case OpGt:
        case OpGe:
        case OpLt:
        case OpLe: {
            const double b = pop(), a = pop();
            bool r = false;
            switch (op.Code) {
            case OpEq:
                r = a == b;
                break;
            case OpNe:
                r = a != b;
                break;
            case OpGt:
                r = a > b;
                break;
            case OpGe:
                r = a >= b;
                break;
            case OpLt:
                r = a < b;
                break;
            default:
                r = a <= b;
                break;
            }
            // Comparisons push 1 or 0 and mark it as a truth value.
            ok = push(r ? 1 : 0, true);
            break;
        }
        case OpNot: {
            bool isBoolean = false;
            const double b = popFlag(isBoolean);
            // A comparison result is negated as a truth value, a number bit by bit.
            ok = isBoolean ? push(ToInteger(b) == 1 ? 0 : 1, true) : push(double(~ToInteger(b)));
            break;
        }
        case OpTrue:
        case OpFalse:
            ok = push(op.Code == OpTrue ? 1 : 0, true);
            break;
        case OpPop:
            // Popping an empty stack does nothing.
            pop();
            break;
        case OpExch:
            if (count >= 2) {
                std::swap(s[count - 1], s[count - 2]);
                // The flags move with their values, so truth values keep their kind.
                std::swap(flag[count - 1], flag[count - 2]);
            } else if (count == 1) {
                // The missing operand reads as 0 and goes on top.
                ok = push(0);
                std::swap(s[0], s[1]);
                std::swap(flag[0], flag[1]);
            }
            break;
        case OpDup:
            // On an empty stack, dup pushes 0.
            ok = count > 0 ? push(s[count - 1], flag[count - 1]) : push(0);
            break;
        case OpCopy: {
            // The top j values are duplicated in order: 1 2 3 with 2 copy gives 1 2 3 2 3.
            const int32_t j = ToInteger(pop());
            // A count below zero or beyond the stack copies nothing.
            if (j < 0 || j > count)
                break;
            // A copy that would overflow the stack fails instead of being cut short.
            if (count + j > StackLimit)
                return false;
            std::copy(s + count - j, s + count, s + count);
            std::copy(flag + count - j, flag + count, flag + count);
            count += j;
            break;
        }
        case OpIndex: {
            // 0 index duplicates the top value; an index past the bottom pushes 0.
            const int32_t j = ToInteger(pop());
            if (j < 0 || j >= count)
                ok = push(0);
            else
                ok = push(s[count - 1 - j], flag[count - 1 - j]);
            break;
        }
        case OpRoll: {
            // n j roll moves the top n values around by j: a b c 3 1 roll gives c a b, and -1
            // gives b c a. A count outside 1 to the stack depth leaves the stack as it is, with
            // both operands already popped.
            const int32_t j = ToInteger(pop());
            const int32_t n = ToInteger(pop());
            if (n <= 0 || n > count)
                break;
            // The shift is normalized into [0, n), so a negative j rolls the other way.
            int32_t shift = j % n;
            if (shift < 0)
                shift += n;
            std::rotate(s + count - n, s + count - shift, s + count);
            std::rotate(flag + count - n, flag + count - shift, flag + count);
            break;
        }
        case OpIf: {
            // The block runs only when the condition rounds to exactly 1; 2 or 0.4 skip it.
            const int32_t condition = ToInteger(pop());
            if (condition == 1 && op.First >= 0)
                ok = Run(op.First, depth + 1);
            break;
        }
        case OpIfElse: {
            const int32_t condition = ToInteger(pop());
            // A condition of 1 picks the first block; any other value picks the second.
            if (op.First >= 0)
                ok = Run(condition == 1 ? op.First : op.Second, depth + 1);
            break;
        }
        default:
            break;
        }
        // Any failed step ends the whole run, and Evaluate then reports failure with zeros.
        if (!ok)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- factory

std::unique_ptr<TPDFFunction> CreatePDFFunction(TPDFObject* object)
{
    // Each top-level function gets its own budget, shared by all its subfunctions.
    TPDFFunctionBudget budget;
    std::unique_ptr<TPDFFunction> function = CreatePDFFunction(object, 0, budget);
    if (!budget.Exceeded())
        return function;
    // Nothing of it is used: a part of a function would draw wrong colours.
    object = Resolved(object);
    object->Owner().Context().Warn("A function holds more functions than " + std::to_string(PDFFunctionNodeLimit) +
                                       " or more program data than " + std::to_string(PDFFunctionProgramLimit) +
                                       " bytes; it is not used",
                                   object->ObjectNumber());
    return nullptr;
}

std::unique_ptr<TPDFFunction> CreatePDFFunction(TPDFObject* object, int depth, TPDFFunctionBudget& budget)
{
    object = Resolved(object);
    // Once the budget is exceeded no further functions are made, which ends the construction of
    // the remaining subfunctions quickly.
    if (!object || budget.Exceeded())
        return nullptr;
    TPDFDictionary* dictionary = DictionaryOf(*object);
    if (!dictionary)
        return nullptr;
    // Each stitching level adds one, so a function that names itself stops at the nesting limit;
    // the budget's flag keeps it to one warning.
    if (depth >= PDFFunctionNestingLimit) {
        if (!budget.WarnedDepth)
            object->Owner().Context().Warn("Functions nested too deeply; the innermost is left out",
                                           object->ObjectNumber());
        budget.WarnedDepth = true;
        return nullptr;
    }
    auto* type = PDFCast<TPDFNumeric>(dictionary->GetValue("FunctionType", true));
    // Without a numeric FunctionType nothing is made, and nothing is counted.
    if (!type)
        return nullptr;
    // A stitching function is counted before its subfunctions, which count themselves inside its
    // constructor. An unknown type, below, also keeps its count.
    ++budget.Nodes;
    std::unique_ptr<TPDFFunction> function;
    switch (type->GetInteger()) {
    case 0:
        function = std::make_unique<TPDFType0Function>(*object);
        break;
    case 2:
        function = std::make_unique<TPDFType2Function>(*object);
        break;
    case 3:
        function = std::make_unique<TPDFType3Function>(*object, depth, budget);
        break;
    case 4:
        function = std::make_unique<TPDFType4Function>(*object);
        break;
    default:
        return nullptr;
    }
    // A stitching function's own program is usually empty; its subfunctions have already added
    // their bytes.
    budget.ProgramBytes += function->ProgramBytes();
    return function;
}

} // namespace pw::pdf
