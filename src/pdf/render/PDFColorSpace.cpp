/*
 * Builds colour spaces from PDF objects and turns their component values into colours and packed
 * 32-bit pixels. Resolve starts Make, which follows a reference and sends names to MakeNamed and
 * arrays to MakeFromArray. These recurse with a growing depth for resource entries, alternates,
 * bases and underlying spaces. Spaces built from non-inline arrays and ICC transforms are kept in
 * maps that are emptied whole when full. Each space gives ToColor for one set of components and
 * ConvertRow for a row of them. ByteRowConverter wraps a table of 256 values per component, read
 * at 256 * component + sample, so 8-bit image samples become pixels without per-sample arithmetic.
 */
#include "pdf/render/PDFColorSpace.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFInlineImage.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/render/LeafPDFFunctions.h"
#include "pdf/render/PDFICCTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace pw::pdf {

namespace {

// NaN gives 0 and other values are held to 0..1, so 1.3 gives 1 and -0.2 gives 0.
double Clamp01(double v)
{
    if (std::isnan(v))
        return 0;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Follows one indirect reference; any other object comes back as it is.
TPDFObject* Resolved(TPDFObject* object)
{
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        return reference->Resolve();
    return object;
}

// Falls back to otherwise when the object is no number or its value is infinite or NaN. The ICC
// range reading passes i % 2, so a bad low gives 0 and a bad high gives 1.
double NumberOr(TPDFObject* object, double otherwise)
{
    auto* number = PDFCast<TPDFNumeric>(Resolved(object));
    return number && std::isfinite(number->GetValue()) ? number->GetValue() : otherwise;
}

// Any space: the table's values through ConvertRow, a piece of a row at a time.
class TGenericByteConverter : public TPDFByteRowConverter {
public:
    // Keeps its own copy of the table, so the caller's vector need not outlive the converter.
    TGenericByteConverter(TPDFColorSpace& space, const std::vector<double>& table) : FSpace(&space), FTable(table) {}
    // Works in pieces of at most 1024 pixels, so FValues never grows beyond 1024 * n doubles
    // whatever the row length.
    void Convert(const uint8_t* samples, uint32_t* pixels, int count) override
    {
        const int n = FSpace->Components();
        constexpr int Piece = 1024;
        FValues.resize(std::size_t(std::min(count, Piece)) * std::size_t(n));
        for (int first = 0; first < count; first += Piece) {
            const int pieceCount = std::min(Piece, count - first);
            // Value i of the piece belongs to component i % n, so it reads table[256 * component +
            // byte]. For example, with n = 3, i = 4 is component 1 and reads table[256 + in[4]].
            const uint8_t* in = samples + std::ptrdiff_t(first) * n;
            for (std::size_t i = 0; i < std::size_t(pieceCount) * std::size_t(n); ++i)
                FValues[i] = FTable[256 * (i % std::size_t(n)) + in[i]];
            // The space's own ConvertRow, possibly overridden, turns the piece's values into
            // pixels.
            FSpace->ConvertRow(FValues.data(), pixels + first, pieceCount);
        }
    }

private:
    TPDFColorSpace* FSpace;
    std::vector<double> FTable;
    std::vector<double> FValues;
};

// Grey and RGB: each component's byte through its own table of channel values.
class TChannelByteConverter : public TPDFByteRowConverter {
public:
    // channels[c][s]: the red, green and blue bytes that sample s of component c gives.
    TChannelByteConverter(int components, std::vector<std::array<uint8_t, 256>> channels)
        : FComponents(components), FChannels(std::move(channels))
    {
        // The tables are the identity only if every component maps each byte v to v. Once one
        // entry differs, the inner break and the outer loop's FIdentity test stop the scan.
        for (int c = 0; c < int(FChannels.size()) && FIdentity; ++c)
            for (int v = 0; v < 256; ++v)
                if (FChannels[std::size_t(c)][std::size_t(v)] != v) {
                    FIdentity = false;
                    break;
                }
    }
    void Convert(const uint8_t* samples, uint32_t* pixels, int count) override
    {
        // Grey replicates one byte into red, green and blue with an opaque alpha. A grey byte of
        // 0x80 gives 0xff808080.
        if (FComponents == 1) {
            const auto& grey = FChannels[0];
            // Backwards, so that pixels may overwrite the samples they come from.
            for (int i = count - 1; i >= 0; --i)
                pixels[i] = 0xff000000u | uint32_t(grey[samples[i]]) * 0x010101u;
            return;
        }
        // Any count other than one is read as three components: red, green and blue in that order.
        const auto &red = FChannels[0], &green = FChannels[1], &blue = FChannels[2];
        // Pixel i covers bytes 4i..4i+3, and these reach only the samples of pixels at or after i.
        // Going backwards, those samples are already read, so the row may be converted over its
        // own samples.
        for (int i = count - 1; i >= 0; --i) {
            const uint8_t* s = samples + std::ptrdiff_t(i) * 3;
            // On the identity path the three bytes are packed directly, with no lookups.
            pixels[i] = FIdentity ? 0xff000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]
                                  : 0xff000000u | uint32_t(red[s[0]]) << 16 | uint32_t(green[s[1]]) << 8 | blue[s[2]];
        }
    }

private:
    int FComponents;
    std::vector<std::array<uint8_t, 256>> FChannels;
    bool FIdentity = true;
};

// Four-component samples through a clamped copy of the table to the manager's CMYK pixel
// conversion.
class TCMYKByteConverter : public TPDFByteRowConverter {
public:
    TCMYKByteConverter(TPDFSimpleColorManager& manager, const std::vector<double>& table) : FManager(&manager)
    {
        // FTable has 1024 entries, four components of 256, so the table passed in must hold at
        // least that many values.
        for (std::size_t i = 0; i < FTable.size(); ++i)
            FTable[i] = Clamp01(table[i]);
    }
    void Convert(const uint8_t* samples, uint32_t* pixels, int count) override
    {
        // Pieces: each pixel's samples are read before its pixel is written.
        constexpr int Piece = 256;
        // One piece's worth of values on the stack: 256 pixels of four components.
        double values[4 * Piece];
        for (int first = 0; first < count; first += Piece) {
            const int pieceCount = std::min(Piece, count - first);
            const uint8_t* in = samples + std::ptrdiff_t(first) * 4;
            // Component k of each pixel reads its own quarter of the table, at 256 * k + sample.
            for (int i = 0; i < 4 * pieceCount; i += 4) {
                values[i] = FTable[in[i]];
                values[i + 1] = FTable[256 + in[i + 1]];
                values[i + 2] = FTable[512 + in[i + 2]];
                values[i + 3] = FTable[768 + in[i + 3]];
            }
            // A pixel's four bytes take exactly the room of its four samples, so a piece written
            // over its own samples loses nothing still unread.
            FManager->CMYKToPixels(values, pixels + first, pieceCount);
        }
    }

private:
    TPDFSimpleColorManager* FManager;
    std::array<double, 1024> FTable{};
};

// Gray and CalGray: the component as it is.
class TGraySpace : public TPDFColorSpace {
public:
    // A single component used as red, green and blue alike.
    TGraySpace(TPDFColorFamily family, TPDFSimpleColorManager& manager) : TPDFColorSpace(family, 1), FManager(&manager)
    {
    }
    TColor ToColor(const double* c) override
    {
        const double g = Clamp01(c[0]);
        return FManager->RGBToColor(g, g, g);
    }
    // Black.
    std::vector<double> InitialColor() const override { return {0.0}; }
    std::unique_ptr<TPDFByteRowConverter> ByteRowConverter(const std::vector<double>& table) override
    {
        std::vector<std::array<uint8_t, 256>> channels(1);
        // Red, green and blue are equal for grey, so the red byte of each table value's colour is
        // the whole channel.
        for (int v = 0; v < 256; ++v)
            channels[0][std::size_t(v)] = ColorRed(ToColor(&table[std::size_t(v)]));
        return std::make_unique<TChannelByteConverter>(1, std::move(channels));
    }

private:
    TPDFSimpleColorManager* FManager;
};

class TRGBSpace : public TPDFColorSpace {
public:
    // Three components used directly as red, green and blue.
    TRGBSpace(TPDFColorFamily family, TPDFSimpleColorManager& manager) : TPDFColorSpace(family, 3), FManager(&manager)
    {
    }
    TColor ToColor(const double* c) override { return FManager->RGBToColor(c[0], c[1], c[2]); }
    std::vector<double> InitialColor() const override { return {0.0, 0.0, 0.0}; }
    // RGBToColor holds and rounds each channel on its own.
    std::unique_ptr<TPDFByteRowConverter> ByteRowConverter(const std::vector<double>& table) override
    {
        std::vector<std::array<uint8_t, 256>> channels(3);
        for (int v = 0; v < 256; ++v) {
            const auto at = std::size_t(v);
            // Each channel is taken with the other two at 0. Sample 200 of component 1, for
            // example, reads table[456].
            channels[0][at] = ColorRed(FManager->RGBToColor(table[at], 0, 0));
            channels[1][at] = ColorGreen(FManager->RGBToColor(0, table[256 + at], 0));
            channels[2][at] = ColorBlue(FManager->RGBToColor(0, 0, table[512 + at]));
        }
        return std::make_unique<TChannelByteConverter>(3, std::move(channels));
    }

private:
    TPDFSimpleColorManager* FManager;
};

class TCMYKSpace : public TPDFColorSpace {
public:
    // Four components turned into RGB by the manager.
    explicit TCMYKSpace(TPDFSimpleColorManager& manager)
        : TPDFColorSpace(TPDFColorFamily::DeviceCMYK, 4), FManager(&manager)
    {
    }
    TColor ToColor(const double* c) override
    {
        double r, g, b;
        // Components are held to 0..1 before the manager's CMYK to RGB step.
        FManager->CMYKToRGB(Clamp01(c[0]), Clamp01(c[1]), Clamp01(c[2]), Clamp01(c[3]), r, g, b);
        return FManager->RGBToColor(r, g, b);
    }
    // No cyan, magenta or yellow and full black.
    std::vector<double> InitialColor() const override { return {0.0, 0.0, 0.0, 1.0}; }
    std::unique_ptr<TPDFByteRowConverter> ByteRowConverter(const std::vector<double>& table) override
    {
        return std::make_unique<TCMYKByteConverter>(*FManager, table);
    }

private:
    TPDFSimpleColorManager* FManager;
};

class TLabSpace : public TPDFColorSpace {
public:
    // Load takes a non-const array pointer, hence the const_cast.
    TLabSpace(const TPDFArray& array, TPDFSimpleColorManager& manager)
        : TPDFColorSpace(TPDFColorFamily::Lab, 3), FManager(&manager)
    {
        FLab.Load(const_cast<TPDFArray*>(&array));
    }
    TColor ToColor(const double* c) override { return FLab.ConvertLab(c, *FManager); }
    std::vector<double> DefaultDecode(int) const override
    {
        const double* range = FLab.Range();
        // L runs 0..100; a and b take the four numbers of the space's range.
        return {0.0, 100.0, range[0], range[1], range[2], range[3]};
    }
    std::vector<double> InitialColor() const override
    {
        const double* range = FLab.Range();
        // Starts a and b at 0, pulled inside their ranges. max keeps std::clamp's low bound at or
        // below its high bound even for a reversed range. A range of 10..50 gives 10; -100..100
        // gives 0.
        return {0.0, std::clamp(0.0, range[0], std::max(range[0], range[1])),
                std::clamp(0.0, range[2], std::max(range[2], range[3]))};
    }

private:
    TPDFLabColorSpace FLab;
    TPDFSimpleColorManager* FManager;
};

// A profile that LittleCMS reads; spaces whose profile fails use their alternate instead.
class TICCSpace : public TPDFColorSpace {
public:
    // Takes its component count from the transform and keeps two range numbers per component.
    TICCSpace(std::shared_ptr<const TPDFICCTransform> transform, std::vector<double> range)
        : TPDFColorSpace(TPDFColorFamily::ICCBased, transform->Components()), FTransform(std::move(transform)),
          FRange(std::move(range))
    {
    }
    TColor ToColor(const double* c) override
    {
        // Four slots serve every count the resolver builds (1, 3 or 4).
        double scaled[4] = {0, 0, 0, 0};
        for (int i = 0; i < Components(); ++i)
            scaled[i] = ToUnit(i, c[i]);
        return FTransform->ConvertColor(scaled);
    }
    // Each component is scaled through its range to 0..1, then rounded to a byte for the
    // transform.
    void ConvertRow(const double* components, uint32_t* pixels, int count) override
    {
        const int n = Components();
        FSamples.resize(std::size_t(count) * std::size_t(n));
        // With a range of 0..100, the value 50 gives 0.5, so 127.5 rounds to nearest even: 128.
        for (std::size_t i = 0; i < FSamples.size(); ++i)
            FSamples[i] = uint8_t(std::nearbyint(ToUnit(int(i % std::size_t(n)), components[i]) * 255));
        // The transform writes blue, green, red, alpha bytes: a pixel in memory order.
        FTransform->ConvertRow(FSamples.data(), reinterpret_cast<uint8_t*>(pixels), count);
    }
    std::unique_ptr<TPDFByteRowConverter> ByteRowConverter(const std::vector<double>& table) override
    {
        // The bytes ConvertRow hands the transform, a table per component.
        class TConverter : public TPDFByteRowConverter {
        public:
            TConverter(const TICCSpace& space, const std::vector<double>& table)
                : FTransform(space.FTransform), FComponents(space.Components()), FBytes(std::size_t(FComponents) * 256)
            {
                for (std::size_t i = 0; i < FBytes.size(); ++i) {
                    // Entry i is sample i % 256 of component i / 256, scaled just as ConvertRow
                    // would scale table[i].
                    FBytes[i] = uint8_t(std::nearbyint(space.ToUnit(int(i / 256), table[i]) * 255));
                    // The identity holds only while every byte equals its own sample, letting
                    // Convert pass samples straight through.
                    FIdentity = FIdentity && FBytes[i] == i % 256;
                }
            }
            void Convert(const uint8_t* samples, uint32_t* pixels, int count) override
            {
                const std::size_t n = std::size_t(FComponents) * std::size_t(count);
                if (!FIdentity) {
                    FMapped.resize(n);
                    // Maps each sample through its component's part of FBytes.
                    for (std::size_t i = 0; i < n; ++i)
                        FMapped[i] = FBytes[256 * (i % std::size_t(FComponents)) + samples[i]];
                    // The mapped bytes live in FMapped, so pixels may share memory with the
                    // samples.
                    samples = FMapped.data();
                } else if (static_cast<const void*>(samples) == pixels) {
                    // The transform is not asked to work in place.
                    FMapped.assign(samples, samples + n);
                    samples = FMapped.data();
                }
                FTransform->ConvertRow(samples, reinterpret_cast<uint8_t*>(pixels), count);
            }

        private:
            std::shared_ptr<const TPDFICCTransform> FTransform;
            int FComponents;
            std::vector<uint8_t> FBytes;
            bool FIdentity = true;
            std::vector<uint8_t> FMapped;
        };
        return std::make_unique<TConverter>(*this, table);
    }
    std::vector<double> DefaultDecode(int) const override { return FRange; }
    std::vector<double> InitialColor() const override
    {
        std::vector<double> initial(std::size_t(Components()), 0.0);
        if (Components() == 4)
            initial[3] = 1;
        return initial;
    }

private:
    // Maps v from the component's range onto 0..1. A range with high not above low falls back to
    // clamping v itself. With range -128..127, v = 0 gives 128/255, about 0.502.
    double ToUnit(int i, double v) const
    {
        // FRange must hold two numbers for each component asked for.
        const double low = FRange[std::size_t(2 * i)], high = FRange[std::size_t(2 * i + 1)];
        return high > low ? Clamp01((v - low) / (high - low)) : Clamp01(v);
    }

