#pragma once

// Writes uncompressed SWF movies ("FWS", version 10) for the tools: the
// minimal movies of the program folder and the page movies of the PDF
// converter. Sizes are in twips (20 to a pixel); all numbers little-endian.

#include <cstdint>
#include <string>
#include <string_view>

namespace pw::swf {

inline constexpr int TwipsPerPixel = 20;
inline constexpr std::uint8_t SwfVersion = 10;

// Tag codes used here.
inline constexpr int TagEnd = 0;
inline constexpr int TagShowFrame = 1;
inline constexpr int TagDefineShape = 2;
inline constexpr int TagSetBackgroundColor = 9;
inline constexpr int TagDefineBitsJPEG2 = 21;
inline constexpr int TagPlaceObject2 = 26;

// Bit fields, most significant bit first, as SWF records pack them.
class TSwfBitWriter {
public:
    void PutUnsigned(std::uint32_t value, int bits);
    void PutSigned(std::int32_t value, int bits) { PutUnsigned(static_cast<std::uint32_t>(value), bits); }
    // Pads the last byte with zero bits and appends the bytes to out.
    void FinishInto(std::string& out);

    // Bits that hold value as a signed field (at least 1).
    static int SignedBits(std::int32_t value);
    static int UnsignedBits(std::uint32_t value);

private:
    std::string FBytes;
    std::uint8_t FCurrent = 0;
    int FFill = 0;
};

void AppendU8(std::string& out, std::uint8_t value);
void AppendU16(std::string& out, std::uint16_t value);
void AppendU32(std::string& out, std::uint32_t value);
// A RECT record: the bit count, then the four signed fields.
void AppendRect(std::string& out, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax);

// A movie of one or more frames, built tag by tag.
class TSwfMovie {
public:
    // The stage in twips, from (0, 0).
    TSwfMovie(std::int32_t widthTwips, std::int32_t heightTwips);

    // The short header for bodies under 63 bytes, the long one otherwise.
    void AddTag(int code, std::string_view body);
    void ShowFrame();
    // The header with the length, the stage, 24 frames a second and the
    // frame count, the tags and the End tag.
    std::string Finish() const;

private:
    std::int32_t FWidth;
    std::int32_t FHeight;
    std::uint16_t FFrames = 0;
    std::string FTags;
};

// The smallest valid movie with a stage in pixels: one frame and the end tag.
std::string MinimalSwf(int width, int height);

} // namespace pw::swf
