/*
 * TType2 and the free helpers each return raw CFF bytes, and TCFFFont::Build joins them into a
 * whole font program. Build writes the header, then the Name, Top DICT, String and Global Subr
 * INDEXes. After those come the charset, FDSelect, CharStrings, and the Private DICTs with their
 * local subrs, and for CID fonts a Font DICT INDEX. DICT integers always take five bytes, so the
 * layout runs twice: offsets measured in the first pass are written into the second without
 * changing any size.
 */
#pragma once

// Builds small CFF font programs for tests: Type 2 charstrings, INDEXes and
// DICTs, plain or CID-keyed with two Font DICTs.

#include <cstdint>
#include <string>
#include <vector>

namespace pw::test {

class TType2 {
public:
    TType2& N(int v)
    {
        // Values from -107 to 107 take one byte, so 0 becomes 139. Others use operator 28 with a
        // big-endian 16-bit value, so anything outside the int16 range keeps only its low 16 bits.
        if (v >= -107 && v <= 107)
            FBytes.push_back(char(v + 139));
        else {
            FBytes.push_back(char(28));
            FBytes.push_back(char((v >> 8) & 0xFF));
            FBytes.push_back(char(v & 0xFF));
        }
        return *this;
    }
    TType2& Op(int op)
    {
        FBytes.push_back(char(op));
        return *this;
    }
    TType2& Escape(int op)
    {
        FBytes.push_back(char(12));
        FBytes.push_back(char(op));
        return *this;
    }
    TType2& Raw(const std::string& bytes)
    {
        FBytes += bytes;
        return *this;
    }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

// Writes a 16-bit count, then, unless the list is empty, offSize 4 and count+1 offsets starting at
// 1. For {"ab","c"} the offsets are 1, 3, 4, followed by the data. An empty list yields only two
// zero bytes.
inline std::string CFFIndex(const std::vector<std::string>& items)
{
    std::string out;
    out.push_back(char(items.size() >> 8));
    out.push_back(char(items.size() & 0xFF));
    if (items.empty())
        return out;
    out.push_back(char(4));
    uint32_t offset = 1;
    auto put = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char((v >> shift) & 0xFF));
    };
    put(offset);
    for (const std::string& item : items) {
        offset += uint32_t(item.size());
        put(offset);
    }
    for (const std::string& item : items)
        out += item;
    return out;
}

// DICT operands: a 5-byte integer, so sizes do not depend on values.
inline std::string DictInt(int32_t v)
{
    std::string out(1, char(29));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((uint32_t(v) >> shift) & 0xFF));
    return out;
}

// A real from its text: digits, ".", "-" and an exponent "E" or "E-".
inline std::string DictReal(const std::string& text)
{
    std::string nibbles;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "E-" becomes the single nibble 0xC, and its '-' is consumed here so it does not also
        // become the minus nibble 0xE.
        if (c == 'E' && i + 1 < text.size() && text[i + 1] == '-') {
            nibbles.push_back(char(0xC));
            ++i;
        } else
            nibbles.push_back(c == 'E' ? char(0xB) : c == '.' ? char(0xA) : c == '-' ? char(0xE) : char(c - '0'));
    }
    nibbles.push_back(char(0xF));
    // The 0xF end nibble is doubled when needed to fill the last byte; "0.5" gives nibbles 0,A,5,F
    // and bytes 0x0A 0x5F.
    if (nibbles.size() % 2)
        nibbles.push_back(char(0xF));
    std::string out(1, char(30));
    for (std::size_t i = 0; i < nibbles.size(); i += 2)
        out.push_back(char(nibbles[i] << 4 | nibbles[i + 1]));
    return out;
}

inline std::string DictOp(int op)
{
    // Two-byte operators are given as 1200 plus their second byte, so 1207 emits escape 12 then 7.
    return op >= 1200 ? std::string{char(12), char(op - 1200)} : std::string(1, char(op));
}

