// Pictures stored without JPEG, as authors bring them, drawn by our renderer
// beside pdftoppm and mutool draw: time and peak memory of each, one core,
// in one run. The files are made here: a shop catalog's cut-outs (Flate,
// ICC-based RGB, a soft mask each, as Chromium prints PNGs with
// transparency), PNG screenshots on A4, a 48-megapixel PNG map on A3
// (Flate with the PNG predictor) and colour scans in JPEG 2000 (OpenJPEG,
// about 1:40). See README.md.
#include "bench/pdfrender/PeerRuns.h"

#include <lcms2.h>
#include <openjpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pw::bench::Hash;
using pw::bench::TNoise;
using pw::bench::TRun;

// Page sizes in points, at 72 to the inch.
constexpr double A4Width = 595.276, A4Height = 841.89;
constexpr double A3Width = 841.89, A3Height = 1190.551;

// The value is clamped and then truncated: 255.7 gives 255, -3 gives 0 and 12.9 gives 12.
uint8_t Byte(double v)
{
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

// Sensor-like noise of a pixel, -0.5 .. 0.5.
double Grain(int x, int y, uint32_t seed)
{
    // The low eight bits of the hash are scaled to 0..1 and then shifted down by a half.
    return double(Hash(uint32_t(y) * 6007u + uint32_t(x) * 31u + seed) & 0xff) / 255.0 - 0.5;
}

std::string Deflate(const uint8_t* data, std::size_t size)
{
    // compressBound is the largest output zlib can produce, so the buffer always suffices.
    // compress2 replaces length with the real size, and the buffer is cut to that. Any failure
    // ends the program with status 1.
    uLongf length = compressBound(uLong(size));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, data, uLong(size), Z_DEFAULT_COMPRESSION) != Z_OK) {
        std::fprintf(stderr, "deflate failed\n");
        std::exit(1);
    }
    out.resize(length);
    return out;
}

// Rows filtered as PNG encoders filter them: each row by the filter whose
// bytes have the least sum of magnitudes (libpng's heuristic), its type byte first.
std::string PNGPredicted(const std::vector<uint8_t>& rgb, int width, int height)
{
    // Each output row is one filter-type byte followed by stride filtered bytes, the layout a PNG
    // predictor of 15 expects.
    const std::size_t stride = std::size_t(width) * 3;
    std::vector<uint8_t> out;
    out.reserve((stride + 1) * std::size_t(height));
    std::vector<uint8_t> zero(stride, 0), trial(stride);
    std::vector<uint8_t> best(stride);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgb.data() + std::size_t(y) * stride;
        // The first row is predicted from a row of zeros, as PNG defines.
        const uint8_t* up = y > 0 ? row - stride : zero.data();
        uint64_t bestSum = UINT64_MAX;
        int bestType = 0;
        // Types 0..4 predict nothing, the left byte, the byte above, their average, and Paeth. The
        // left byte is 3 bytes back, the same channel of the previous pixel.
        for (int type = 0; type < 5; ++type) {
            uint64_t sum = 0;
            for (std::size_t i = 0; i < stride; ++i) {
                const int a = i >= 3 ? row[i - 3] : 0, b = up[i], c = i >= 3 ? up[i - 3] : 0;
                int predicted = 0;
                switch (type) {
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    // The average uses integer division, so a = 5 and b = 8 predict 6.
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    // Paeth takes whichever neighbour is closest to a + b - c, and ties prefer a,
                    // then b. For a 10, b 20, c 15: p is 15, pa is 5, pb is 5 and pc is 0, so c is
                    // chosen.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    break;
                }
                // The difference wraps modulo 256, and the sum reads each byte as signed. A byte
                // of 5 predicted as 6 becomes 255, and counts as 1.
                trial[i] = uint8_t(row[i] - predicted);
                sum += uint64_t(std::abs(int(int8_t(trial[i]))));
            }
            // Strict less-than keeps the lower type when sums tie. The swap keeps the winner
            // without copying and leaves the other buffer free for the next trial.
            if (sum < bestSum) {
                bestSum = sum;
                bestType = type;
                best.swap(trial);
            }
        }
        out.push_back(uint8_t(bestType));
        out.insert(out.end(), best.begin(), best.end());
    }
    // The filtered rows are deflated as one zlib stream, which is what FlateDecode with the
    // predictor parameters reads back.
    return Deflate(out.data(), out.size());
}

