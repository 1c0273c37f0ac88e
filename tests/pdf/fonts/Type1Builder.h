/*
 * Builds Type 1 font programs for tests, with both layers of the format's encryption. TCharString
 * collects charstring bytes, and its Encrypted output goes into the glyph and Subrs strings passed
 * to BuildType1Font. BuildType1Font then wraps them in a private dictionary, encrypts that with
 * the eexec key, and returns the pieces with their lengths.
 */
#pragma once

// Builds small Type 1 font programs for tests: charstrings from numbers and
// operators, encrypted as a font file holds them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pw::test {

// Each output byte is the input byte XOR the high byte of r, and r then advances from that cipher
// byte. Decoding therefore needs the same key and must start at the first byte; empty input gives
// empty output.
inline std::string Type1Encrypt(const std::string& plain, uint16_t key)
{
    std::string out;
    uint16_t r = key;
    for (char p : plain) {
        const auto cipher = uint8_t(uint8_t(p) ^ (r >> 8));
        out.push_back(char(cipher));
        r = uint16_t((cipher + r) * 52845u + 22719u);
    }
    return out;
}

// Charstring bytes: numbers, then operators as written by Op/Escape.
class TCharString {
public:
    TCharString& N(int v)
    {
        // Single-byte range, offset by 139: for example, 5 becomes 144.
        if (v >= -107 && v <= 107)
            FBytes.push_back(char(v + 139));
        else if (v >= 108 && v <= 1131) {
            // Two bytes for 108..1131: for example, 200 gives 247 + 92/256 = 247, then 92.
            FBytes.push_back(char(247 + (v - 108) / 256));
            FBytes.push_back(char((v - 108) % 256));
        } else if (v <= -108 && v >= -1131) {
            // The same split for negatives: -200 gives 251, then 92.
            FBytes.push_back(char(251 + (-v - 108) / 256));
            FBytes.push_back(char((-v - 108) % 256));
        } else {
            // Anything else is 255 followed by the value's four bytes, most significant first.
            FBytes.push_back(char(255));
            for (int shift = 24; shift >= 0; shift -= 8)
                FBytes.push_back(char((uint32_t(v) >> shift) & 0xFF));
        }
        return *this;
    }
    TCharString& Op(int op)
    {
        FBytes.push_back(char(op));
        return *this;
    }
    TCharString& Escape(int op)
    {
        FBytes.push_back(char(12));
        FBytes.push_back(char(op));
        return *this;
    }
    const std::string& Bytes() const { return FBytes; }
    // Encrypted with four leading bytes, as lenIV 4 expects.
    std::string Encrypted() const { return Type1Encrypt(std::string("\x01\x02\x03\x04", 4) + FBytes, 4330); }

private:
    std::string FBytes;
};

// The three lengths are the byte sizes of the clear text, the encrypted part and the trailer, in
// that order within Data.
struct TType1Font {
    std::string Data;
    int64_t Length1 = 0, Length2 = 0, Length3 = 0;
};

// A whole font: clear text with the encoding lines given, the private part
// with these Subrs and CharStrings, and the trailer. rd, nd and np name the
// procedures ("RD", "ND", "NP" or "-|", "|-", "|").
inline TType1Font BuildType1Font(const std::string& encodingLines, const std::vector<std::string>& subrs,
                                 const std::vector<std::pair<std::string, std::string>>& glyphs,
                                 const std::string& rd = "RD", const std::string& nd = "ND",
                                 const std::string& np = "NP")
{
    const std::string clear = "%!PS-AdobeFont-1.0: TestFont 001.000\n"
                              "%%Title: TestFont\n"
                              "11 dict begin\n"
                              "/FontInfo 2 dict dup begin\n/FamilyName (Test Family) readonly def\nend readonly def\n"
                              "/FontName /TestFont def\n" +
                              encodingLines +
                              "/PaintType 0 def\n/FontType 1 def\n"
                              "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                              "/FontBBox {-50 -200 1000 900} readonly def\n"
                              "currentdict end\ncurrentfile eexec\n";
    // lenIV 4 here matches the four bytes that TCharString::Encrypted puts before each charstring.
    std::string priv =
        "dup /Private 8 dict dup begin\n/" + rd + "{string currentfile exch readstring pop}executeonly def\n/" + nd +
        "{noaccess def}executeonly def\n/" + np + "{noaccess put}executeonly def\n/MinFeature{16 16}" + nd +
        "\n/password 5839 def\n/BlueValues [] def\n/lenIV 4 def\n/Subrs " + std::to_string(subrs.size()) + " array\n";
    // Each Subrs entry gives its byte count before RD, so that procedure reads exactly that many
    // bytes of the string that follows.
    for (std::size_t i = 0; i < subrs.size(); ++i)
        priv += "dup " + std::to_string(i) + " " + std::to_string(subrs[i].size()) + " " + rd + " " + subrs[i] + " " +
                np + "\n";
    priv += nd + "\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const auto& [name, charString] : glyphs)
        priv += "/" + name + " " + std::to_string(charString.size()) + " " + rd + " " + charString + " " + nd + "\n";
    priv += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
    // The four leading bytes come before the private text, so a reader discards them after
    // decrypting.
    const std::string encrypted = Type1Encrypt(std::string("\x11\x22\x33\x44", 4) + priv, 55665);
    std::string trailer;
    // The trailer is eight lines of 64 zeros plus cleartomark, which is 532 bytes.
    for (int line = 0; line < 8; ++line)
        trailer += std::string(64, '0') + "\n";
    trailer += "cleartomark\n";
    TType1Font font;
    font.Data = clear + encrypted + trailer;
    font.Length1 = int64_t(clear.size());
    font.Length2 = int64_t(encrypted.size());
    font.Length3 = int64_t(trailer.size());
    return font;
}

} // namespace pw::test