struct TCFFFont {
    bool CID = false;
    std::string FontMatrixScale; // "0.0005"; empty: no FontMatrix
    std::vector<std::string> Strings;
    std::vector<std::string> CharStrings;
    // SID (or CID) of glyphs 1, 2, ...
    std::vector<uint16_t> Charset;
    std::vector<std::string> GlobalSubrs;
    // Plain fonts: one list; CID-keyed: one per Font DICT.
    std::vector<std::vector<std::string>> LocalSubrs;
    std::vector<uint8_t> FDSelect; // per glyph
    // Six reals for the FontMatrix of every Font DICT; empty: none.
    std::vector<std::string> FDFontMatrix;

    std::string Build() const
    {
        // Two passes: the first fixes every size, the second the offsets.
        std::string result;
        int32_t charsetAt = 0, fdSelectAt = 0, charStringsAt = 0, fdArrayAt = 0;
        std::vector<int32_t> privateAt(LocalSubrs.size(), 0);
        std::vector<int32_t> privateSize(LocalSubrs.size(), 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::string top;
            if (CID)
                top += DictInt(391) + DictInt(392) + DictInt(0) + DictOp(1230);
            if (!FontMatrixScale.empty())
                top += DictReal(FontMatrixScale) + DictInt(0) + DictInt(0) + DictReal(FontMatrixScale) + DictInt(0) +
                       DictInt(0) + DictOp(1207);
            // In pass 0 these offsets are still zero. In pass 1 they hold what pass 0 measured,
            // and since the encoding is fixed-width, top keeps the same size.
            top += DictInt(charsetAt) + DictOp(15) + DictInt(charStringsAt) + DictOp(17);
            if (CID)
                top += DictInt(fdSelectAt) + DictOp(1237) + DictInt(fdArrayAt) + DictOp(1236);
            else if (!LocalSubrs.empty())
                top += DictInt(privateSize[0]) + DictInt(privateAt[0]) + DictOp(18);
            // Header: version 1.0, header size 4, absolute offset size 4.
            std::string out = std::string("\x01\x00\x04\x04", 4) + CFFIndex({"Test"}) + CFFIndex({top});
            std::vector<std::string> strings = Strings;
            if (CID && strings.size() < 2)
                strings = {"Adobe", "Identity"};
            out += CFFIndex(strings) + CFFIndex(GlobalSubrs);
            charsetAt = int32_t(out.size());
            // Charset format 0: glyph 0 is implied, so Charset starts at glyph 1.
            out.push_back(char(0));
            for (uint16_t sid : Charset) {
                out.push_back(char(sid >> 8));
                out.push_back(char(sid & 0xFF));
            }
            if (CID) {
                fdSelectAt = int32_t(out.size());
                // FDSelect format 0, one Font DICT index byte per glyph.
                out.push_back(char(0));
                for (uint8_t fd : FDSelect)
                    out.push_back(char(fd));
            }
            charStringsAt = int32_t(out.size());
            out += CFFIndex(CharStrings);
            std::vector<std::string> fontDicts;
            for (std::size_t i = 0; i < LocalSubrs.size(); ++i) {
                privateAt[i] = int32_t(out.size());
                // defaultWidthX and nominalWidthX are 0. The Subrs offset, relative to the Private
                // DICT, equals its final size: the current bytes plus the six of the Subrs entry.
                // This puts the local subr INDEX right after it.
                std::string priv = DictInt(0) + DictOp(20) + DictInt(0) + DictOp(21);
                priv += DictInt(int32_t(priv.size() + 6)) + DictOp(19);
                privateSize[i] = int32_t(priv.size());
                out += priv + CFFIndex(LocalSubrs[i]);
                std::string fontDict;
                if (!FDFontMatrix.empty()) {
                    for (const std::string& value : FDFontMatrix)
                        fontDict += DictReal(value);
                    fontDict += DictOp(1207);
                }
                // Font DICTs enter the output only for CID fonts; a plain font's Top DICT points
                // at privateAt[0] directly.
                fontDicts.push_back(fontDict + DictInt(privateSize[i]) + DictInt(privateAt[i]) + DictOp(18));
            }
            if (CID) {
                fdArrayAt = int32_t(out.size());
                out += CFFIndex(fontDicts);
            }
            // The second pass overwrites the first, so the returned bytes carry the measured
            // offsets.
            result = out;
        }
        return result;
    }
};

} // namespace pw::test
