#pragma once

// PDF function objects: sampled (type 0), exponential (type 2), stitching
// (type 3) and PostScript calculator (type 4) functions, the tint transforms
// of Separation and DeviceN colour spaces.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFObject;
class TPDFDictionary;

using TPDFDoubleArray = std::vector<double>;

// Stitching functions nest; deeper ones (or a function that contains itself)
// are not made.
inline constexpr int PDFFunctionNestingLimit = 8;
// A function with its subfunctions, which a stitching function may name
// many times over, holds at most this many functions and program bytes;
// a larger one is not made.
inline constexpr int PDFFunctionNodeLimit = 4096;
inline constexpr std::size_t PDFFunctionProgramLimit = std::size_t(64) << 20;

// What the functions made for one function object have taken so far.
struct TPDFFunctionBudget {
    int Nodes = 0;
    std::size_t ProgramBytes = 0;
    // Nesting too deep is warned once for the whole function.
    bool WarnedDepth = false;
    bool Exceeded() const { return Nodes > PDFFunctionNodeLimit || ProgramBytes > PDFFunctionProgramLimit; }
};

class TPDFFunction {
public:
    // From a dictionary or a stream (whose decoded data becomes the program).
    explicit TPDFFunction(TPDFObject& object);
    virtual ~TPDFFunction() = default;
    TPDFFunction(const TPDFFunction&) = delete;
    TPDFFunction& operator=(const TPDFFunction&) = delete;

    // Resizes outputs to OutputCount() values. False when the evaluation met
    // invalid arithmetic (a division by zero, the root of a negative number,
    // ...) or the function cannot be evaluated; the outputs are then zeros and
    // callers draw black.
    virtual bool Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs) = 0;

    // Sampled functions of one input interpolate between their two nearest
    // samples instead of taking the nearer one, as gradients need; stitching
    // functions pass it on. Tint transforms keep the nearest sample.
    virtual void SetInterpolated(bool interpolated) { FInterpolated = interpolated; }

    int InputCount() const { return FInputCount; }
    // Bytes of the stream's decoded data that the function keeps.
    std::size_t ProgramBytes() const { return FProgram.size(); }
    int OutputCount() const { return FOutputCount; }
    const TPDFDoubleArray& Domain() const { return FDomain; }
    const TPDFDoubleArray& Range() const { return FRange; }

protected:
    // Empty unless the entry is an array; elements that are not numbers read as 0.
    TPDFDoubleArray ReadNumberArray(std::string_view key) const;
    double ReadReal(std::string_view key, double defaultValue) const;
    int32_t ReadInteger(std::string_view key, int32_t defaultValue) const;
    // Input i held to its Domain pair (NaN becomes the lower end).
    double HoldToDomain(int i, double x) const;
    // Holds the outputs that have a Range pair to it.
    void HoldToRange(TPDFDoubleArray& outputs) const;
    bool Fail(TPDFDoubleArray& outputs) const;

    TPDFDictionary* FDictionary;
    std::string FProgram;
    TPDFDoubleArray FDomain;
    TPDFDoubleArray FRange;
    int FInputCount = 0;
    int FOutputCount = 0;
    bool FInterpolated = false;
};

class TPDFType0Function : public TPDFFunction {
public:
    explicit TPDFType0Function(TPDFObject& object);
    bool Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs) override;

private:
    uint64_t ReadSample(uint64_t bitPosition) const;

    std::vector<uint64_t> FSize;
    int32_t FBitsPerSample = 0;
    int32_t FOrder = 1;
    TPDFDoubleArray FEncode;
    TPDFDoubleArray FDecode;
};

class TPDFType2Function : public TPDFFunction {
public:
    explicit TPDFType2Function(TPDFObject& object);
    bool Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs) override;

private:
    TPDFDoubleArray FC0;
    TPDFDoubleArray FC1;
    double FN = 1;
};

class TPDFType3Function : public TPDFFunction {
public:
    // Subfunctions are made within the budget of the function object that holds this one.
    TPDFType3Function(TPDFObject& object, int depth, TPDFFunctionBudget& budget);
    bool Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs) override;
    void SetInterpolated(bool interpolated) override;

private:
    TPDFDoubleArray FBounds;
    TPDFDoubleArray FEncode;
    std::vector<std::unique_ptr<TPDFFunction>> FFunctions;
    TPDFDoubleArray FScratch;
};

// The program is parsed once into operations; each evaluation starts from
// an empty stack.
class TPDFType4Function : public TPDFFunction {
public:
    // Operand stack depth, as PostScript calculator functions allow.
    static constexpr int StackLimit = 100;
    // Nesting of { } blocks.
    static constexpr int BlockNestingLimit = 64;

    explicit TPDFType4Function(TPDFObject& object);
    // For programs that do not come from a document (tests, fuzzing).
    TPDFType4Function(TPDFObject& object, std::string_view program);
    bool Evaluate(const TPDFDoubleArray& inputs, TPDFDoubleArray& outputs) override;

    struct TOperation {
        uint8_t Code;
        double Value;
        int32_t First;
        int32_t Second;
    };

private:
    void Parse(std::string_view program);
    bool Run(int block, int depth);

    // Block 0 is the program; if and ifelse refer to the others by index.
    std::vector<std::vector<TOperation>> FBlocks;
    bool FValid = true;
    double FStack[StackLimit];
    bool FBoolean[StackLimit];
    int FCount = 0;
};

// A function for a dictionary or stream with a known FunctionType, else
// none; also none, with a warning, when it would hold more functions or
// program bytes than the limits allow.
std::unique_ptr<TPDFFunction> CreatePDFFunction(TPDFObject* object);
// The same inside a stitching function: depth counts the stitching
// functions around this one, and budget what they hold so far.
std::unique_ptr<TPDFFunction> CreatePDFFunction(TPDFObject* object, int depth, TPDFFunctionBudget& budget);

// The value at x on the line through (xmin, ymin) and (xmax, ymax); ymin when
// the two x are equal.
double InterpolateValue(double x, double xmin, double xmax, double ymin, double ymax);

} // namespace pw::pdf