    std::shared_ptr<const TPDFICCTransform> FTransform;
    std::vector<double> FRange;
    std::vector<uint8_t> FSamples;
};

class TIndexedSpace : public TPDFColorSpace {
public:
    // Precomputes all hival + 1 colours through the base space, so lookups need no conversion.
    TIndexedSpace(TPDFColorSpace& base, int hival, std::string_view lookup)
        : TPDFColorSpace(TPDFColorFamily::Indexed, 1), FPalette(std::size_t(hival) + 1, 0)
    {
        // Table bytes map onto the base's component ranges as 8-bit samples would.
        const int n = base.Components();
        // The base's ranges for 8-bit samples give each table byte its value.
        const std::vector<double> ranges = base.DefaultDecode(8);
        // Kept at least one long so entry.data() has storage even for a zero-component base.
        std::vector<double> entry(std::size_t(std::max(n, 1)), 0.0);
        for (int i = 0; i <= hival; ++i) {
            for (int k = 0; k < n; ++k) {
                const std::size_t at = std::size_t(i) * std::size_t(n) + std::size_t(k);
                // Entries past the end of a short table read as byte 0.
                const double byte = at < lookup.size() ? uint8_t(lookup[at]) : 0;
                const double low = ranges[std::size_t(2 * k)], high = ranges[std::size_t(2 * k + 1)];
                // For a Lab base, L spans 0..100, so byte 255 gives 100 and byte 51 gives 20.
                entry[std::size_t(k)] = low + byte * (high - low) / 255;
            }
            FPalette[std::size_t(i)] = base.ToColor(entry.data());
        }
    }
    TColor ToColor(const double* c) override { return FPalette[Index(c[0])]; }
    // Each component is an index, looked up in the precomputed palette.
    void ConvertRow(const double* components, uint32_t* pixels, int count) override
    {
        for (int i = 0; i < count; ++i)
            pixels[i] = ColorToPixel(FPalette[Index(components[i])]);
    }
    std::vector<double> DefaultDecode(int bitsPerComponent) const override
    {
        // Indexes run from 0 to 2^bits - 1, with bits held to 1..16: 8 bits give 0..255.
        return {0.0, double((uint32_t(1) << std::clamp(bitsPerComponent, 1, 16)) - 1)};
    }

private:
    // Indexes beyond the table take its last entry.
    std::size_t Index(double v) const
    {
        // NaN, zero and negative values all take entry 0.
        if (!(v > 0))
            return 0;
        const double last = double(FPalette.size() - 1);
        // Rounds to the nearest entry: 2.4 gives entry 2, and 2.6 gives entry 3.
        return v >= last ? FPalette.size() - 1 : std::size_t(std::nearbyint(v));
    }

