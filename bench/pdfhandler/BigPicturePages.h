#pragma once

// A PDF of pages that each hold four 2400 x 2400 RGB Flate pictures with
// Flate soft masks, about 32 MB of stream data a page, as print-ready
// artwork. Written straight to its file and deflated row by row, so that
// the writing process stays small: a benchmark that measures a child's peak
// memory forks after it.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace pw::bench {

// The cross-reference table and trailer of a file whose object n starts at
// offsets[n] (0: no such object) and whose table starts at xref; object 1 is the catalog.
inline std::string PdfFileTail(const std::vector<std::size_t>& offsets, std::size_t xref)
{
    std::string tail = "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 %c \n", offsets[i], offsets[i] ? 'n' : 'f');
        tail += entry;
    }
    return tail + "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// A small generator of its own, so that the file is the same from run to run.
struct TBigPictureNoise {
    uint32_t State;
    uint32_t Next()
    {
        State = State * 1664525u + 1013904223u;
        return State >> 8;
    }
};

constexpr int BigPictureSide = 2400;
constexpr int BigPicturesPerPage = 4;

// Writes the pictures; false when the file cannot be written.
inline bool WriteBigPicturePDF(const std::string& path, int pages)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    std::vector<std::size_t> offsets;
    std::size_t written = 0;
    const auto put = [&](const char* data, std::size_t size) {
        out.write(data, std::streamsize(size));
        written += size;
    };
    const auto text = [&](const std::string& bytes) { put(bytes.data(), bytes.size()); };
    const auto begin = [&](int number) {
        if (offsets.size() <= std::size_t(number))
            offsets.resize(std::size_t(number) + 1, 0);
        offsets[std::size_t(number)] = written;
        text(std::to_string(number) + " 0 obj\n");
    };
    // A Flate picture of channels samples a pixel, its /Length an indirect
    // object written after it, since the deflated size is known only then.
    const auto picture = [&](int number, const std::string& head, int channels, uint32_t seed) {
        begin(number);
        text("<< " + head + " /Filter /FlateDecode /Length " + std::to_string(number + 1) + " 0 R >>\nstream\n");
        z_stream zip{};
        deflateInit(&zip, 1);
        std::vector<unsigned char> row(std::size_t(BigPictureSide) * std::size_t(channels));
        std::vector<unsigned char> packed(1 << 18);
        std::size_t length = 0;
        TBigPictureNoise noise{seed};
        for (int y = 0; y <= BigPictureSide; ++y) {
            const bool last = y == BigPictureSide;
            if (!last)
                for (int x = 0; x < BigPictureSide; ++x)
                    for (int c = 0; c < channels; ++c) {
                        // Smooth light with a little grain, which deflates to about 40 %;
                        // a mask's grain lies in bands, so that it deflates to about 20 %.
                        const uint32_t grain = channels == 1 && (y / 300) % 2 ? 0 : noise.Next() % 2;
                        row[std::size_t(x * channels + c)] =
                            (unsigned char)(((x + y) / 19 + c * 80 + seed % 97 + grain) & 0xFF);
                    }
            zip.next_in = row.data();
            zip.avail_in = last ? 0 : uInt(row.size());
            do {
                zip.next_out = packed.data();
                zip.avail_out = uInt(packed.size());
                deflate(&zip, last ? Z_FINISH : Z_NO_FLUSH);
                const std::size_t got = packed.size() - zip.avail_out;
                put(reinterpret_cast<const char*>(packed.data()), got);
                length += got;
            } while (zip.avail_out == 0);
        }
        deflateEnd(&zip);
        text("\nendstream\nendobj\n");
        begin(number + 1);
        text(std::to_string(length) + "\nendobj\n");
    };

    text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    std::string kids;
    for (int page = 0; page < pages; ++page) {
        // Page, content, then per picture: image, its length, mask, its length.
        const int base = 10 + page * (2 + 4 * BigPicturesPerPage);
        std::string names;
        std::string content;
        for (int i = 0; i < BigPicturesPerPage; ++i) {
            const int image = base + 2 + 4 * i;
            names += "/Im" + std::to_string(i) + " " + std::to_string(image) + " 0 R ";
            content += "q 280 0 0 280 " + std::to_string(10 + 290 * (i % 2)) + " " +
                       std::to_string(10 + 290 * (i / 2)) + " cm /Im" + std::to_string(i) + " Do Q\n";
        }
        begin(base);
        text("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 590 590] /Resources << /XObject << " + names +
             ">> >> /Contents " + std::to_string(base + 1) + " 0 R >>\nendobj\n");
        begin(base + 1);
        text("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
        for (int i = 0; i < BigPicturesPerPage; ++i) {
            const int image = base + 2 + 4 * i;
            const uint32_t seed = uint32_t(page * 131 + i * 17 + 1);
            const std::string side = std::to_string(BigPictureSide);
            picture(image,
                    "/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " + std::to_string(image + 2) + " 0 R",
                    3, seed);
            picture(image + 2,
                    "/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
                        " /ColorSpace /DeviceGray /BitsPerComponent 8",
                    1, seed * 7 + 3);
        }
        kids += std::to_string(base) + " 0 R ";
    }
    begin(1);
    text("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin(2);
    text("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>\nendobj\n");
    text(PdfFileTail(offsets, written));
    out.close();
    return bool(out);
}

} // namespace pw::bench