// A product photographed in a studio and cut out: the object's colours with
// texture and grain, and its shape as the alpha, soft at the edge.
struct TCutOut {
    // Raw R, G, B bytes, CutOutSize squared pixels, deflated without a predictor.
    std::string Colours; // Flate
    // One 8-bit coverage byte per pixel, deflated, used as the image's soft mask.
    std::string Alpha;   // Flate
};

constexpr int CutOutSize = 2400;

TCutOut MakeCutOut(uint32_t seed)
{
    const int n = CutOutSize;
    // For 2400 pixels a side, that is 17.28 MB of colour and 5.76 MB of alpha per cut-out before
    // compression.
    std::vector<uint8_t> rgb(std::size_t(n) * n * 3), alpha(std::size_t(n) * n);
    const TNoise outline{300, seed}, coarse{220, seed * 5 + 1}, middle{40, seed * 3 + 2}, fine{6, seed * 7 + 3};
    // The hue is an angle from 0 up to about 2π taken from the seed. The three channels read the
    // cosine at fixed offsets from it.
    const double hue = double(Hash(seed) % 360) / 360.0 * 6.283;
    const double baseR = 140 + 90 * std::cos(hue), baseG = 140 + 90 * std::cos(hue + 2.09),
                 baseB = 140 + 90 * std::cos(hue + 4.19);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t at = std::size_t(y) * n + std::size_t(x);
            // A blob whose edge wanders: distance from the centre against a noisy radius.
            const double dx = x - n / 2.0, dy = y - n / 2.0;
            // The radius wanders between 0.36n and 0.48n, which is 864..1152 pixels for n = 2400.
            const double radius = n * (0.36 + 0.12 * outline.At(x, y));
            const double edge = radius - std::sqrt(dx * dx + dy * dy);
            // Alpha ramps over 3 pixels across the edge. An edge of +1.5 gives 1, -1.5 gives 0,
            // and 0 gives 0.5, stored as lround(127.5) = 128.
            const double a = std::clamp(edge / 3.0 + 0.5, 0.0, 1.0);
            alpha[at] = uint8_t(std::lround(a * 255));
            if (a <= 0) {
                // What a PNG decoder leaves in a transparent pixel.
                rgb[3 * at] = rgb[3 * at + 1] = rgb[3 * at + 2] = 0;
                continue;
            }
            // (dx + dy) / n grows towards the last rows and columns, so the object darkens towards
            // that corner.
            const double light = 0.55 + 0.6 * coarse.At(x, y) - 0.25 * (dx + dy) / n;
            const double texture = 40 * (middle.At(x, y) - 0.5) + 30 * (fine.At(x, y) - 0.5);
            const double grain = 14 * Grain(x, y, seed);
            rgb[3 * at] = Byte(baseR * light + texture + grain);
            rgb[3 * at + 1] = Byte(baseG * light + texture + grain);
            rgb[3 * at + 2] = Byte(baseB * light + texture * 0.8 + grain);
        }
    return {Deflate(rgb.data(), rgb.size()), Deflate(alpha.data(), alpha.size())};
}

constexpr int ShotWidth = 2560, ShotHeight = 1600;

