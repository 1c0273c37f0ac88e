/*
 * Builds SWF movie bytes in memory. TSwfBitWriter packs bit fields into bytes, most significant
 * bit first, and the Append helpers write little-endian integers and RECT records. TSwfMovie
 * gathers encoded tags in FTags and counts ShowFrame calls. Finish then wraps the tags with the
 * stage rectangle, frame rate, frame count, End tag and "FWS" header, leaving the movie unchanged.
 */
#include "SwfWriter.h"

#include <algorithm>

namespace pw::swf {

void TSwfBitWriter::PutUnsigned(std::uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        // Shifts bit i of value into the pending byte; after eight bits the byte is flushed to
        // FBytes.
        FCurrent = static_cast<std::uint8_t>((FCurrent << 1) | ((value >> i) & 1u));
        if (++FFill == 8) {
            FBytes += static_cast<char>(FCurrent);
            FCurrent = 0;
            FFill = 0;
        }
    }
}

void TSwfBitWriter::FinishInto(std::string& out)
{
    // Zero bits complete a partial byte and reset FFill, so the writer can be reused.
    if (FFill > 0)
        PutUnsigned(0, 8 - FFill);
    out += FBytes;
    FBytes.clear();
}

int TSwfBitWriter::UnsignedBits(std::uint32_t value)
{
    int bits = 0;
    // Counts up to the highest set bit: 0 needs 0 bits, 5 needs 3.
    while (bits < 32 && (value >> bits) != 0)
        ++bits;
    return bits;
}

int TSwfBitWriter::SignedBits(std::int32_t value)
{
    // One bit more than the magnitude needs, for the sign.
    const std::uint32_t magnitude = value < 0 ? ~static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // ~ maps -1 to 0 and -5 to 4, so -5 needs 3 + 1 = 4 bits.
    return std::min(UnsignedBits(magnitude) + 1, 32);
}

void AppendU8(std::string& out, std::uint8_t value)
{
    out += static_cast<char>(value);
}

void AppendU16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void AppendU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendRect(std::string& out, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax)
{
    int bits = 1;
    for (const std::int32_t value : {xMin, xMax, yMin, yMax})
        bits = std::max(bits, TSwfBitWriter::SignedBits(value));
    TSwfBitWriter rect;
    // Example: a 550 by 400 pixel stage has xMax 11000, which needs 15 bits. That gives 5 + 4 * 15
    // = 65 bits, written as 9 bytes.
    rect.PutUnsigned(static_cast<std::uint32_t>(bits), 5);
    for (const std::int32_t value : {xMin, xMax, yMin, yMax})
        rect.PutSigned(value, bits);
    rect.FinishInto(out);
}

TSwfMovie::TSwfMovie(std::int32_t widthTwips, std::int32_t heightTwips) : FWidth(widthTwips), FHeight(heightTwips)
{
}

void TSwfMovie::AddTag(int code, std::string_view body)
{
    // A length field of 63 means a 32-bit length follows. ShowFrame thus writes the single word
    // 0x0040.
    if (body.size() < 0x3F) {
        AppendU16(FTags, static_cast<std::uint16_t>((code << 6) | static_cast<int>(body.size())));
    } else {
        AppendU16(FTags, static_cast<std::uint16_t>((code << 6) | 0x3F));
        AppendU32(FTags, static_cast<std::uint32_t>(body.size()));
    }
    FTags += body;
}

void TSwfMovie::ShowFrame()
{
    AddTag(TagShowFrame, {});
    ++FFrames;
}

std::string TSwfMovie::Finish() const
{
    std::string body;
    AppendRect(body, 0, FWidth, 0, FHeight);
    AppendU16(body, 24 << 8); // 24 frames a second, 8.8 fixed point
    AppendU16(body, FFrames);
    body += FTags;
    AppendU16(body, TagEnd << 6);

    std::string movie("FWS");
    AppendU8(movie, SwfVersion);
    // The length includes the 8 header bytes: the signature, the version and this field.
    AppendU32(movie, static_cast<std::uint32_t>(8 + body.size()));
    return movie + body;
}

std::string MinimalSwf(int width, int height)
{
    TSwfMovie movie(width * TwipsPerPixel, height * TwipsPerPixel);
    movie.ShowFrame();
    return movie.Finish();
}

} // namespace pw::swf
