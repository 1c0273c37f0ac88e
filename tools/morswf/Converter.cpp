#include "Converter.h"

#include "SwfWriter.h"
#include "pdf/leaf/LeafPDF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace pw::morswf {

namespace {

// The largest stage side written, in twips; a damaged page box can claim anything.
constexpr int32_t MaxStageTwips = int32_t(1) << 30;
// Edges of a shape record hold at most 17 signed bits.
constexpr int32_t MaxEdgeTwips = 65535;
constexpr uint16_t BitmapId = 1;
constexpr uint16_t ShapeId = 2;
// A clipped bitmap fill, smoothed from version 8 on.
constexpr uint8_t ClippedBitmapFill = 0x41;
// PlaceObject2 flag: the tag names a character.
constexpr uint8_t PlaceHasCharacter = 0x02;

[[noreturn]] void BadArguments(const std::string& message)
{
    throw TConvertError(ExitBadArguments, message);
}

int ParseInteger(std::string_view text, const char* option, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        BadArguments(std::string("option ") + option + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high));
    return value;
}

// A file that is removed when it goes out of scope, unless it was kept.
class TScratchFile {
public:
    // A new empty file made from the pattern, whose last six characters are XXXXXX.
    // shared: readable as a file made with the user's file mode mask, not only by the user.
    explicit TScratchFile(std::string pattern, bool shared = false)
    {
        const int handle = ::mkstemp(pattern.data());
        if (handle >= 0) {
            if (shared) {
                const mode_t mask = ::umask(0);
                ::umask(mask);
                ::fchmod(handle, 0666 & ~mask);
            }
            ::close(handle);
            FPath = std::move(pattern);
        }
    }
    ~TScratchFile()
    {
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    bool Made() const { return !FPath.empty(); }
    const std::string& Path() const { return FPath; }
    void Keep() { FPath.clear(); }

private:
    std::string FPath;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutEdge(swf::TSwfBitWriter& bits, int32_t dx, int32_t dy)
{
    const int count = std::max({swf::TSwfBitWriter::SignedBits(dx), swf::TSwfBitWriter::SignedBits(dy), 2});
    bits.PutUnsigned(1, 1); // edge record
    bits.PutUnsigned(1, 1); // straight
    bits.PutUnsigned(static_cast<uint32_t>(count - 2), 4);
    bits.PutUnsigned(0, 1); // along one axis
    bits.PutUnsigned(dx == 0 ? 1 : 0, 1);
    bits.PutSigned(dx == 0 ? dy : dx, count);
}

// One side of the rectangle, in pieces that an edge record can hold.
void PutSide(swf::TSwfBitWriter& bits, int32_t dx, int32_t dy)
{
    while (dx != 0 || dy != 0) {
        const int32_t stepX = std::clamp(dx, -MaxEdgeTwips, MaxEdgeTwips);
        const int32_t stepY = std::clamp(dy, -MaxEdgeTwips, MaxEdgeTwips);
        PutEdge(bits, stepX, stepY);
        dx -= stepX;
        dy -= stepY;
    }
}

// 16.16 fixed point, kept within the field's range.
int32_t Fixed(double value)
{
    return static_cast<int32_t>(std::clamp(std::lround(value * 65536), 1L, long(std::numeric_limits<int32_t>::max())));
}

std::string ShapeTag(int32_t width, int32_t height, int bitmapWidth, int bitmapHeight)
{
    std::string body;
    swf::AppendU16(body, ShapeId);
    swf::AppendRect(body, 0, width, 0, height);

    // One fill: the bitmap scaled from its pixels onto the stage.
    swf::AppendU8(body, 1);
    swf::AppendU8(body, ClippedBitmapFill);
    swf::AppendU16(body, BitmapId);
    const int32_t scaleX = Fixed(double(width) / bitmapWidth);
    const int32_t scaleY = Fixed(double(height) / bitmapHeight);
    const int scaleBits = std::max(swf::TSwfBitWriter::SignedBits(scaleX), swf::TSwfBitWriter::SignedBits(scaleY));
    swf::TSwfBitWriter matrix;
    matrix.PutUnsigned(1, 1); // scale
    matrix.PutUnsigned(static_cast<uint32_t>(scaleBits), 5);
    matrix.PutSigned(scaleX, scaleBits);
    matrix.PutSigned(scaleY, scaleBits);
    matrix.PutUnsigned(0, 1); // no rotation
    matrix.PutUnsigned(0, 5); // no translation
    matrix.FinishInto(body);
    // No line styles.
    swf::AppendU8(body, 0);

    swf::TSwfBitWriter shape;
    shape.PutUnsigned(1, 4); // fill style index bits
    shape.PutUnsigned(0, 4); // line style index bits
    // Move to (0, 0) with fill style 1 on the edges' right, the inside of
    // a clockwise path on the stage (y grows downwards).
    shape.PutUnsigned(0, 1);
    shape.PutUnsigned(0, 1); // no new styles
    shape.PutUnsigned(0, 1); // no line style
    shape.PutUnsigned(1, 1); // fill style 1
    shape.PutUnsigned(0, 1); // no fill style 0
    shape.PutUnsigned(1, 1); // move
    shape.PutUnsigned(1, 5);
    shape.PutSigned(0, 1);
    shape.PutSigned(0, 1);
    shape.PutUnsigned(1, 1);
    PutSide(shape, width, 0);
    PutSide(shape, 0, height);
    PutSide(shape, -width, 0);
    PutSide(shape, 0, -height);
    shape.PutUnsigned(0, 6); // end of shape
    shape.FinishInto(body);
    return body;
}

} // namespace

TConvertCommand ParseCommandLine(const std::vector<std::string>& args)
{
    TConvertCommand command;
    std::vector<std::string> files;
    bool hasPage = false;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](const char* option) -> const std::string& {
            if (i + 1 >= args.size())
                BadArguments(std::string("option ") + option + " needs a value");
            return args[++i];
        };
        if (!options || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "-q") {
            command.Quiet = true;
        } else if (arg == "-t" || arg == "-f" || arg == "-G") {
            // Stop after each frame, embed whole fonts, flatten: a bitmap page needs none of them.
        } else if (arg == "-T") {
            ParseInteger(value("-T"), "-T", 1, 99);
        } else if (arg.starts_with("-j")) {
            const std::string quality = arg.size() > 2 ? arg.substr(2) : value("-j");
            command.JPEGQuality = ParseInteger(quality, "-j", 1, 100);
        } else if (arg == "-P") {
            command.Password = value("-P");
            command.HasPassword = true;
        } else if (arg == "--password-stdin") {
            command.PasswordFromInput = true;
        } else if (arg == "-s") {
            // Link handling and how shapes become bitmaps: here the whole page is one.
            value("-s");
        } else if (arg == "-p") {
            command.Page = ParseInteger(value("-p"), "-p", 1, std::numeric_limits<int>::max());
            hasPage = true;
        } else {
            BadArguments("unknown option " + arg);
        }
    }
    if (command.HasPassword && command.PasswordFromInput)
        BadArguments("-P and --password-stdin cannot be given together");
    if (files.size() != 2)
        BadArguments("a PDF file and an SWF file are needed, " + std::to_string(files.size()) + " file(s) given");
    if (!hasPage)
        BadArguments("no page given (-p)");
    command.PDFFile = files[0];
    command.OutputFile = files[1];
    return command;
}