    std::vector<TColor> FPalette;
};

// Separation and DeviceN: tints through the transform into the alternate space.
class TTintSpace : public TPDFColorSpace {
public:
    // Colours remembered before the cache is emptied.
    static constexpr std::size_t CacheLimit = 4096;

    TTintSpace(TPDFColorFamily family, int components, std::shared_ptr<TPDFColorSpace> alternate,
               std::unique_ptr<TPDFFunction> transform, bool marks)
        : TPDFColorSpace(family, components), FAlternate(std::move(alternate)), FTransform(std::move(transform)),
          FMarks(marks)
    {
    }
    bool Marks() const override { return FMarks; }
    TColor ToColor(const double* c) override
    {
        const int n = Components();
        // The key is the raw bytes of the n doubles. So 0.0 and -0.0 give different entries, as do
        // NaNs with different bit patterns.
        std::string key(reinterpret_cast<const char*>(c), sizeof(double) * std::size_t(n));
        if (auto hit = FCache.find(key); hit != FCache.end())
            return hit->second;
        TColor color = 0;
        FInputs.assign(c, c + n);
        // The colour stays 0 when there is no alternate, no transform, an input count other than
        // n, a failed evaluation or too few outputs.
        if (FTransform && FAlternate && FTransform->InputCount() == n && FTransform->Evaluate(FInputs, FOutputs) &&
            int(FOutputs.size()) >= FAlternate->Components())
            color = FAlternate->ToColor(FOutputs.data());
        // At the limit, every entry is dropped, not only the oldest.
        if (FCache.size() >= CacheLimit)
            FCache.clear();
        // Failed conversions are cached too, so they are not evaluated again.
        FCache.emplace(std::move(key), color);
        return color;
    }
    // Full tint in each colorant.
    std::vector<double> InitialColor() const override { return std::vector<double>(std::size_t(Components()), 1.0); }

private:
    std::shared_ptr<TPDFColorSpace> FAlternate;
    std::unique_ptr<TPDFFunction> FTransform;
    std::unordered_map<std::string, TColor> FCache;
    TPDFDoubleArray FInputs;
    TPDFDoubleArray FOutputs;
    bool FMarks;
};

// Coloured patterns carry their own colours; uncoloured ones are painted in the underlying space.
class TPatternSpace : public TPDFColorSpace {
public:
    // Without an underlying space, the pattern space has no components.
    explicit TPatternSpace(std::shared_ptr<TPDFColorSpace> under)
        : TPDFColorSpace(TPDFColorFamily::Pattern, under ? under->Components() : 0), FUnder(std::move(under))
    {
    }
    // With no underlying space, every colour is 0.
    TColor ToColor(const double* c) override { return FUnder ? FUnder->ToColor(c) : 0; }
    std::vector<double> InitialColor() const override
    {
        return FUnder ? FUnder->InitialColor() : std::vector<double>{};
    }

private:
    std::shared_ptr<TPDFColorSpace> FUnder;
};

} // namespace

