#pragma once

// The archiver behind "morz.dll": the command line that publishing and mail
// pass ("a -r -m0 -ibck -inul", the archive, optional files) and the ZIP
// writer that carries it out.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pw::morz {

class TArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TArchiveCommand {
    std::string Archive;
    // Relative to the current folder; none means the current folder itself.
    std::vector<std::string> Files;
    bool Recurse = false;
    // -m0 stores; -m1 .. -m5 deflate at rising effort; none: the default.
    int Method = -1;
    bool Quiet = false;
};

// Raises TArchiveError for a command other than "a", an unknown switch or
// a missing archive name, so that a caller's mistake never packs by guess.
TArchiveCommand ParseCommandLine(const std::vector<std::string>& args);

// Writes the archive from files below currentFolder, names relative to it
// with '/' separators, never the archive itself. Everything goes to a
// temporary file that replaces the archive only when complete, so a
// failure leaves no archive (and an earlier one untouched). Returns the
// number of files stored.
std::size_t WriteArchive(const TArchiveCommand& command, const std::filesystem::path& currentFolder);

} // namespace pw::morz