void ReadInputPassword(TConvertCommand& command, std::FILE* input)
{
    std::string password;
    char buffer[4096];
    std::size_t count = 0;
    // One byte past the limit tells a password that is too long.
    while (password.size() <= MaxInputPasswordBytes && (count = std::fread(buffer, 1, sizeof buffer, input)) > 0)
        password.append(buffer, count);
    if (std::ferror(input))
        BadArguments("the password could not be read from standard input");
    if (!password.empty() && password.back() == '\n')
        password.pop_back();
    if (password.size() > MaxInputPasswordBytes)
        BadArguments("the password on standard input is longer than " + std::to_string(MaxInputPasswordBytes) +
                     " bytes");
    command.Password = std::move(password);
    command.HasPassword = true;
    command.PasswordFromInput = false;
}

int32_t PointsToTwips(double points)
{
    if (!std::isfinite(points))
        return 1;
    return static_cast<int32_t>(std::clamp(std::lround(points * swf::TwipsPerPixel), 1L, long(MaxStageTwips)));
}

bool JPEGSize(std::string_view jpeg, int& width, int& height)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (byte(at) != 0xFF)
            return false;
        const unsigned marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = (std::size_t(byte(at + 2)) << 8) | byte(at + 3);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || at + 9 > jpeg.size())
                return false;
            height = (byte(at + 5) << 8) | byte(at + 6);
            width = (byte(at + 7) << 8) | byte(at + 8);
            return width > 0 && height > 0;
        }
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