// ---------------------------------------------------------------- space

std::vector<double> TPDFColorSpace::DefaultDecode(int) const
{
    // Each component's range is 0..1.
    std::vector<double> ranges;
    for (int i = 0; i < FComponents; ++i) {
        ranges.push_back(0);
        ranges.push_back(1);
    }
    return ranges;
}

std::vector<double> TPDFColorSpace::InitialColor() const
{
    return std::vector<double>(std::size_t(FComponents), 0.0);
}

// Generic path: one ToColor call per pixel, n components apart.
void TPDFColorSpace::ConvertRow(const double* components, uint32_t* pixels, int count)
{
    const int n = FComponents;
    for (int i = 0; i < count; ++i)
        pixels[i] = ColorToPixel(ToColor(components + std::ptrdiff_t(i) * n));
}

std::unique_ptr<TPDFByteRowConverter> TPDFColorSpace::ByteRowConverter(const std::vector<double>& table)
{
    return std::make_unique<TGenericByteConverter>(*this, table);
}

// ---------------------------------------------------------------- resolver

struct TPDFColorSpaceResolver::TRequest {
    // Resources for named lookups; InlineImage allows abbreviated names and skips caching;
    // ObjectNumber goes with each warning.
    const TPDFDictionary* Resources;
    bool InlineImage;
    int64_t ObjectNumber;
};

