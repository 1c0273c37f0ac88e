/*
 * Builds small sfnt fonts for tests as byte strings, writing every integer big-endian through the
 * Put helpers. SimpleGlyph and CompositeGlyph encode glyf records. TSfntBuilder keeps one table
 * per tag, so setting a tag again replaces it. SetGlyphs also writes default 500-unit metrics, so
 * SetMetrics must come after it to change them. Build emits the tables in the map's tag order.
 */
#pragma once

// Builds small sfnt font files for tests: tables by tag, glyphs from point
// lists, and the common cmap, post and metric tables.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pw::test {

inline void PutU8(std::string& out, int v)
{
    // Only the low byte is kept, so PutU16(0x1234) writes 0x12 then 0x34, and negative values come
    // out as two's complement.
    out.push_back(char(v & 0xFF));
}
inline void PutU16(std::string& out, int v)
{
    PutU8(out, v >> 8);
    PutU8(out, v);
}
inline void PutU32(std::string& out, uint32_t v)
{
    PutU16(out, int(v >> 16));
    PutU16(out, int(v & 0xFFFF));
}

struct TTestPoint {
    int X, Y;
    bool On;
};

// A simple glyph with 16-bit coordinates; the box is left 0.
inline std::string SimpleGlyph(const std::vector<std::vector<TTestPoint>>& contours)
{
    std::string g;
    PutU16(g, int(contours.size()));
    for (int i = 0; i < 4; ++i)
        PutU16(g, 0);
    // End points are cumulative last-point indexes: contours of 4 and 3 points give 3 and 6.
    int end = -1;
    for (const auto& contour : contours) {
        end += int(contour.size());
        PutU16(g, end);
    }
    PutU16(g, 0); // no instructions
    // Flag 1 marks on-curve points; with no short or repeat bits set, every coordinate is a full
    // 16-bit delta.
    for (const auto& contour : contours)
        for (const TTestPoint& p : contour)
            PutU8(g, p.On ? 1 : 0);
    int last = 0;
    for (const auto& contour : contours)
        for (const TTestPoint& p : contour) {
            // Deltas run on across contour boundaries, starting from 0.
            PutU16(g, p.X - last);
            last = p.X;
        }
    last = 0;
    for (const auto& contour : contours)
        for (const TTestPoint& p : contour) {
            PutU16(g, p.Y - last);
            last = p.Y;
        }
    return g;
}

struct TTestComponent {
    int Flags, Glyph, Arg1, Arg2;
    std::vector<int> Scales; // F2Dot14 values as stored
};

inline std::string CompositeGlyph(const std::vector<TTestComponent>& components)
{
    std::string g;
    PutU16(g, 0xFFFF);
    for (int i = 0; i < 4; ++i)
        PutU16(g, 0);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const TTestComponent& c = components[i];
        // 0x20 marks more components on all but the last; bit 1 makes the arguments words.
        PutU16(g, c.Flags | (i + 1 < components.size() ? 0x20 : 0) | 1);
        PutU16(g, c.Glyph);
        PutU16(g, c.Arg1);
        PutU16(g, c.Arg2);
        // Scales follow the arguments unchecked, so Flags must carry the scale bit that matches
        // their count.
        for (int s : c.Scales)
            PutU16(g, s);
    }
    return g;
}

class TSfntBuilder {
public:
    void SetTable(const std::string& tag, std::string data) { FTables[tag] = std::move(data); }

    // head (with this unitsPerEm, 32-bit loca), maxp, loca and glyf.
    void SetGlyphs(const std::vector<std::string>& glyphs, int unitsPerEm = 1000)
    {
        std::string head;
        PutU32(head, 0x00010000);
        PutU32(head, 0x00010000);
        PutU32(head, 0);
        // Version, font revision, zero checksum adjustment and the head magic number.
        PutU32(head, 0x5F0F3CF5);
        PutU16(head, 0);
        PutU16(head, unitsPerEm);
        for (int i = 0; i < 4; ++i)
            PutU32(head, 0);
        for (int i = 0; i < 4; ++i)
            PutU16(head, 0);
        PutU16(head, 0);
        PutU16(head, 8);
        PutU16(head, 2);
        // indexToLocFormat 1 makes loca 32-bit, matching the PutU32 offsets below.
        PutU16(head, 1); // 32-bit loca
        PutU16(head, 0);
        SetTable("head", head);
        std::string maxp;
        // maxp version 0.5 holds only numGlyphs.
        PutU32(maxp, 0x00005000);
        PutU16(maxp, int(glyphs.size()));
        SetTable("maxp", maxp);
        std::string loca, glyf;
        for (const std::string& g : glyphs) {
            PutU32(loca, uint32_t(glyf.size()));
            glyf += g;
            // Each glyph is padded to four bytes; an empty glyph gives two equal loca offsets, so
            // it has no outline.
            while (glyf.size() % 4)
                glyf.push_back('\0');
        }
        // loca has one more entry than there are glyphs, closing the last one.
        PutU32(loca, uint32_t(glyf.size()));
        SetTable("loca", loca);
        SetTable("glyf", glyf);
        SetMetrics(std::vector<int>(glyphs.size(), 500));
    }

