#pragma once

// The operators of page content streams, in one table sorted by their bytes,
// so that every reader of content (the renderer, the text extractor) knows the
// same words with the same operand counts.

#include <array>
#include <cstdint>
#include <string_view>

namespace pw::pdf {

enum class TPDFContentOperator : uint8_t {
    // General graphics state
    SetLineWidth,  // w
    SetLineCap,    // J
    SetLineJoin,   // j
    SetMiterLimit, // M
    SetDash,       // d
    SetIntent,     // ri
    SetFlatness,   // i
    SetExtGState,  // gs
    // Special graphics state
    SaveState,    // q
    RestoreState, // Q
    ConcatMatrix, // cm
    // Path construction
    MoveTo,    // m
    LineTo,    // l
    CurveTo,   // c
    CurveToV,  // v
    CurveToY,  // y
    ClosePath, // h
    Rectangle, // re
    // Path painting
    Stroke,                 // S
    CloseStroke,            // s
    Fill,                   // f
    FillObsolete,           // F
    FillEvenOdd,            // f*
    FillStroke,             // B
    FillStrokeEvenOdd,      // B*
    CloseFillStroke,        // b
    CloseFillStrokeEvenOdd, // b*
    EndPath,                // n
    // Clipping
    Clip,        // W
    ClipEvenOdd, // W*
    // Text objects
    BeginText, // BT
    EndText,   // ET
    // Text state
    SetCharSpacing,       // Tc
    SetWordSpacing,       // Tw
    SetHorizontalScaling, // Tz
    SetLeading,           // TL
    SetFont,              // Tf
    SetTextRender,        // Tr
    SetTextRise,          // Ts
    // Text positioning
    MoveText,           // Td
    MoveTextSetLeading, // TD
    SetTextMatrix,      // Tm
    NextLine,           // T*
    // Text showing
    ShowText,           // Tj
    ShowTextArray,      // TJ
    NextLineShow,       // '
    NextLineShowSpaced, // "
    // Type 3 glyph widths
    SetCharWidth,   // d0
    SetCacheDevice, // d1
    // Colour
    SetStrokeColorSpace, // CS
    SetFillColorSpace,   // cs
    SetStrokeColor,      // SC
    SetStrokeColorN,     // SCN
    SetFillColor,        // sc
    SetFillColorN,       // scn
    SetStrokeGray,       // G
    SetFillGray,         // g
    SetStrokeRGB,        // RG
    SetFillRGB,          // rg
    SetStrokeCMYK,       // K
    SetFillCMYK,         // k
    // Shading, inline images, XObjects
    PaintShading,     // sh
    BeginInlineImage, // BI
    InlineImageData,  // ID
    EndInlineImage,   // EI
    PaintXObject,     // Do
    // Marked content
    MarkPoint,               // MP
    MarkPointProps,          // DP
    BeginMarkedContent,      // BMC
    BeginMarkedContentProps, // BDC
    EndMarkedContent,        // EMC
    // Compatibility
    BeginCompatibility, // BX
    EndCompatibility,   // EX
};

// Operand count of the colour operators, whose operands depend on the colour space.
inline constexpr int8_t VariableOperands = -1;

struct TPDFContentOperatorInfo {
    std::string_view Name;
    TPDFContentOperator Operator;
    // What the operator takes from the operand stack, or VariableOperands.
    int8_t Operands;
};

// Sorted by byte value of Name, for a binary search.
inline constexpr std::array<TPDFContentOperatorInfo, 73> PDFContentOperators = {{
    {"\"", TPDFContentOperator::NextLineShowSpaced, 3},
    {"'", TPDFContentOperator::NextLineShow, 1},
    {"B", TPDFContentOperator::FillStroke, 0},
    {"B*", TPDFContentOperator::FillStrokeEvenOdd, 0},
    {"BDC", TPDFContentOperator::BeginMarkedContentProps, 2},
    {"BI", TPDFContentOperator::BeginInlineImage, 0},
    {"BMC", TPDFContentOperator::BeginMarkedContent, 1},
    {"BT", TPDFContentOperator::BeginText, 0},
    {"BX", TPDFContentOperator::BeginCompatibility, 0},
    {"CS", TPDFContentOperator::SetStrokeColorSpace, 1},
    {"DP", TPDFContentOperator::MarkPointProps, 2},
    {"Do", TPDFContentOperator::PaintXObject, 1},
    {"EI", TPDFContentOperator::EndInlineImage, 0},
    {"EMC", TPDFContentOperator::EndMarkedContent, 0},
    {"ET", TPDFContentOperator::EndText, 0},
    {"EX", TPDFContentOperator::EndCompatibility, 0},
    {"F", TPDFContentOperator::FillObsolete, 0},
    {"G", TPDFContentOperator::SetStrokeGray, 1},
    {"ID", TPDFContentOperator::InlineImageData, 0},
    {"J", TPDFContentOperator::SetLineCap, 1},
    {"K", TPDFContentOperator::SetStrokeCMYK, 4},
    {"M", TPDFContentOperator::SetMiterLimit, 1},
    {"MP", TPDFContentOperator::MarkPoint, 1},
    {"Q", TPDFContentOperator::RestoreState, 0},
    {"RG", TPDFContentOperator::SetStrokeRGB, 3},
    {"S", TPDFContentOperator::Stroke, 0},
    {"SC", TPDFContentOperator::SetStrokeColor, VariableOperands},
    {"SCN", TPDFContentOperator::SetStrokeColorN, VariableOperands},
    {"T*", TPDFContentOperator::NextLine, 0},
    {"TD", TPDFContentOperator::MoveTextSetLeading, 2},
    {"TJ", TPDFContentOperator::ShowTextArray, 1},
    {"TL", TPDFContentOperator::SetLeading, 1},
    {"Tc", TPDFContentOperator::SetCharSpacing, 1},
    {"Td", TPDFContentOperator::MoveText, 2},
    {"Tf", TPDFContentOperator::SetFont, 2},
    {"Tj", TPDFContentOperator::ShowText, 1},
    {"Tm", TPDFContentOperator::SetTextMatrix, 6},
    {"Tr", TPDFContentOperator::SetTextRender, 1},
    {"Ts", TPDFContentOperator::SetTextRise, 1},
    {"Tw", TPDFContentOperator::SetWordSpacing, 1},
    {"Tz", TPDFContentOperator::SetHorizontalScaling, 1},
    {"W", TPDFContentOperator::Clip, 0},
    {"W*", TPDFContentOperator::ClipEvenOdd, 0},
    {"b", TPDFContentOperator::CloseFillStroke, 0},
    {"b*", TPDFContentOperator::CloseFillStrokeEvenOdd, 0},
    {"c", TPDFContentOperator::CurveTo, 6},
    {"cm", TPDFContentOperator::ConcatMatrix, 6},
    {"cs", TPDFContentOperator::SetFillColorSpace, 1},
    {"d", TPDFContentOperator::SetDash, 2},
    {"d0", TPDFContentOperator::SetCharWidth, 2},
    {"d1", TPDFContentOperator::SetCacheDevice, 6},
    {"f", TPDFContentOperator::Fill, 0},
    {"f*", TPDFContentOperator::FillEvenOdd, 0},
    {"g", TPDFContentOperator::SetFillGray, 1},
    {"gs", TPDFContentOperator::SetExtGState, 1},
    {"h", TPDFContentOperator::ClosePath, 0},
    {"i", TPDFContentOperator::SetFlatness, 1},
    {"j", TPDFContentOperator::SetLineJoin, 1},
    {"k", TPDFContentOperator::SetFillCMYK, 4},
    {"l", TPDFContentOperator::LineTo, 2},
    {"m", TPDFContentOperator::MoveTo, 2},
    {"n", TPDFContentOperator::EndPath, 0},
    {"q", TPDFContentOperator::SaveState, 0},
    {"re", TPDFContentOperator::Rectangle, 4},
    {"rg", TPDFContentOperator::SetFillRGB, 3},
    {"ri", TPDFContentOperator::SetIntent, 1},
    {"s", TPDFContentOperator::CloseStroke, 0},
    {"sc", TPDFContentOperator::SetFillColor, VariableOperands},
    {"scn", TPDFContentOperator::SetFillColorN, VariableOperands},
    {"sh", TPDFContentOperator::PaintShading, 1},
    {"v", TPDFContentOperator::CurveToV, 4},
    {"w", TPDFContentOperator::SetLineWidth, 1},
    {"y", TPDFContentOperator::CurveToY, 4},
}};

// The table entry of a keyword, or none when it names no content operator.
const TPDFContentOperatorInfo* FindContentOperator(std::string_view keyword);
// The table entry of an operator.
const TPDFContentOperatorInfo& ContentOperatorInfo(TPDFContentOperator op);

} // namespace pw::pdf