// Without a manager, creates and owns one; FManager points at whichever is in use.
TPDFColorSpaceResolver::TPDFColorSpaceResolver(TPDFContext& context, TPDFSimpleColorManager* manager)
    : FContext(&context), FOwnManager(manager ? nullptr : std::make_unique<TPDFSimpleColorManager>()),
      FManager(manager ? manager : FOwnManager.get())
{
}

TPDFColorSpaceResolver::~TPDFColorSpaceResolver() = default;

std::size_t TPDFColorSpaceResolver::TSpaceKeyHash::operator()(const TSpaceKey& key) const
{
    // Combines the array address, the resources address and the depth, so each differing part
    // changes the hash.
    const std::size_t h = std::hash<const void*>()(key.Object) * 31 + std::hash<const void*>()(key.Resources);
    return h * 31 + std::size_t(key.Depth);
}

std::size_t TPDFColorSpaceResolver::TTransformKeyHash::operator()(const TTransformKey& key) const
{
    return std::hash<const void*>()(key.Profile) * 31 + std::size_t(key.Components);
}

// Any PDFError raised while building becomes a warning and a null space.
std::shared_ptr<TPDFColorSpace> TPDFColorSpaceResolver::Resolve(TPDFObject* object, const TPDFDictionary* resources,
                                                                bool inlineImage, int64_t objectNumber)
{
    TRequest request{resources, inlineImage, objectNumber};
    try {
        return Make(object, request, 0);
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Colour space not read: ") + error.what(), objectNumber);
        return nullptr;
    }
}

