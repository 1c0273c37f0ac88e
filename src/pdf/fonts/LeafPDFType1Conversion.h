#pragma once

// The state that the Type 1 and the Type 2 charstring conversions share
// between the two source files of the decoder.

#include "pdf/fonts/LeafPDFType1.h"

#include <vector>

namespace pw::pdf {

// What one glyph's conversion carries through its subroutines.
struct TPDFType1Decoder::TConversion {
    TGlyphProgram* Program;
    std::vector<double> Stack;
    // Type 1 othersubr results, popped by "pop".
    std::vector<double> Results;
    bool Flex = false;
    int FlexCount = 0;
    double FlexPoints[14] = {};
    int Operators = 0;
    bool InSeac = false;
    // Type 2.
    int Stems = 0;
    bool WidthPending = true;
    double Transient[33] = {};
    uint32_t Random = 1;
    bool Ended = false;
};

namespace type1detail {

inline double Pop(std::vector<double>& stack)
{
    if (stack.empty())
        return 0;
    const double v = stack.back();
    stack.pop_back();
    return v;
}

// Pops n values, giving them bottom first.
inline std::vector<double> PopN(std::vector<double>& stack, std::size_t n)
{
    std::vector<double> values(n, 0.0);
    for (std::size_t i = n; i-- > 0;)
        values[i] = Pop(stack);
    return values;
}

} // namespace type1detail

} // namespace pw::pdf