// A desktop: a title bar, a side bar, panes of text lines, a photo and a
// chart, the flat colours and sharp edges of an application's window.
std::string MakeScreenshot(uint32_t seed)
{
    const int w = ShotWidth, h = ShotHeight;
    std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
    const TNoise coarse{180, seed}, middle{30, seed * 3 + 1}, fine{4, seed * 5 + 2};
    // The photo's left edge moves with the seed, from column 1500 to column 1699. Columns past the
    // image's width are never reached.
    const int photoX = 1500 + int(Hash(seed) % 200), photoY = 300, photoW = 900, photoH = 600;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rgb.data() + (std::size_t(y) * w + std::size_t(x)) * 3;
            int r = 246, g = 246, b = 248;
            // The tests run in order, and the first match decides the pixel: title bar, side bar,
            // photo, chart, then text. Anything else keeps the light background.
            if (y < 64) {
                // Title bar with a gradient.
                r = 40 + y / 4;
                g = 44 + y / 4;
                b = 60 + y / 3;
            } else if (x < 320) {
                r = 232;
                g = 234;
                b = 238;
                // Side-bar entries.
                if ((y - 64) % 48 < 30 && (y - 64) % 48 > 12 && x > 40 &&
                    x < 120 + int(Hash(uint32_t((y - 64) / 48) ^ seed) % 160))
                    r = g = b = 90;
            } else if (x >= photoX && x < photoX + photoW && y >= photoY && y < photoY + photoH) {
                const double light = coarse.At(x, y), detail = middle.At(x, y);
                const double grain = 12 * (fine.At(x, y) - 0.5) + 6 * Grain(x, y, seed);
                r = int(70 + 120 * light + 40 * detail + grain);
                g = int(90 + 90 * detail + 40 * light + grain);
                b = int(120 + 80 * light + grain);
            } else if (x >= photoX && x < photoX + photoW && y >= 1000 && y < 1500) {
                // A bar chart.
                const int bar = (x - photoX) / 60;
                // Each 60-column slot has a 44-column bar whose top lies up to 449 rows above row
                // 1500.
                const int top = 1500 - int(Hash(uint32_t(bar) * 7u + seed) % 450);
                if ((x - photoX) % 60 < 44 && y >= top) {
                    // The % applies to bar * 9 and bar * 7, so the colour steps with each bar and
                    // wraps around.
                    r = 60 + bar * 9 % 120;
                    g = 120;
                    b = 200 - bar * 7 % 90;
                }
            } else if (x > 380 && x < 1400 && y > 120) {
                // Lines of text: word-like marks of strokes on a line grid.
                const int line = (y - 120) / 36, inLine = (y - 120) % 36;
                const uint32_t lineHash = Hash(uint32_t(line) * 977u ^ seed);
                const int lineEnd = 900 + int(lineHash % 480);
                if (inLine >= 8 && inLine < 26 && x < lineEnd) {
                    const int word = (x - 380) / 90;
                    const int inWord = (x - 380) % 90;
                    const int wordLength = 30 + int(Hash(lineHash + uint32_t(word)) % 55);
                    // One 9-column stroke in five rises above row 14. All marks are drawn from
                    // vertical strokes (x % 9 < 2), two horizontal rows (14 and 25), and scattered
                    // pixels from a hash.
                    const bool ascender = Hash(lineHash * 3u + uint32_t(x / 9)) % 5 == 0;
                    if (inWord < wordLength && (inLine >= 14 || ascender) &&
                        (x % 9 < 2 || inLine == 14 || inLine == 25 || Hash(uint32_t(x) * 131u + uint32_t(y)) % 7 == 0))
                        r = g = b = 30;
                }
            }
            p[0] = Byte(r);
            p[1] = Byte(g);
            p[2] = Byte(b);
        }
    return PNGPredicted(rgb, w, h);
}

constexpr int MapWidth = 8000, MapHeight = 6000;

// A map: land shaded by relief, water, a grid of roads and the marks of
// place names, as a GIS exports it.
std::string MakeMap()
{
    const int w = MapWidth, h = MapHeight;
    std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
    // The seeds are fixed, so every map is the same picture.
    const TNoise land{900, 11}, relief{120, 12}, detail{18, 13};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rgb.data() + (std::size_t(y) * w + std::size_t(x)) * 3;
            const double height = land.At(x, y);
            double r, g, b;
            // Heights below 0.35 are water, a flat colour with no roads or names.
            if (height < 0.35) {
                r = 170;
                g = 205;
                b = 235;
            } else {
                // The difference between relief noise read 3 pixels apart on the diagonal acts as
                // a slope. Scaled by 240, it lightens one side of a hill and darkens the other.
                const double shade = 30 * (relief.At(x + 3, y + 3) - relief.At(x, y)) * 8 + 10 * detail.At(x, y);
                // Heights from 0.35 up to 1 fall into bands 4..11, which shift the colour step by
                // step.
                const int band = int(height * 12); // contour colour bands
                r = 200 + band * 3 + shade;
                g = 225 - band * 4 + shade;
                b = 180 - band * 6 + shade;
                // Roads: a wavy grid, a few pixels wide.
                const int roadX = (x + int(60 * relief.At(y / 4, 7))) % 400,
                          roadY = (y + int(60 * relief.At(x / 4, 9))) % 400;
                if (roadX < 5 || roadY < 5) {
                    r = 250;
                    g = 200;
                    b = 90;
                } else if (roadX == 5 || roadY == 5 || roadX == 6 || roadY == 6) {
                    r = g = b = 120;
                }
                // Place names: small dark marks in some cells.
                const int cellX = x / 400, cellY = y / 400, inX = x % 400, inY = y % 400;
                const uint32_t cell = Hash(uint32_t(cellX) * 131u + uint32_t(cellY));
                if (cell % 3 == 0 && inY > 180 && inY < 200 && inX > 100 && inX < 100 + int(cell % 200) &&
                    (inX % 7 < 2 || inY == 199 || inY == 181))
                    r = g = b = 40;
            }
            p[0] = Byte(r);
            p[1] = Byte(g);
            p[2] = Byte(b);
        }
    return PNGPredicted(rgb, w, h);
}