// Slots 0, 1 and 2 hold the grey, RGB and CMYK spaces; other counts give null.
std::shared_ptr<TPDFColorSpace> TPDFColorSpaceResolver::DeviceSpace(int components)
{
    // Device spaces hold nothing but the manager: one of each serves every use.
    const int slot = components == 1 ? 0 : components == 3 ? 1 : components == 4 ? 2 : -1;
    if (slot < 0)
        return nullptr;
    // A reference into the slot, so the space made here stays for later calls.
    std::shared_ptr<TPDFColorSpace>& space = FDeviceSpaces[slot];
    if (!space) {
        if (components == 1)
            space = std::make_shared<TGraySpace>(TPDFColorFamily::DeviceGray, *FManager);
        else if (components == 3)
            space = std::make_shared<TRGBSpace>(TPDFColorFamily::DeviceRGB, *FManager);
        else
            space = std::make_shared<TCMYKSpace>(*FManager);
    }
    return space;
}

// Transforms are keyed by the profile stream's address and the component count.
std::shared_ptr<const TPDFICCTransform> TPDFColorSpaceResolver::Transform(const TPDFStream& profile, int components)
{
    const TTransformKey key{&profile, components};
    if (auto found = FTransforms.find(key); found != FTransforms.end())
        return found->second;
    // A profile that LittleCMS refuses is remembered too, so it is read once.
    std::shared_ptr<const TPDFICCTransform> transform = TPDFICCTransform::Create(profile.GetDecodedData(), components);
    // Counts profiles actually read, that is, cache misses.
    ++FTransformsMade;
    // The whole cache is emptied at its limit, then this transform is stored.
    if (FTransforms.size() >= TransformCacheLimit)
        FTransforms.clear();
    FTransforms.emplace(key, transform);
    return transform;
}

