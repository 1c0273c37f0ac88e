// Runs a fuzz target over the files of its corpus folders without libFuzzer,
// so that every seed and every saved finding is replayed by the ordinary
// test run and stays fixed. A target that crashes or traps fails the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

// Larger inputs than libFuzzer's default maximum are replayed too: findings
// that need a large body must stay reproducible.
constexpr std::uintmax_t MaxInputSize = std::uintmax_t(64) << 20;

bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path root(argv[i]);
        std::error_code error;
        if (fs::is_regular_file(root, error)) {
            inputs.push_back(root);
            continue;
        }
        if (!fs::is_directory(root, error))
            continue; // a findings folder that has no entries yet
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error) && it->path().filename().string()[0] != '.')
                inputs.push_back(it->path());
        }
    }
    std::sort(inputs.begin(), inputs.end());

    std::vector<uint8_t> bytes;
    std::size_t replayed = 0;
    for (const fs::path& path : inputs) {
        std::error_code error;
        if (fs::file_size(path, error) > MaxInputSize || error) {
            std::fprintf(stderr, "skipped (too large or unreadable): %s\n", path.c_str());
            continue;
        }
        if (!ReadFile(path, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++replayed;
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    std::printf("%zu inputs replayed\n", replayed);
    return 0;
}
