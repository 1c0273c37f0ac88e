#pragma once

// What one PDF job carries through every reader: its limits and the warnings
// about damage it recovered from. A document, a render or an import each hold
// one, so two jobs on two threads can run with limits of their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pw::pdf {

inline constexpr std::size_t DefaultDecodedStreamLimit = std::size_t(256) << 20;
// 64 Mi pixels.
inline constexpr uint64_t DefaultMaxImagePixels = uint64_t(64) << 20;

// Plain values, read as the job goes: change them before the job starts.
struct TPDFLimits {
    // Largest decoded output of one stream.
    std::size_t DecodedStreamLimit = DefaultDecodedStreamLimit;
    // Largest picture (width times height) that an image decoder makes;
    // larger images are decoded at a reduced size.
    uint64_t MaxImagePixels = DefaultMaxImagePixels;
    // Bytes the cross-reference reader may examine and decode in all: this
    // base plus XRefWorkPerFileByte for each byte of the file.
    int64_t XRefWorkBase = int64_t(16) << 20;
    int64_t XRefWorkPerFileByte = 8;
    // Deepest nesting of arrays and dictionaries that the parser reads.
    int ParseDepthLimit = 512;
    // Loads of indirect objects that may nest (a /Length that is itself an
    // indirect object, which sits in an object stream, ...).
    int LoadDepthLimit = 32;
    // Levels of /Pages nodes below the root that the page tree descends,
    // and links of a /Parent chain that inherited page values follow.
    int PageTreeDepthLimit = 128;
    // Outline items handed out in one walk of the outline.
    int OutlineItemLimit = 100000;
    // Warnings kept; later ones are only counted.
    std::size_t MaxWarnings = 1000;
    // Operators that one content (a page's streams, a form, a glyph
    // procedure) may run before it is cut short.
    uint64_t ContentOperatorLimit = 10'000'000;
    // Operands that a content's operand stack holds, the items of array and
    // dictionary operands included.
    std::size_t ContentOperandLimit = std::size_t(1) << 17;
    // Pixels of a rendered page's bitmap; a larger page is rendered at a lower resolution.
    uint64_t MaxPageBitmapPixels = uint64_t(64) << 20;
    // Colours sampled along one shading's parameter (evaluations of its functions).
    uint64_t ShadingSampleLimit = 8192;
    // Pixels of the picture that a tiling pattern's cell is drawn on; a
    // larger cell is drawn at a lower resolution.
    uint64_t PatternTilePixelLimit = uint64_t(8) << 20;
    // Copies of a tiling pattern's cell drawn into its picture, more than one
    // where the cell's box reaches past its steps; a pattern that needs more paints nothing.
    uint64_t PatternCellLimit = 1024;
    // Tiling patterns drawn inside the cells of tiling patterns.
    int PatternNestingLimit = 4;
    // Bytes of parsed fonts and of glyph masks that the renders of one
    // document keep from page to page; past them, what was used least
    // recently is dropped between pages.
    std::size_t FontCacheBytes = std::size_t(32) << 20;
    std::size_t GlyphMaskCacheBytes = std::size_t(32) << 20;
};

// Damage that a reader recovered from; -1 where the place is not known.
struct TPDFWarning {
    std::string Message;
    int64_t ObjectNumber = -1;
    int64_t Offset = -1;
};

// Used by one thread at a time; it must outlive the stores and readers that
// refer to it.
class TPDFContext {
public:
    using TWarningCallback = std::function<void(const TPDFWarning& warning)>;

    TPDFContext() = default;
    explicit TPDFContext(const TPDFLimits& limits) : FLimits(limits) {}
    TPDFContext(const TPDFContext&) = delete;
    TPDFContext& operator=(const TPDFContext&) = delete;

    const TPDFLimits& Limits() const { return FLimits; }
    TPDFLimits& Limits() { return FLimits; }

    // Records a warning and hands it to the callback, if one is set.
    void Warn(std::string message, int64_t objectNumber = -1, int64_t offset = -1);
    // The warnings kept so far, oldest first (at most Limits().MaxWarnings).
    const std::vector<TPDFWarning>& Warnings() const { return FWarnings; }
    // Every warning raised, the ones beyond the kept maximum included.
    std::size_t WarningCount() const { return FWarningCount; }
    void ClearWarnings();
    // Called for every kept warning, for example to write it to a log.
    void SetWarningCallback(TWarningCallback callback) { FOnWarning = std::move(callback); }

    // Nesting of object loads in this job; false when one more would pass
    // the limit (nothing is then counted).
    bool EnterLoad();
    void LeaveLoad();

private:
    TPDFLimits FLimits;
    std::vector<TPDFWarning> FWarnings;
    std::size_t FWarningCount = 0;
    TWarningCallback FOnWarning;
    int FLoadDepth = 0;
};

} // namespace pw::pdf