std::shared_ptr<TPDFColorSpace> TPDFColorSpaceResolver::Make(TPDFObject* object, TRequest& request, int depth)
{
    // Stops loops such as a resource entry whose value names itself, which would otherwise recurse
    // without end.
    if (depth > PDFColorSpaceNestingLimit) {
        FContext->Warn("Colour space nested more than " + std::to_string(PDFColorSpaceNestingLimit) + " deep",
                       request.ObjectNumber);
        return nullptr;
    }
    object = Resolved(object);
    if (auto* name = PDFCast<TPDFName>(object))
        return MakeNamed(name->GetValue(), request, depth);
    // An inline image's arrays go with the content that holds them; their addresses are no key.
    if (auto* array = PDFCast<TPDFArray>(object); array && request.InlineImage)
        return MakeFromArray(*array, request, depth);
    // Spaces from other arrays are cached, because building one may read profiles and evaluate
    // functions.
    if (auto* array = PDFCast<TPDFArray>(object)) {
        // The same array under other resources or at another depth may resolve differently, so
        // both are in the key.
        const TSpaceKey key{array, request.Resources, depth};
        if (auto found = FSpaces.find(key); found != FSpaces.end())
            return found->second;
        std::shared_ptr<TPDFColorSpace> space = MakeFromArray(*array, request, depth);
        ++FSpacesMade;
        if (FSpaces.size() >= SpaceCacheLimit)
            FSpaces.clear();
        FSpaces.emplace(key, space);
        return space;
    }
    FContext->Warn("No colour space given where one is needed", request.ObjectNumber);
    return nullptr;
}

// Device names give the shared device spaces; other names come from the resources' ColorSpace
// dictionary.
std::shared_ptr<TPDFColorSpace> TPDFColorSpaceResolver::MakeNamed(const std::string& name, TRequest& request, int depth)
{
    // An inline image's own space may abbreviate; a resource entry may not.
    const std::string_view family = request.InlineImage ? ExpandInlineColorSpace(name) : std::string_view(name);
    if (family == "DeviceGray")
        return DeviceSpace(1);
    if (family == "DeviceRGB")
        return DeviceSpace(3);
    if (family == "DeviceCMYK")
        return DeviceSpace(4);
    // CalGray and CalRGB match the name as given, not its inline expansion.
    if (name == "CalGray")
        return std::make_shared<TGraySpace>(TPDFColorFamily::CalGray, *FManager);
    if (name == "CalRGB")
        return std::make_shared<TRGBSpace>(TPDFColorFamily::CalRGB, *FManager);
    // A bare Pattern name has no underlying space, so it has no components.
    if (name == "Pattern")
        return std::make_shared<TPatternSpace>(nullptr);
    if (request.Resources) {
        // Looks the name up in the resources' ColorSpace dictionary.
        if (auto* spaces = PDFCast<TPDFDictionary>(request.Resources->GetValue("ColorSpace", true)))
            if (TPDFObject* entry = spaces->GetValue(name, true)) {
                // A resource entry is a full space: abbreviations end here.
                TRequest inner{request.Resources, false, request.ObjectNumber};
                return Make(entry, inner, depth + 1);
            }
    }
    FContext->Warn("Unknown colour space /" + name, request.ObjectNumber);
    return nullptr;
}