constexpr int ScanWidth = 2480, ScanHeight = 3508;

// A book page scanned at 300 dpi in colour: paper with its tint, fibres and
// shading towards the spine, lines of print, and an illustration.
std::vector<int32_t> ScanComponents(uint32_t seed)
{
    // The planes are stored one after another, all red, then all green, then all blue, as OpenJPEG
    // keeps its components.
    const int w = ScanWidth, h = ScanHeight;
    const std::size_t plane = std::size_t(w) * h;
    std::vector<int32_t> rgb(plane * 3);
    const TNoise paper{140, seed}, fibre{5, seed * 3 + 1}, picture{160, seed * 5 + 2}, pictureDetail{20, seed * 7 + 3};
    // The illustration is 900 rows tall and starts between rows 1300 and 1699, depending on the
    // seed.
    const int pictureTop = 1300 + int(Hash(seed) % 400), pictureBottom = pictureTop + 900;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t at = std::size_t(y) * w + std::size_t(x);
            // The first 300 columns darken towards the spine: by 50 at x 0, by 25 at x 150, and
            // not at all from x 300.
            const double spine = std::max(0.0, 1.0 - x / 300.0) * 50;
            const double tint = 10 * paper.At(x, y) + 8 * fibre.At(x, y) + 5 * Grain(x, y, seed) - spine;
            double r = 236 + tint, g = 228 + tint, b = 205 + tint;
            if (x >= 300 && x < 2180 && y >= pictureTop && y < pictureBottom) {
                const double light = picture.At(x, y), d = pictureDetail.At(x, y);
                r = 60 + 140 * light + 50 * d + tint;
                g = 50 + 100 * d + 60 * light + tint;
                b = 40 + 60 * light + tint;
            } else if (x >= 300 && x < 2180 && y >= 300 && y < 3200) {
                // Print lines are 62 rows apart from row 300. Words sit in 150-column cells,
                // 50..139 columns long.
                const int line = (y - 300) / 62, inLine = (y - 300) % 62;
                const uint32_t lineHash = Hash(uint32_t(line) * 977u ^ seed);
                const int word = (x - 300) / 150, inWord = (x - 300) % 150;
                const int wordLength = 50 + int(Hash(lineHash + uint32_t(word)) % 90);
                const bool ascender = Hash(lineHash * 3u + uint32_t(x / 14)) % 5 == 0;
                if (inLine >= 14 && inLine < 46 && inWord < wordLength && (inLine >= 24 || ascender) &&
                    (x % 14 < 4 || inLine == 24 || inLine == 25 || inLine >= 43)) {
                    // Ink, a little uneven.
                    const double ink = 40 + 20 * fibre.At(x + 7, y);
                    r = ink;
                    g = ink;
                    b = ink + 5;
                }
            }
            // Byte clamps each value to 0..255, which matches the 8-bit precision the components
            // are declared with.
            rgb[at] = Byte(r);
            rgb[plane + at] = Byte(g);
            rgb[2 * plane + at] = Byte(b);
        }
    return rgb;
}

// OpenJPEG's output in memory; a JP2 file's box lengths are written back into it.
struct TWritten {
    // This buffer grows to cover every position written or skipped to.
    std::string Bytes;
    // The current write position. It can move back, which is how the JP2 box lengths are patched
    // after their contents are written.
    std::size_t Pos = 0;
};

