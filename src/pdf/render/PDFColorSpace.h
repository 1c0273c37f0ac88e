#pragma once

// Every colour space of PDF behind one interface: the colour operators turn
// one colour into a colour value, the image decoder a row of samples into
// pixels, through the same space objects. The device conversions (CMYK, Lab)
// are those of TPDFSimpleColorManager; ICCBased profiles go through
// LittleCMS, Separation and DeviceN through their tint transforms.

#include "pdf/render/LeafPDFColorManagement.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw::pdf {

class TPDFArray;
class TPDFContext;
class TPDFDictionary;
class TPDFICCTransform;
class TPDFObject;
class TPDFStream;

// Spaces inside spaces (Indexed bases, alternates) deeper than this are refused,
// which also ends a space that refers to itself.
inline constexpr int PDFColorSpaceNestingLimit = 8;

enum class TPDFColorFamily : uint8_t {
    DeviceGray,
    DeviceRGB,
    DeviceCMYK,
    CalGray,
    CalRGB,
    Lab,
    ICCBased,
    Indexed,
    Separation,
    DeviceN,
    Pattern
};

// 0xffRRGGBB, as QImage's RGB32 pixels hold them.
inline constexpr uint32_t ColorToPixel(TColor color)
{
    return 0xff000000u | uint32_t(ColorRed(color)) << 16 | uint32_t(ColorGreen(color)) << 8 | ColorBlue(color);
}

// Rows of 8-bit samples to pixels, made once for an image: sample s of
// component c stands for the value table[256 * c + s] (its /Decode).
class TPDFByteRowConverter {
public:
    virtual ~TPDFByteRowConverter() = default;
    // count pixels of Components() samples each; samples and pixels may be
    // the same memory when a pixel takes no more room than its samples.
    virtual void Convert(const uint8_t* samples, uint32_t* pixels, int count) = 0;
};

class TPDFColorSpace {
public:
    virtual ~TPDFColorSpace() = default;
    TPDFColorSpace(const TPDFColorSpace&) = delete;
    TPDFColorSpace& operator=(const TPDFColorSpace&) = delete;

    TPDFColorFamily Family() const { return FFamily; }
    // Components of one colour (an image sample has as many).
    int Components() const { return FComponents; }
    // The /Decode pairs of an image without one, for samples of this many bits.
    virtual std::vector<double> DefaultDecode(int bitsPerComponent) const;
    // Whether painting in the space marks the page: not for the colorant
    // None of a Separation space, nor a DeviceN space of only that colorant.
    virtual bool Marks() const { return true; }
    // The colour that the colour operators start from when the space is set.
    virtual std::vector<double> InitialColor() const;
    // One colour of Components() values.
    virtual TColor ToColor(const double* components) = 0;
    // count colours of Components() values each, to pixels (see ColorToPixel).
    virtual void ConvertRow(const double* components, uint32_t* pixels, int count);
    // The pixels ConvertRow gives for the table's values; grey, RGB, CMYK
    // and ICC spaces convert the bytes without a call per pixel. The space
    // must outlive the converter.
    virtual std::unique_ptr<TPDFByteRowConverter> ByteRowConverter(const std::vector<double>& table);

protected:
    TPDFColorSpace(TPDFColorFamily family, int components) : FFamily(family), FComponents(components) {}

private:
    TPDFColorFamily FFamily;
    int FComponents;
};

// Turns colour-space objects into spaces. It owns, or is given, the colour
// manager of its renderer or image decoder; the spaces it makes use that
// manager and must not outlive the resolver. A space is made once for its
// object (and the resources it names from), and an ICC profile's transform
// once for its stream, so that the runs and images of one render share them;
// the objects are known by their address, so they must outlive the resolver
// (a document's objects do). An inline image's own arrays are made anew.
class TPDFColorSpaceResolver {
public:
    explicit TPDFColorSpaceResolver(TPDFContext& context, TPDFSimpleColorManager* manager = nullptr);
    ~TPDFColorSpaceResolver();
    TPDFColorSpaceResolver(const TPDFColorSpaceResolver&) = delete;
    TPDFColorSpaceResolver& operator=(const TPDFColorSpaceResolver&) = delete;

    // A name (a device name, or one of the resources' /ColorSpace entries),
    // an array or a reference to either. With inlineImage the abbreviations
    // G, RGB, CMYK and I stand for the full names. None, with a warning
    // naming objectNumber, when the object is no colour space or nests too deeply.
    std::shared_ptr<TPDFColorSpace> Resolve(TPDFObject* object, const TPDFDictionary* resources = nullptr,
                                            bool inlineImage = false, int64_t objectNumber = -1);
    // A device space by its component count (1, 3 or 4); none for another count.
    std::shared_ptr<TPDFColorSpace> DeviceSpace(int components);

    TPDFSimpleColorManager& Manager() { return *FManager; }
    TPDFContext& Context() { return *FContext; }

    // Spaces of colour-space arrays and ICC transforms made so far.
    uint64_t SpacesMade() const { return FSpacesMade; }
    uint64_t TransformsMade() const { return FTransformsMade; }

    // Spaces and transforms kept at most; past them the cache starts afresh.
    static constexpr std::size_t SpaceCacheLimit = 4096;
    static constexpr std::size_t TransformCacheLimit = 64;

private:
    struct TRequest;
    // An array met with these resources, this deep.
    struct TSpaceKey {
        const TPDFObject* Object;
        const TPDFDictionary* Resources;
        int Depth;
        bool operator==(const TSpaceKey&) const = default;
    };
    struct TSpaceKeyHash {
        std::size_t operator()(const TSpaceKey& key) const;
    };
    struct TTransformKey {
        const TPDFObject* Profile;
        int Components;
        bool operator==(const TTransformKey&) const = default;
    };
    struct TTransformKeyHash {
        std::size_t operator()(const TTransformKey& key) const;
    };

    std::shared_ptr<TPDFColorSpace> Make(TPDFObject* object, TRequest& request, int depth);
    std::shared_ptr<TPDFColorSpace> MakeFromArray(const TPDFArray& array, TRequest& request, int depth);
    std::shared_ptr<TPDFColorSpace> MakeNamed(const std::string& name, TRequest& request, int depth);
    std::shared_ptr<const TPDFICCTransform> Transform(const TPDFStream& profile, int components);

    TPDFContext* FContext;
    std::unique_ptr<TPDFSimpleColorManager> FOwnManager;
    TPDFSimpleColorManager* FManager;
    std::shared_ptr<TPDFColorSpace> FDeviceSpaces[3];
    std::unordered_map<TSpaceKey, std::shared_ptr<TPDFColorSpace>, TSpaceKeyHash> FSpaces;
    std::unordered_map<TTransformKey, std::shared_ptr<const TPDFICCTransform>, TTransformKeyHash> FTransforms;
    uint64_t FSpacesMade = 0;
    uint64_t FTransformsMade = 0;
};

} // namespace pw::pdf