std::shared_ptr<TPDFColorSpace> TPDFColorSpaceResolver::MakeFromArray(const TPDFArray& array, TRequest& request,
                                                                      int depth)
{
    auto* head = array.Count() > 0 ? PDFCast<TPDFName>(Resolved(array.GetItem(0))) : nullptr;
    if (!head) {
        FContext->Warn("Colour space array without a family name", request.ObjectNumber);
        return nullptr;
    }
    const std::string& family = head->GetValue();
    auto item = [&](int i) { return i < array.Count() ? Resolved(array.GetItem(i)) : nullptr; };

    // Calibrated arrays are treated as their device forms and their parameters are not read. A
    // one-element array such as [/DeviceRGB] is read as its name; Indexed is left out because it
    // needs more items.
    if (family == "CalGray" || family == "CalRGB" || (array.Count() == 1 && family != "Indexed"))
        return MakeNamed(family, request, depth);
    if (family == "Lab")
        return std::make_shared<TLabSpace>(array, *FManager);
    if (family == "ICCBased") {
        auto* stream = PDFCast<TPDFStream>(item(1));
        if (!stream) {
            FContext->Warn("ICCBased colour space without its profile stream", request.ObjectNumber);
            return nullptr;
        }
        const TPDFDictionary* dictionary = stream->GetDictionary();
        // A missing N reads as 0 and is then replaced by the alternate's count.
        int n = dictionary->GetInteger("N", 0);
        std::shared_ptr<TPDFColorSpace> alternate;
        if (TPDFObject* named = dictionary->GetValue("Alternate", true))
            alternate = Make(named, request, depth + 1);
        // Only 1, 3 and 4 are taken from N; anything else uses the alternate's count, or 0 with no
        // alternate.
        if (n != 1 && n != 3 && n != 4)
            n = alternate ? alternate->Components() : 0;
        std::vector<double> range;
        auto* rangeArray = PDFCast<TPDFArray>(dictionary->GetValue("Range", true));
        // Range is used only if it has at least 2n items; otherwise the pairs are 0..1. For n = 3
        // with no Range, this gives 0,1,0,1,0,1.
        for (int i = 0; i < 2 * n; ++i)
            range.push_back(rangeArray && rangeArray->Count() >= 2 * n ? NumberOr(rangeArray->GetItem(i), i % 2)
                                                                       : double(i % 2));
        if (n == 1 || n == 3 || n == 4) {
            if (auto transform = Transform(*stream, n))
                return std::make_shared<TICCSpace>(std::move(transform), std::move(range));
        }
        FContext->Warn("ICC profile not usable; its alternate colour space is used", request.ObjectNumber);
        // The alternate replaces the profile only when its component count matches n.
        if (alternate && alternate->Components() == n)
            return alternate;
        // For a count other than 1, 3 or 4, this is null.
        return DeviceSpace(n);
    }
    // An inline image may give the family in abbreviated form.
    if (family == "Indexed" || (request.InlineImage && ExpandInlineColorSpace(family) == "Indexed")) {
        std::shared_ptr<TPDFColorSpace> base = Make(item(1), request, depth + 1);
        // A base that is itself Indexed or Pattern is refused.
        if (!base || base->Family() == TPDFColorFamily::Indexed || base->Family() == TPDFColorFamily::Pattern) {
            FContext->Warn("Indexed colour space without a usable base", request.ObjectNumber);
            return nullptr;
        }
        const double hival = NumberOr(item(2), 0);
        // hival is held to 0..255, and a fraction is cut off: 12.7 gives 12.
        const int last = hival >= 255 ? 255 : hival > 0 ? int(hival) : 0;
        std::string lookup;
        // The table comes from a string or a stream; a stream is decoded to at most 256 entries of
        // the base's size.
        if (auto* text = PDFCast<TPDFString>(item(3)))
            lookup = text->GetValue();
        else if (auto* stream = PDFCast<TPDFStream>(item(3)))
            lookup = stream->GetDecodedData(std::size_t(256) * std::size_t(base->Components()));
        // Only a warning: the missing entries take byte 0 in TIndexedSpace.
        if (lookup.size() < std::size_t(last + 1) * std::size_t(base->Components()))
            FContext->Warn("Indexed colour table shorter than its entries; the rest are black", request.ObjectNumber);
        return std::make_shared<TIndexedSpace>(*base, last, lookup);
    }
    if (family == "Separation" || family == "DeviceN") {
        int components = 1;
        // The colorant None never marks the page.
        const auto isNone = [](TPDFObject* name) {
            auto* colorant = PDFCast<TPDFName>(name);
            return colorant && colorant->GetValue() == "None";
        };
        // For Separation, item 1 is the single colorant's name.
        bool marks = !isNone(item(1));
        if (family == "DeviceN") {
            auto* names = PDFCast<TPDFArray>(item(1));
            // DeviceN has one component per name in its colorant array.
            components = names ? names->Count() : 0;
            marks = false;
            for (int i = 0; i < components && !marks; ++i)
                marks = !isNone(Resolved(names->GetItem(i)));
            // Colorants beyond what a sample row may hold are no real document.
            if (components < 1 || components > 32) {
                FContext->Warn("DeviceN colour space with " + std::to_string(components) + " colorants",
                               request.ObjectNumber);
                return nullptr;
            }
        }
        // Failures here are only warned about; the space is still built, and ToColor then gives 0.
        std::shared_ptr<TPDFColorSpace> alternate = Make(item(2), request, depth + 1);
        std::unique_ptr<TPDFFunction> transform = CreatePDFFunction(item(3));
        if (!alternate || !transform || transform->InputCount() != components)
            FContext->Warn(family + " colour space without a usable alternate or tint transform; it paints black",
                           request.ObjectNumber);
        auto kind = family == "DeviceN" ? TPDFColorFamily::DeviceN : TPDFColorFamily::Separation;
        return std::make_shared<TTintSpace>(kind, components, std::move(alternate), std::move(transform), marks);
    }
    // An array with a second item gives the underlying space that uncoloured patterns are painted
    // in.
    if (family == "Pattern")
        return std::make_shared<TPatternSpace>(array.Count() > 1 ? Make(item(1), request, depth + 1) : nullptr);
    FContext->Warn("Unknown colour space family /" + family, request.ObjectNumber);
    return nullptr;
}

} // namespace pw::pdf