OPJ_SIZE_T WriteBytes(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* out = static_cast<TWritten*>(user);
    // A write overwrites bytes at Pos and only extends the buffer past its end, so rewriting a box
    // length leaves the later bytes in place.
    if (out->Bytes.size() < out->Pos + bytes)
        out->Bytes.resize(out->Pos + bytes);
    std::memcpy(out->Bytes.data() + out->Pos, buffer, bytes);
    out->Pos += bytes;
    return bytes;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T bytes, void* user)
{
    auto* out = static_cast<TWritten*>(user);
    // Skipping moves Pos relative to where it is, and any gap past the end is filled with zero
    // bytes.
    out->Pos = std::size_t(OPJ_OFF_T(out->Pos) + bytes);
    if (out->Bytes.size() < out->Pos)
        out->Bytes.resize(out->Pos);
    return bytes;
}

OPJ_BOOL SeekBytes(OPJ_OFF_T pos, void* user)
{
    auto* out = static_cast<TWritten*>(user);
    // Seeking sets Pos absolutely, and extends the buffer with zeros if Pos lands past the end.
    out->Pos = std::size_t(pos);
    if (out->Bytes.size() < out->Pos)
        out->Bytes.resize(out->Pos);
    return OPJ_TRUE;
}

// A JP2 file of the scan at about 1:40, as archives publish scanned books:
// the irreversible wavelet, the colour transform, six resolution levels.
std::string MakeScan(uint32_t seed)
{
    const std::vector<int32_t> rgb = ScanComponents(seed);
    opj_image_cmptparm_t parms[3];
    // Fields not set below stay zero, so each component is unsigned, full size and not subsampled.
    std::memset(parms, 0, sizeof parms);
    for (auto& c : parms) {
        c.dx = c.dy = 1;
        c.w = ScanWidth;
        c.h = ScanHeight;
        c.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    image->x1 = ScanWidth;
    image->y1 = ScanHeight;
    const std::size_t plane = std::size_t(ScanWidth) * ScanHeight;
    for (int c = 0; c < 3; ++c)
        std::memcpy(image->comps[c].data, rgb.data() + plane * std::size_t(c), plane * sizeof(int32_t));
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // With cp_disto_alloc, the rate is a compression ratio, so the single layer aims at about
    // 1:40.
    parameters.tcp_rates[0] = 40;
    parameters.cp_disto_alloc = 1;
    parameters.irreversible = 1;
    parameters.tcp_mct = 1;
    parameters.numresolution = 6;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    TWritten out;
    // OPJ_FALSE makes this an output stream, fed through the three callbacks and the TWritten
    // object below.
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, WriteBytes);
    opj_stream_set_skip_function(stream, SkipBytes);
    opj_stream_set_seek_function(stream, SeekBytes);
    // The stages stop at the first failure. The stream, codec and image are freed before the exit
    // on failure, as well as on success.
    const bool ok = opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok) {
        std::fprintf(stderr, "JPEG 2000 encoding failed\n");
        std::exit(1);
    }
    return out.Bytes;
}

