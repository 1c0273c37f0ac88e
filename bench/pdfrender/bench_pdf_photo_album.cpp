// Photo albums as a camera owner makes them, drawn by our renderer beside
// pdftoppm and mutool draw: time and peak memory of each, one core, in one
// run. The albums are made here: camera-size photo-like JPEGs (6000 x 4000,
// quality 90, RGB from our own page encoder and CMYK through the same
// libjpeg) on A4 pages fitted as img2pdf fits them, and at their own size.
// See README.md.
#include "pdf/document/PDFContext.h"
#include "pdf/render/LeafPDFJPEG.h"

#include "bench/pdfrender/PeerRuns.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <jpeglib.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pw::bench::Best;
using pw::bench::Hash;
using pw::bench::TNoise;
using pw::bench::TRun;

constexpr int PhotoWidth = 6000, PhotoHeight = 4000;

// A landscape of sorts: a sky over ground, soft shapes, texture at a few
// scales and a little sensor noise, so that the JPEG is of a photo's size.
void PhotoRow(int y, uint32_t seed, std::vector<uint8_t>& rgb)
{
    // There are four layers of value noise, with cells of 400, 60, 9 and 3 pixels. Each layer
    // derives its own seed from the photo's seed, so the layers differ from one another.
    const TNoise coarse{400, seed}, middle{60, seed * 3 + 1}, fine{9, seed * 7 + 2}, finer{3, seed * 11 + 5};
    // seed % 5 places the horizon between 45% and 55% of the height. For seed 1: 0.45 + 0.1 * 0.25
    // = 0.475, which is 1900 rows.
    const double horizon = PhotoHeight * (0.45 + 0.1 * ((seed % 5) / 4.0));
    for (int x = 0; x < PhotoWidth; ++x) {
        const double shape = coarse.At(x, y), detail = middle.At(x, y);
        const double texture = fine.At(x, y) - 0.5, grain = finer.At(x, y) - 0.5;
        double r, g, b;
        // shape - 0.5 lies in -0.5..0.5, so the sky's lower edge wanders up to 150 rows above or
        // below the horizon.
        if (y < horizon + (shape - 0.5) * 300) {
            // t is 0 at the top and about 1 at the horizon. Red and green rise towards the horizon
            // while blue falls.
            const double t = y / horizon;
            r = 90 + 80 * t + 40 * shape;
            g = 140 + 60 * t + 30 * shape;
            b = 220 - 30 * t + 20 * detail;
            // Clouds.
            const double cloud = std::max(0.0, detail * shape - 0.3) * 250;
            r += cloud;
            g += cloud;
            b += cloud * 0.8;
        } else {
            r = 60 + 90 * shape + 50 * detail + 60 * texture;
            g = 80 + 70 * detail + 40 * shape + 60 * texture;
            b = 40 + 40 * shape + 40 * texture;
        }
        // Per-pixel hash noise spans -3..3. Together with the grain of -12..12, the same amount is
        // added to all three channels, so it changes lightness rather than hue.
        const double noise = (double(Hash(uint32_t(y) * 6007u + uint32_t(x) + seed) & 0xff) / 255.0 - 0.5) * 6;
        const double add = 24 * grain + noise;
        rgb[std::size_t(3 * x)] = uint8_t(std::clamp(r + add, 0.0, 255.0));
        rgb[std::size_t(3 * x + 1)] = uint8_t(std::clamp(g + add, 0.0, 255.0));
        rgb[std::size_t(3 * x + 2)] = uint8_t(std::clamp(b + add, 0.0, 255.0));
    }
}

