#pragma once

// The bi-level bitmap of the JBIG2 decoder (one byte a pixel, 1 = black),
// the factory that owns every bitmap of one decode and keeps its budget, and
// the generic, refinement and text region decoding procedures.

#include "pdf/codecs/CodecLimits.h"
#include "pdf/codecs/JBIG2Arithmetic.h"
#include "pdf/codecs/JBIG2Huffman.h"
#include "pdf/codecs/JBIG2StreamReader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pw::pdf {

class TJBIG2Bitmap;

// Combination operators of region and page bitmaps.
enum TJBIG2CombinationOperator : int {
    CombineOr = 0,
    CombineAnd = 1,
    CombineXor = 2,
    CombineXnor = 3,
    CombineReplace = 4
};

// Allocates bitmaps, keeps them until the decode ends, and stops a decode
// whose bitmaps or pixel work grow beyond a few images' worth.
class TJBIG2BitmapFactory {
public:
    explicit TJBIG2BitmapFactory(const TCodecLimits& limits) : FLimits(limits) {}
    TJBIG2Bitmap* Make(int64_t width, int64_t height);
    // Counts pixel work; raises ECodecError beyond the budget.
    void Spend(uint64_t pixels);
    const TCodecLimits& Limits() const { return FLimits; }

private:
    TCodecLimits FLimits;
    uint64_t FAllocated = 0;
    uint64_t FWork = 0;
    std::vector<std::unique_ptr<TJBIG2Bitmap>> FBitmaps;
};

struct TGenericRegionParams {
    int Template = 0;
    bool TPGDON = false;
    // AT pixels as x, y pairs: four for template 0, one otherwise.
    int32_t AT[8] = {};
    const TJBIG2Bitmap* Skip = nullptr;
};

struct TRefinementParams {
    int Template = 0;
    bool TPGRON = false;
    int8_t AT[4] = {};
    const TJBIG2Bitmap* Reference = nullptr;
    int32_t DX = 0;
    int32_t DY = 0;
};

// The arithmetic coding state that the segments of one decode share.
struct TJBIG2Coders {
    TIntegerDecoder IADH, IADW, IAEX, IAAI, IADT, IAFS, IADS, IAIT, IARI, IARDW, IARDH, IARDX, IARDY;
    TIAIDDecoder IAID;
    TJBIG2Contexts Generic;
    TJBIG2Contexts Refinement;

    void ResetIntegers(int symbolCodeLength);
    void ResetGeneric(int templ);
    void ResetRefinement(int templ);
};

struct TTextRegionParams {
    bool Huffman = false;
    bool Refine = false;
    int LogStrips = 0;
    int RefCorner = 1;
    bool Transposed = false;
    int CombinationOperator = CombineOr;
    int DefaultPixel = 0;
    int DSOffset = 0;
    int RefinementTemplate = 0;
    int8_t RefinementAT[4] = {};
    uint32_t NumInstances = 0;
    std::span<TJBIG2Bitmap* const> Symbols;
    int SymbolCodeLength = 0;
    // Huffman tables; SymbolIDs null means SymbolCodeLength raw bits.
    const THuffmanTable* FS = nullptr;
    const THuffmanTable* DS = nullptr;
    const THuffmanTable* DT = nullptr;
    const THuffmanTable* RDW = nullptr;
    const THuffmanTable* RDH = nullptr;
    const THuffmanTable* RDX = nullptr;
    const THuffmanTable* RDY = nullptr;
    const THuffmanTable* RSize = nullptr;
    const THuffmanTable* SymbolIDs = nullptr;
};

class TJBIG2Bitmap {
public:
    TJBIG2Bitmap(int32_t width, int32_t height)
        : FWidth(width), FHeight(height), FPixels(size_t(width) * size_t(height), 0)
    {
    }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    uint8_t Get(int64_t x, int64_t y) const
    {
        return x >= 0 && x < FWidth && y >= 0 && y < FHeight ? FPixels[size_t(y) * size_t(FWidth) + size_t(x)] : 0;
    }
    void Set(int32_t x, int32_t y, uint8_t v) { FPixels[size_t(y) * size_t(FWidth) + size_t(x)] = v; }
    const uint8_t* Row(int32_t y) const { return FPixels.data() + size_t(y) * size_t(FWidth); }
    uint8_t* Row(int32_t y) { return FPixels.data() + size_t(y) * size_t(FWidth); }
    void Fill(uint8_t v) { std::fill(FPixels.begin(), FPixels.end(), v); }

    // Combines source into this bitmap with its top-left corner at (x, y);
    // whatever falls outside this bitmap is dropped. Returns the pixels touched.
    uint64_t Combine(const TJBIG2Bitmap& source, int64_t x, int64_t y, int op);
    // Appends rows of value up to height.
    void Expand(int32_t height, uint8_t value);
    // Copies the part at (x, y) of the given size; outside pixels are 0.
    void CopyFrom(const TJBIG2Bitmap& source, int64_t x, int64_t y);

    // Generic region decoding with the arithmetic decoder.
    void ReadBitmap(const TGenericRegionParams& params, TArithmeticDecoder& decoder, TJBIG2Contexts& contexts);
    // Generic region decoding with MMR; returns the bytes of data used,
    // after an end-of-block when one follows the rows.
    size_t ReadBitmapMMR(std::span<const uint8_t> data, const TCodecLimits& limits);
    void ReadRefinement(const TRefinementParams& params, TArithmeticDecoder& decoder, TJBIG2Contexts& contexts);
    // Text region decoding; arithmetic may be null for Huffman coding without refinement.
    void ReadTextRegion(const TTextRegionParams& params, TJBIG2Coders& coders, TArithmeticDecoder* arithmetic,
                        TStreamReader& reader, TJBIG2BitmapFactory& factory);

private:
    int32_t FWidth;
    int32_t FHeight;
    std::vector<uint8_t> FPixels;
};

} // namespace pw::pdf