std::string SRGBProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size. The second fills a buffer of exactly
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Objects written straight to the file as they are made, numbered in turn.
class TPDFFile {
public:
    // Numbers 1 and 2 are reserved up front, so the first Reserve returns 3 and the catalog and
    // page tree can refer to each other by fixed numbers.
    explicit TPDFFile(const fs::path& path) : FOut(path, std::ios::binary)
    {
        Write("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
        FOffsets.resize(2); // 1 the catalog, 2 the page tree: written last
    }
    // Reserve takes the next number without writing anything. Its xref offset stays 0 until Object
    // writes it.
    int Reserve()
    {
        FOffsets.push_back(0);
        return int(FOffsets.size());
    }
    void Object(int number, const std::string& body)
    {
        // The offset is taken before the header is written, so the xref entry points at the "N 0
        // obj" line.
        FOffsets[std::size_t(number - 1)] = FPos;
        Write(std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
    }
    int Object(const std::string& body)
    {
        const int number = Reserve();
        Object(number, body);
        return number;
    }
    // A stream object is written whole at once, and its /Length is the exact data size. Callers
    // pass the dictionary without << >>.
    int Stream(const std::string& dictionary, const std::string& data)
    {
        const int number = Reserve();
        FOffsets[std::size_t(number - 1)] = FPos;
        Write(std::to_string(number) + " 0 obj\n<< " + dictionary + " /Length " + std::to_string(data.size()) +
              " >>\nstream\n");
        Write(data);
        Write("\nendstream\nendobj\n");
        return number;
    }
    // A page of the given size in points drawing the named images.
    void Page(double width, double height, const std::string& content, const std::string& xobjects)
    {
        // The content stream is written before the page object, so each page's number is its
        // contents' number plus one.
        const int contents = Stream("", content);
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %.3f %.3f]", width, height);
        FPages.push_back(Object("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Contents " +
                                std::to_string(contents) + " 0 R /Resources << /XObject << " + xobjects + " >> >> >>"));
    }
    // Must be called once, after the last page. The page tree and catalog are written here, last,
    // into their reserved slots. The xref lists offsets by object number, not in the order objects
    // were written.
    void Finish()
    {
        std::string kids;
        for (int page : FPages)
            kids += std::to_string(page) + " 0 R ";
        Object(2, "<< /Type /Pages /Count " + std::to_string(FPages.size()) + " /Kids [ " + kids + "] >>");
        Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        const std::size_t xref = FPos;
        std::string table = "xref\n0 " + std::to_string(FOffsets.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t offset : FOffsets) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            table += line;
        }
        table += "trailer\n<< /Size " + std::to_string(FOffsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
        Write(table);
    }

private:
    // FPos counts every byte handed to the stream since construction, and object offsets are read
    // from it.
    void Write(const std::string& bytes)
    {
        FOut.write(bytes.data(), std::streamsize(bytes.size()));
        FPos += bytes.size();
    }
    std::ofstream FOut;
    std::size_t FPos = 0;
    std::vector<std::size_t> FOffsets;
    std::vector<int> FPages;
};

// The made pictures, at most threads at a time; results in order.
template <typename T> std::vector<T> MakeAll(int count, int threads, const std::function<T(int)>& make)
{
    // T must be default-constructible, since each slot is filled later by assignment.
    std::vector<T> made(static_cast<std::size_t>(count));
    // Work runs in batches of threads, and each batch is waited for before the next starts. For
    // example, 12 cut-outs with 3 threads make 4 batches. get passes on any exception a maker
    // threw.
    for (int first = 0; first < count; first += threads) {
        std::vector<std::future<T>> running;
        for (int i = first; i < std::min(count, first + threads); ++i)
            running.push_back(std::async(std::launch::async, make, i));
        for (std::size_t i = 0; i < running.size(); ++i)
            made[std::size_t(first) + i] = running[i].get();
    }
    return made;
}

// The image's unit square is scaled to width x height with its lower-left corner at (x, y). name
// is given without the slash.
std::string Placed(double x, double y, double width, double height, const std::string& name)
{
    char line[160];
    std::snprintf(line, sizeof line, "q %.3f 0 0 %.3f %.3f %.3f cm /%s Do Q\n", width, height, x, y, name.c_str());
    return line;
}

// Fitted into the page with a margin and centred.
std::string Fitted(double pageWidth, double pageHeight, int width, int height, const std::string& name)
{
    const double margin = 18;
    // For the map, the margin leaves 1154.551 x 805.89 points, and the scale is min(0.1443,
    // 0.1343) = 0.1343. The image is then 1074.5 x 805.9, placed at x 58.0 and y 18.
    const double scale = std::min((pageWidth - 2 * margin) / width, (pageHeight - 2 * margin) / height);
    return Placed((pageWidth - width * scale) / 2, (pageHeight - height * scale) / 2, width * scale, height * scale,
                  name);
}

void MakeCatalog(const fs::path& file, int threads)
{
    TPDFFile pdf(file);
    // One ICC profile object is shared by every cut-out on every page.
    const std::string profile = SRGBProfile();
    const int icc = pdf.Stream("/N 3 /Filter /FlateDecode",
                               Deflate(reinterpret_cast<const uint8_t*>(profile.data()), profile.size()));
    // Twelve cut-outs, four for each of the three pages, seeds 1000..1011. All are held compressed
    // in memory before the first page is written.
    const std::vector<TCutOut> cutOuts =
        MakeAll<TCutOut>(12, threads, [](int i) { return MakeCutOut(uint32_t(1000 + i)); });
    for (int page = 0; page < 3; ++page) {
        // Each page first paints its light background over the whole A4 page.
        std::string content = "0.97 0.97 0.96 rg 0 0 595.276 841.89 re f\n", xobjects;
        for (int k = 0; k < 4; ++k) {
            const TCutOut& cut = cutOuts[std::size_t(page * 4 + k)];
            const std::string size = " /Width " + std::to_string(CutOutSize) + " /Height " + std::to_string(CutOutSize);
            // The mask is written first, so its object number is known when the colour image
            // refers to it through /SMask.
            const int mask = pdf.Stream("/Type /XObject /Subtype /Image" + size +
                                            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                        cut.Alpha);
            const int image =
                pdf.Stream("/Type /XObject /Subtype /Image" + size + " /ColorSpace [/ICCBased " + std::to_string(icc) +
                               " 0 R] /BitsPerComponent 8 /SMask " + std::to_string(mask) + " 0 R /Filter /FlateDecode",
                           cut.Colours);
            const std::string name = "Im" + std::to_string(k);
            xobjects += "/" + name + " " + std::to_string(image) + " 0 R ";
            // Two by two, 250 points square, with room for a caption's line below.
            content += Placed(40 + (k % 2) * 280, 450 - (k / 2) * 330, 250, 250, name);
            content += "0.2 g " + std::to_string(40 + (k % 2) * 280) + " " + std::to_string(430 - (k / 2) * 330) +
                       " 180 8 re f\n";
        }
        pdf.Page(A4Width, A4Height, content, xobjects);
    }
    pdf.Finish();
}

void MakeScreenshots(const fs::path& file, int threads)
{
    TPDFFile pdf(file);
    const std::vector<std::string> shots =
        MakeAll<std::string>(4, threads, [](int i) { return MakeScreenshot(uint32_t(200 + i)); });
    for (const std::string& shot : shots) {
        // Predictor 15 tells the reader that every row starts with its own PNG filter type, which
        // is the layout PNGPredicted writes. /Columns is the width in pixels.
        const int image = pdf.Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(ShotWidth) +
                                         " /Height " + std::to_string(ShotHeight) +
                                         " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                                         "/DecodeParms << /Predictor 15 /Colors 3 /Columns " +
                                         std::to_string(ShotWidth) + " >>",
                                     shot);
        pdf.Page(A4Width, A4Height, Fitted(A4Width, A4Height, ShotWidth, ShotHeight, "Im0"),
                 "/Im0 " + std::to_string(image) + " 0 R");
    }
    pdf.Finish();
}

