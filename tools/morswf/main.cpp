// morswf.dll: the PDF-to-SWF converter that the PDF import runs for each
// page (see Converter.h for the command line). Exit code 0 only when the
// movie was written; errors go to stderr even under -q, and the password
// is never written anywhere.

#include "Converter.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace pw::morswf;
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        TConvertCommand command = ParseCommandLine(args);
        if (command.PasswordFromInput)
            ReadInputPassword(command, stdin);
        double width = 0, height = 0;
        Convert(command, width, height);
        if (!command.Quiet)
            std::printf("page %d of %s written to %s (%g x %g points)\n", command.Page, command.PDFFile.c_str(),
                        command.OutputFile.c_str(), width, height);
        return ExitConverted;
    } catch (const TConvertError& error) {
        std::fprintf(stderr, "morswf.dll: %s\n", error.what());
        if (error.ExitCode() == ExitBadArguments)
            std::fprintf(stderr,
                         "usage: morswf.dll [-q] [-j<quality>] [-P <password> | --password-stdin] -p <page> <pdf "
                         "file> <swf file>\n"
                         "  --password-stdin  read the password from standard input, up to its end; a single line "
                         "feed at the end is not part of the password\n");
        return error.ExitCode();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morswf.dll: %s\n", error.what());
        return ExitRenderFailed;
    }
}
