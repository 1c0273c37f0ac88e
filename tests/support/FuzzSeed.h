#pragma once

// Test fixtures that also seed the fuzz targets. scripts/make-fuzz-seeds.sh
// runs the tests with PW_WRITE_FUZZ_SEEDS naming the repository's fuzz folder;
// each seed goes to <area>/seeds/<target>/<name> below it, each finding that
// a test makes to <area>/findings/<target>/<name>, where the replay test and
// libFuzzer find them. Without the variable nothing is written.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace pw::test {

inline void WriteFuzzInput(std::string_view area, std::string_view kind, std::string_view target, std::string_view name,
                           std::string_view bytes)
{
    const char* root = std::getenv("PW_WRITE_FUZZ_SEEDS");
    if (!root || !*root)
        return;
    const std::filesystem::path folder = std::filesystem::path(root) / area / kind / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

inline void WriteFuzzSeed(std::string_view area, std::string_view target, std::string_view name, std::string_view bytes)
{
    WriteFuzzInput(area, "seeds", target, name, bytes);
}

// A hostile input that a test makes, kept as a finding of the target
// (<area>/findings/<target>/<name>) so that its replay keeps it fixed.
inline void WriteFuzzFinding(std::string_view area, std::string_view target, std::string_view name,
                             std::string_view bytes)
{
    WriteFuzzInput(area, "findings", target, name, bytes);
}

} // namespace pw::test