void MakeMapFile(const fs::path& file)
{
    TPDFFile pdf(file);
    // The 8000 x 6000 map is 144,000,000 bytes of RGB inside MakeMap. Only the compressed result
    // reaches the file.
    const int image = pdf.Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(MapWidth) + " /Height " +
                                     std::to_string(MapHeight) +
                                     " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                                     "/DecodeParms << /Predictor 15 /Colors 3 /Columns " +
                                     std::to_string(MapWidth) + " >>",
                                 MakeMap());
    // A3 turned to landscape, as the map is.
    pdf.Page(A3Height, A3Width, Fitted(A3Height, A3Width, MapWidth, MapHeight, "Im0"),
             "/Im0 " + std::to_string(image) + " 0 R");
    pdf.Finish();
}

void MakeScans(const fs::path& file, int threads)
{
    TPDFFile pdf(file);
    const std::vector<std::string> scans =
        MakeAll<std::string>(4, threads, [](int i) { return MakeScan(uint32_t(300 + i)); });
    for (const std::string& scan : scans) {
        const int image = pdf.Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(ScanWidth) +
                                         " /Height " + std::to_string(ScanHeight) +
                                         " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode",
                                     scan);
        // The scan fills its A4 page, 300 dpi.
        pdf.Page(A4Width, A4Height, Placed(0, 0, A4Width, A4Height, "Im0"), "/Im0 " + std::to_string(image) + " 0 R");
    }
    pdf.Finish();
}