    // hhea and hmtx with one long metric per advance.
    void SetMetrics(const std::vector<int>& advances)
    {
        std::string hhea;
        PutU32(hhea, 0x00010000);
        PutU16(hhea, 800);
        PutU16(hhea, 0xFF38); // -200
        for (int i = 0; i < 13; ++i)
            PutU16(hhea, i == 3 ? 1 : 0);
        // numberOfHMetrics equals the advance count, so each glyph has its own long metric.
        PutU16(hhea, int(advances.size()));
        SetTable("hhea", hhea);
        std::string hmtx;
        for (int advance : advances) {
            PutU16(hmtx, advance);
            PutU16(hmtx, 0);
        }
        SetTable("hmtx", hmtx);
    }

    // A format 4 subtable of single-code segments, each with its own delta.
    void SetCmap(const std::vector<std::pair<int, int>>& platformEncodings,
                 const std::vector<std::pair<uint16_t, uint16_t>>& codeToGlyph)
    {
        std::string sub;
        // One single-code segment per pair plus the closing 0xFFFF segment; two pairs give
        // segCount 3 and length 16 + 24 = 40.
        const int segCount = int(codeToGlyph.size()) + 1;
        PutU16(sub, 4);
        PutU16(sub, 16 + 8 * segCount);
        PutU16(sub, 0);
        PutU16(sub, segCount * 2);
        // searchRange, entrySelector and rangeShift are left 0.
        PutU16(sub, 0);
        PutU16(sub, 0);
        PutU16(sub, 0);
        // Pairs are written as given, so callers pass codes in ascending order.
        for (const auto& [code, glyph] : codeToGlyph)
            PutU16(sub, code);
        PutU16(sub, 0xFFFF);
        PutU16(sub, 0);
        for (const auto& [code, glyph] : codeToGlyph)
            PutU16(sub, code);
        PutU16(sub, 0xFFFF);
        for (const auto& [code, glyph] : codeToGlyph)
            PutU16(sub, (glyph - code) & 0xFFFF);
        // Delta 1 maps the closing code 0xFFFF to glyph 0.
        PutU16(sub, 1);
        for (int i = 0; i < segCount; ++i)
            PutU16(sub, 0);
        std::string cmap;
        PutU16(cmap, 0);
        PutU16(cmap, int(platformEncodings.size()));
        for (const auto& [platform, encoding] : platformEncodings) {
            PutU16(cmap, platform);
            PutU16(cmap, encoding);
            // Every encoding record points to the one subtable placed right after the records.
            PutU32(cmap, uint32_t(4 + 8 * platformEncodings.size()));
        }
        SetTable("cmap", cmap + sub);
    }

    // post 2.0 with custom names for every glyph.
    void SetPostNames(const std::vector<std::string>& names)
    {
        std::string post;
        PutU32(post, 0x00020000);
        for (int i = 0; i < 7; ++i)
            PutU32(post, 0);
        PutU16(post, int(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i)
            PutU16(post, int(258 + i));
        for (const std::string& name : names) {
            PutU8(post, int(name.size()));
            post += name;
        }
        SetTable("post", post);
    }

    std::string Build(uint32_t version = 0x00010000) const
    {
        std::string out;
        PutU32(out, version);
        PutU16(out, int(FTables.size()));
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, 0);
        // Data starts after the 12-byte header and one 16-byte record per table.
        uint32_t offset = uint32_t(12 + 16 * FTables.size());
        std::string body;
        for (const auto& [tag, data] : FTables) {
            out += tag;
            // Checksums are left 0.
            PutU32(out, 0);
            PutU32(out, offset + uint32_t(body.size()));
            PutU32(out, uint32_t(data.size()));
            body += data;
            while (body.size() % 4)
                body.push_back('\0');
        }
        return out + body;
    }

private:
    std::map<std::string, std::string> FTables;
};

} // namespace pw::test