// RGB through our own page encoder.
std::string RGBPhoto(uint32_t seed)
{
    // A single row buffer is refilled for each line and copied into the image's QRgb pixels, so
    // the RGB bytes are never held for the whole photo.
    QImage photo(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    std::vector<uint8_t> rgb(std::size_t(PhotoWidth) * 3);
    for (int y = 0; y < PhotoHeight; ++y) {
        PhotoRow(y, seed, rgb);
        auto* out = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < PhotoWidth; ++x)
            out[x] = qRgb(rgb[std::size_t(3 * x)], rgb[std::size_t(3 * x + 1)], rgb[std::size_t(3 * x + 2)]);
    }
    pw::pdf::TPDFContext context;
    // Quality 90 is passed explicitly instead of the page default, so these photos match the CMYK
    // ones made through libjpeg.
    return pw::pdf::EncodePageJPEG(context, photo, 90);
}

// CMYK as print-ready files carry it: four components, an Adobe marker
// without a transform, samples as ink amounts.
std::string CMYKPhoto(uint32_t seed)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // libjpeg's standard error manager ends the process on a fatal error, so the calls below have
    // no failure paths.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest lets libjpeg allocate and grow the buffer itself. out and size are valid only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = PhotoWidth;
    info.image_height = PhotoHeight;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // jpeg_set_defaults chooses its settings from in_color_space, so it must come after
    // in_color_space is set. The quality is set after it, because set_defaults resets the tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> rgb(std::size_t(PhotoWidth) * 3), cmyk(std::size_t(PhotoWidth) * 4);
    for (int y = 0; y < PhotoHeight; ++y) {
        PhotoRow(y, seed, rgb);
        for (int x = 0; x < PhotoWidth; ++x) {
            const int c = 255 - rgb[std::size_t(3 * x)], m = 255 - rgb[std::size_t(3 * x + 1)],
                      yellow = 255 - rgb[std::size_t(3 * x + 2)];
            // Three quarters of the ink common to all three colours moves into black. For example,
            // RGB (55, 105, 205) gives c 200, m 150, y 50. Then k = 50 * 3 / 4 = 37, and the
            // stored samples are 163, 113, 13, 37.
            const int k = std::min({c, m, yellow}) * 3 / 4;
            cmyk[std::size_t(4 * x)] = uint8_t(c - k);
            cmyk[std::size_t(4 * x + 1)] = uint8_t(m - k);
            cmyk[std::size_t(4 * x + 2)] = uint8_t(yellow - k);
            cmyk[std::size_t(4 * x + 3)] = uint8_t(k);
        }
        // Rows are written one per call from the reused CMYK buffer, so the full CMYK picture is
        // never in memory.
        JSAMPROW row = cmyk.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied before the buffer libjpeg allocated is freed with free.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

// One photo a page, fitted into the page and centred (img2pdf's default
// fit for a page size), or filling a page of its own size.
void WriteAlbum(const fs::path& file, const std::vector<const std::string*>& photos, bool cmyk, double pageWidth,
                double pageHeight)
{
    // The second line carries bytes above 127, which marks the file as binary data for programs
    // that read PDF.
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    // begin records where an object starts, indexed by number - 1, and grows the table as needed.
    // Every number up to the largest must be begun, or its xref entry stays 0.
    const auto begin = [&](int number) {
        offsets.resize(std::max<std::size_t>(offsets.size(), std::size_t(number)));
        offsets[std::size_t(number - 1)] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n";
    };
    // Object 1 is the catalog and object 2 the page tree. Page i then uses object 3 + 3i for the
    // page, 4 + 3i for its contents and 5 + 3i for its image, so two pages occupy objects 1..8.
    const int pages = int(photos.size());
    begin(1);
    pdf += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    pdf += "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [";
    for (int i = 0; i < pages; ++i)
        pdf += " " + std::to_string(3 + 3 * i) + " 0 R";
    pdf += " ] >>\nendobj\n";
    // The smaller ratio fits the whole photo and keeps its shape. On A4: 595.276 / 6000 = 0.0992
    // and 841.89 / 4000 = 0.2105. The scale is therefore 0.0992, the photo is 595.28 x 396.85, and
    // the y offset is (841.89 - 396.85) / 2 = 222.52.
    const double scale = std::min(pageWidth / PhotoWidth, pageHeight / PhotoHeight);
    const double width = PhotoWidth * scale, height = PhotoHeight * scale;
    // Every photo has the same size, so one content string serves all the pages.
    char content[256];
    std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f %.4f %.4f cm /Im0 Do Q\n", width, height,
                  (pageWidth - width) / 2, (pageHeight - height) / 2);
    for (int i = 0; i < pages; ++i) {
        const int page = 3 + 3 * i;
        begin(page);
        char box[128];
        std::snprintf(box, sizeof box, "[0 0 %.4f %.4f]", pageWidth, pageHeight);
        pdf += "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + " /Contents " + std::to_string(page + 1) +
               " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>\nendobj\n";
        begin(page + 1);
        // /Length is the content's byte count. The content already ends in a newline, so endstream
        // follows directly.
        pdf += "<< /Length " + std::to_string(std::strlen(content)) + " >>\nstream\n" + content + "endstream\nendobj\n";
        begin(page + 2);
        const std::string& jpeg = *photos[std::size_t(i)];
        pdf += "<< /Type /XObject /Subtype /Image /Width " + std::to_string(PhotoWidth) + " /Height " +
               std::to_string(PhotoHeight) + " /ColorSpace " + (cmyk ? "/DeviceCMYK" : "/DeviceRGB") +
               " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) + " >>\nstream\n";
        // The JPEG bytes go in unchanged, and the reader decodes them through DCTDecode.
        pdf += jpeg;
        pdf += "\nendstream\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the head of the free list. Each entry is exactly 20 bytes: ten digits, a space,
    // five digits, a space, n, a space and a newline.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(file, std::ios::binary).write(pdf.data(), std::streamsize(pdf.size()));
}

void Usage()
{
    std::fprintf(stderr, "usage: bench_pdf_photo_album [--repeat N] [--core N] [--photos N] [--keep FOLDER]\n");
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 3, core = 7, photos = 6;
    std::string keep;
    // Options come in pairs, so i steps by two. An unknown option prints the usage and ends the
    // program with status 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--core")
            core = std::max(0, std::atoi(argv[i + 1]));
        else if (option == "--photos")
            photos = std::max(2, std::atoi(argv[i + 1]));
        else if (option == "--keep")
            keep = argv[i + 1];
        else {
            Usage();
            return 2;
        }
    }
    // argc is odd when every option has its value. An even count means the last option has no
    // value.
    if (argc % 2 == 0) {
        Usage();
        return 2;
    }
    // A core number beyond the online processors falls back to core 0, so the affinity set in each
    // child names a real core.
    if (core >= int(sysconf(_SC_NPROCESSORS_ONLN)))
        core = 0;

    std::error_code error;
    // Without --keep, the files go in a temporary folder named after this process's id, so two
    // runs at once do not share one.
    const fs::path folder =
        keep.empty() ? fs::temp_directory_path() / ("pw-photo-album-" + std::to_string(getpid())) : fs::path(keep);
    fs::create_directories(folder, error);
    // Our renderer is expected in the same folder as this program, found through the link to its
    // own executable.
    const fs::path ours = fs::read_symlink("/proc/self/exe", error).parent_path() / "bench_pdf_render_pages";

    struct TAlbum {
        std::string Name;
        bool CMYK;
        int Photos;
        bool FullSize;
    };
    // The CMYK and full-size albums use only the first two photos of their kind. That is why
    // --photos is at least 2 and why two CMYK photos are made.
    const std::vector<TAlbum> albums = {
        {"album-rgb", false, photos, false}, {"album-cmyk", true, 2, false}, {"album-full", false, 2, true}};
    std::vector<std::string> rgb, cmyk;
    std::printf("making %d RGB and 2 CMYK photos of %d x %d in %s\n", photos, PhotoWidth, PhotoHeight, folder.c_str());
    std::fflush(stdout);
    // RGB photos use seeds 1..photos and the CMYK photos use 101 and 102, so no CMYK picture
    // repeats an RGB one.
    for (int i = 0; i < photos; ++i)
        rgb.push_back(RGBPhoto(uint32_t(i + 1)));
    for (int i = 0; i < 2; ++i)
        cmyk.push_back(CMYKPhoto(uint32_t(i + 101)));
    std::printf("photo sizes: RGB %.1f MB, CMYK %.1f MB\n", rgb[0].size() / 1e6, cmyk[0].size() / 1e6);
    for (const TAlbum& album : albums) {
        std::vector<const std::string*> pages;
        for (int i = 0; i < album.Photos; ++i)
            pages.push_back(album.CMYK ? &cmyk[std::size_t(i)] : &rgb[std::size_t(i)]);
        // A4, or the photo at 96 dpi on a page of its own size.
        WriteAlbum(folder / (album.Name + ".pdf"), pages, album.CMYK, album.FullSize ? PhotoWidth * 0.75 : 595.276,
                   album.FullSize ? PhotoHeight * 0.75 : 841.89);
    }
    // The photo bytes are released before the timed runs, since they are already in the album
    // files.
    rgb.clear();
    rgb.shrink_to_fit();
    cmyk.clear();
    cmyk.shrink_to_fit();

    std::printf("cores: %ld (each tool runs on core %d only), 96 dpi, best of %d runs taken in turn, process start "
                "included\n",
                sysconf(_SC_NPROCESSORS_ONLN), core, repeat);
    std::printf("ours writes JPEG (quality 75), pdftoppm -jpeg, mutool draw PNM (mutool 1.21 writes no JPEG)\n");
    std::printf("%-11s %5s | %9s %9s %9s | %8s %8s | %8s %8s %8s\n", "file", "pages", "ours ms", "ppm ms", "mutool ms",
                "/ppm", "/mutool", "ours MiB", "ppm MiB", "mut MiB");
    for (const TAlbum& album : albums) {
        const std::string pdf = (folder / (album.Name + ".pdf")).string();
        const std::string out = (folder / album.Name).string();
        // Best runs the three commands in turn, so the results come back in the same order: ours,
        // pdftoppm, mutool.
        const std::vector<TRun> runs = Best({{ours.string(), pdf, "--first", "1", "--last", "1000", "--dpi", "96"},
                                             {"pdftoppm", "-jpeg", "-r", "96", pdf, out + "-ppm"},
                                             {"mutool", "draw", "-r", "96", "-o", out + "-mutool-%d.pnm", pdf}},
                                            core, repeat);
        const TRun &our = runs[0], &ppm = runs[1], &mutool = runs[2];
        // The ratio is 0 when either run failed, because a failed run keeps Milliseconds at -1.
        // Otherwise 1200 ms against 800 ms gives 1.50.
        const auto ratio = [](const TRun& a, const TRun& b) {
            return a.Milliseconds > 0 && b.Milliseconds > 0 ? a.Milliseconds / b.Milliseconds : 0.0;
        };
        // Peak memory comes from the kernel in KiB and is printed in MiB. A failed run shows -1.0
        // ms and 0.0 MiB.
        std::printf("%-11s %5d | %9.1f %9.1f %9.1f | %8.2f %8.2f | %8.1f %8.1f %8.1f\n", album.Name.c_str(),
                    album.Photos, our.Milliseconds, ppm.Milliseconds, mutool.Milliseconds, ratio(our, ppm),
                    ratio(our, mutool), our.PeakKiB / 1024.0, ppm.PeakKiB / 1024.0, mutool.PeakKiB / 1024.0);
        std::fflush(stdout);
    }
    // The folder and everything the tools wrote into it are removed only when --keep was not
    // given.
    if (keep.empty())
        fs::remove_all(folder, error);
    return 0;
}