std::string PageMovie(std::string_view jpeg, int32_t widthTwips, int32_t heightTwips)
{
    int bitmapWidth = 0, bitmapHeight = 0;
    if (!JPEGSize(jpeg, bitmapWidth, bitmapHeight))
        throw TConvertError(ExitRenderFailed, "the rendered page is no JPEG picture");
    swf::TSwfMovie movie(widthTwips, heightTwips);
    movie.AddTag(swf::TagSetBackgroundColor, std::string("\xFF\xFF\xFF", 3));

    std::string bits;
    swf::AppendU16(bits, BitmapId);
    bits += jpeg;
    movie.AddTag(swf::TagDefineBitsJPEG2, bits);
    movie.AddTag(swf::TagDefineShape, ShapeTag(widthTwips, heightTwips, bitmapWidth, bitmapHeight));

    std::string place;
    swf::AppendU8(place, PlaceHasCharacter);
    swf::AppendU16(place, 1); // depth
    swf::AppendU16(place, ShapeId);
    movie.AddTag(swf::TagPlaceObject2, place);
    movie.ShowFrame();
    return movie.Finish();
}

void Convert(const TConvertCommand& command, double& width, double& height)
{
    pdf::TLeafPDF pdf;
    if (command.HasPassword)
        pdf.SetLoadPassword(command.Password);
    const int loaded = pdf.LoadFromFile(command.PDFFile);
    if (loaded == 2)
        throw TConvertError(ExitWrongPassword, command.HasPassword
                                                   ? "the password does not open " + command.PDFFile
                                                   : command.PDFFile + " needs a password (-P or --password-stdin)");
    if (loaded != 1) {
        switch (pdf.LastError()) {
        case pdf::LeafErrorFileUnreadable:
            throw TConvertError(ExitUnreadablePDF, "cannot read " + command.PDFFile);
        case pdf::LeafErrorUnsupportedEncryption:
            throw TConvertError(ExitUnreadablePDF, command.PDFFile + " is encrypted by a method that is not supported");
        default:
            throw TConvertError(ExitUnreadablePDF, command.PDFFile + " is damaged or no PDF file");
        }
    }
    const int32_t pages = pdf.PageCount();
    if (command.Page > pages)
        throw TConvertError(ExitNoSuchPage, "there is no page " + std::to_string(command.Page) + " in " +
                                                command.PDFFile + " (" + std::to_string(pages) + " page(s))");
    pdf.MakePageCurrent(command.Page);
    // The stage is the page as drawn, turned by its /Rotate and cut to its
    // crop box as the bitmap is, whatever resolution a large page's bitmap
    // had to be rendered at.
    width = pdf.DrawnPageWidth();
    height = pdf.DrawnPageHeight();

    const std::filesystem::path output(command.OutputFile);
    const std::filesystem::path folder = output.has_parent_path() ? output.parent_path() : ".";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw TConvertError(ExitCannotWrite, "the folder of " + command.OutputFile + " does not exist");

    std::string picture;
    {
        std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error || temporary.empty())
            temporary = folder;
        TScratchFile scratch((temporary / "morswf-XXXXXX").string());
        if (!scratch.Made())
            throw TConvertError(ExitRenderFailed, "no temporary file for the page picture could be made");
        pdf.SetRenderJPEGQuality(command.JPEGQuality);
        if (pdf.RenderPageImageToFile(PageResolution, command.Page, 1, scratch.Path()) != 1)
            throw TConvertError(ExitRenderFailed, "page " + std::to_string(command.Page) +
                                                      " could not be rendered: " + pdf.RenderErrorText());
        picture = ReadFile(scratch.Path());
    }
    const std::string movie = PageMovie(picture, PointsToTwips(width), PointsToTwips(height));

    // Written beside the target and renamed, so that no half movie is ever seen under its name.
    TScratchFile part(command.OutputFile + ".XXXXXX", true);
    bool written = part.Made();
    if (written) {
        std::ofstream out(part.Path(), std::ios::binary | std::ios::trunc);
        out.write(movie.data(), std::streamsize(movie.size()));
        out.close();
        written = out.good() && std::rename(part.Path().c_str(), command.OutputFile.c_str()) == 0;
    }
    if (!written)
        throw TConvertError(ExitCannotWrite, "cannot write " + command.OutputFile);
    part.Keep();
}

} // namespace pw::morswf