void Usage()
{
    std::fprintf(stderr, "usage: bench_pdf_picture_pages [--repeat N] [--core N] [--threads N] [--keep FOLDER] "
                         "[--only catalog|screenshots|map|scans-jpx]\n");
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 3, core = 7, threads = 3;
    std::string keep, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--core")
            core = std::max(0, std::atoi(argv[i + 1]));
        else if (option == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--keep")
            keep = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
        else {
            Usage();
            return 2;
        }
    }
    if (argc % 2 == 0) {
        Usage();
        return 2;
    }
    if (core >= int(sysconf(_SC_NPROCESSORS_ONLN)))
        core = 0;

    std::error_code error;
    const fs::path folder =
        keep.empty() ? fs::temp_directory_path() / ("pw-picture-pages-" + std::to_string(getpid())) : fs::path(keep);
    fs::create_directories(folder, error);
    const fs::path ours = fs::read_symlink("/proc/self/exe", error).parent_path() / "bench_pdf_render_pages";

    // Pages is used only in the printed table.
    struct TKind {
        std::string Name;
        int Pages;
        std::function<void(const fs::path&)> Make;
    };
    const std::vector<TKind> kinds = {
        {"catalog", 3, [&](const fs::path& file) { MakeCatalog(file, threads); }},
        {"screenshots", 4, [&](const fs::path& file) { MakeScreenshots(file, threads); }},
        {"map", 1, [](const fs::path& file) { MakeMapFile(file); }},
        {"scans-jpx", 4, [&](const fs::path& file) { MakeScans(file, threads); }},
    };
    for (const TKind& kind : kinds) {
        const fs::path file = folder / (kind.Name + ".pdf");
        // A file that already exists is used as it is, so a rerun with the same --keep folder
        // skips making it.
        if ((!only.empty() && only != kind.Name) || fs::exists(file))
            continue;
        std::printf("making %s\n", file.c_str());
        std::fflush(stdout);
        // Each file is made under a .part name and renamed only when complete, so an interrupted
        // run leaves no .pdf that a later run would take as finished.
        const fs::path part = folder / (kind.Name + ".part");
        kind.Make(part);
        fs::rename(part, file, error);
    }

    std::printf("cores: %ld (each tool runs on core %d only), 96 dpi, best of %d runs taken in turn, process start "
                "included\n",
                sysconf(_SC_NPROCESSORS_ONLN), core, repeat);
    std::printf("ours writes JPEG (quality 75), pdftoppm -jpeg, mutool draw PNG (mutool 1.21 writes no JPEG)\n");
    std::printf("%-11s %5s %7s | %9s %9s %9s | %8s %8s | %8s %8s %8s\n", "file", "pages", "MB", "ours ms", "ppm ms",
                "mutool ms", "/ppm", "/mutool", "ours MiB", "ppm MiB", "mut MiB");
    for (const TKind& kind : kinds) {
        if (!only.empty() && only != kind.Name)
            continue;
        const std::string pdf = (folder / (kind.Name + ".pdf")).string();
        const std::string out = (folder / kind.Name).string();
        // These are the commands of the photo-album benchmark, except that mutool writes PNG here.
        // The results come back in the same order.
        const std::vector<TRun> runs =
            pw::bench::Best({{ours.string(), pdf, "--first", "1", "--last", "1000", "--dpi", "96"},
                             {"pdftoppm", "-jpeg", "-r", "96", pdf, out + "-ppm"},
                             {"mutool", "draw", "-r", "96", "-o", out + "-mutool-%d.png", pdf}},
                            core, repeat);
        const TRun &our = runs[0], &ppm = runs[1], &mutool = runs[2];
        const auto ratio = [](const TRun& a, const TRun& b) {
            return a.Milliseconds > 0 && b.Milliseconds > 0 ? a.Milliseconds / b.Milliseconds : 0.0;
        };
        // The MB column is the size of the made file, which shows how large each kind of picture
        // is when stored.
        std::printf("%-11s %5d %7.1f | %9.1f %9.1f %9.1f | %8.2f %8.2f | %8.1f %8.1f %8.1f\n", kind.Name.c_str(),
                    kind.Pages, double(fs::file_size(pdf, error)) / 1e6, our.Milliseconds, ppm.Milliseconds,
                    mutool.Milliseconds, ratio(our, ppm), ratio(our, mutool), our.PeakKiB / 1024.0,
                    ppm.PeakKiB / 1024.0, mutool.PeakKiB / 1024.0);
        std::fflush(stdout);
    }
    // The made files are removed unless --keep was given. With --keep they stay for the next run
    // to reuse.
    if (keep.empty())
        fs::remove_all(folder, error);
    return 0;
}
