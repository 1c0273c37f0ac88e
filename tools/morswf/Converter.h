#pragma once

// The PDF-to-SWF converter behind morswf.dll: it reads the import's command
// line, renders one page through the PDF library's façade and writes a
// movie whose stage is the page and whose one frame shows the page as a
// JPEG bitmap.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pw::morswf {

// Exit codes of the program.
inline constexpr int ExitConverted = 0;
inline constexpr int ExitBadArguments = 1;
inline constexpr int ExitUnreadablePDF = 2;
inline constexpr int ExitWrongPassword = 3;
inline constexpr int ExitNoSuchPage = 4;
inline constexpr int ExitRenderFailed = 5;
inline constexpr int ExitCannotWrite = 6;

// The page bitmap's resolution: twice the stage's, so that a zoomed page stays sharp.
inline constexpr double PageResolution = 144;
inline constexpr int DefaultJPEGQuality = 85;

// A failure with the exit code it ends the program with. The message never
// holds the password.
class TConvertError : public std::runtime_error {
public:
    TConvertError(int exitCode, const std::string& message) : std::runtime_error(message), FExitCode(exitCode) {}
    int ExitCode() const { return FExitCode; }

private:
    int FExitCode;
};

struct TConvertCommand {
    std::string PDFFile;
    std::string OutputFile;
    // 1-based.
    int32_t Page = 1;
    int JPEGQuality = DefaultJPEGQuality;
    bool HasPassword = false;
    std::string Password;
    // --password-stdin: the password is still to be read (ReadInputPassword).
    bool PasswordFromInput = false;
    bool Quiet = false;
};

// The import's command line:
//   -q -t -f -T 9 -j<quality> [-P <password> | --password-stdin]
//   -s internallinkfunction=true -G [-s poly2bitmap | -s bitmap]
//   -p <page> -f <pdf file> <swf file>
// -t, -f, -G, -T and the -s settings are taken and change nothing: every
// page becomes one bitmap. --password-stdin takes the password from
// standard input instead of the command line, where other users can read
// it; it cannot be given with -P. Raises TConvertError (bad arguments)
// otherwise.
TConvertCommand ParseCommandLine(const std::vector<std::string>& args);

// The longest password read from standard input, in bytes.
inline constexpr std::size_t MaxInputPasswordBytes = 65536;

// For --password-stdin: sets the command's password to every byte of input
// up to its end, without a single line feed at the end if there is one.
// Raises TConvertError (bad arguments) when input cannot be read or holds
// more than MaxInputPasswordBytes.
void ReadInputPassword(TConvertCommand& command, std::FILE* input);

// The stage size in twips of a page given in points (at least one twip).
int32_t PointsToTwips(double points);

// Width and height of a baseline or progressive JPEG file, from its frame
// header; false when the bytes hold none.
bool JPEGSize(std::string_view jpeg, int& width, int& height);

// The movie: stage widthTwips x heightTwips, white background, the JPEG
// (DefineBitsJPEG2) filling a rectangle of the stage's size (DefineShape),
// placed at depth 1 (PlaceObject2), one ShowFrame and the End tag.
std::string PageMovie(std::string_view jpeg, int32_t widthTwips, int32_t heightTwips);

// Converts the command's page; returns the stage size in points through
// width and height. Raises TConvertError; on failure no output file is
// made (an existing one is left as it was).
void Convert(const TConvertCommand& command, double& width, double& height);

} // namespace pw::morswf
