// morz.dll: the archiver that the publish and mail commands run from the
// program folder. Exit code 0 only when the whole archive was written.

#include "Archiver.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool quiet = false;
    try {
        const pw::morz::TArchiveCommand command = pw::morz::ParseCommandLine(args);
        quiet = command.Quiet;
        const std::size_t files = pw::morz::WriteArchive(command, std::filesystem::current_path());
        if (!quiet)
            std::printf("%zu file(s) packed into %s\n", files, command.Archive.c_str());
        return 0;
    } catch (const std::exception& e) {
        // Errors are written even under -inul: a silent failure cannot be
        // told from success by anyone reading the output.
        std::fprintf(stderr, "morz.dll: %s\n", e.what());
        return 1;
    }
}
