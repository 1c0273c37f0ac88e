#pragma once

// What the benchmarks that draw made-up pictures beside pdftoppm and mutool
// share: deterministic noise for the pictures, and timed runs of one process
// on one core with the kernel's account of its peak memory.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pw::bench {

inline uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Value noise: smooth between random values on a grid of the given cell size.
struct TNoise {
    int Cell;
    uint32_t Seed;
    double At(int x, int y) const
    {
        const int cx = x / Cell, cy = y / Cell;
        const double fx = double(x % Cell) / Cell, fy = double(y % Cell) / Cell;
        const auto v = [&](int i, int j) {
            return double(Hash(uint32_t(i) * 73856093u ^ uint32_t(j) * 19349663u ^ Seed) & 0xffff) / 65535.0;
        };
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const double top = v(cx, cy) + (v(cx + 1, cy) - v(cx, cy)) * sx;
        const double bottom = v(cx, cy + 1) + (v(cx + 1, cy + 1) - v(cx, cy + 1)) * sx;
        return top + (bottom - top) * sy;
    }
};

struct TRun {
    double Milliseconds = -1;
    long PeakKiB = 0;
};

// One process on one core, its peak memory from the kernel's account of it.
inline TRun RunProcess(const std::vector<std::string>& command, int core)
{
    // The child must not write out what this process has buffered.
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        CPU_SET(core, &cores);
        sched_setaffinity(0, sizeof cores, &cores);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    TRun run;
    run.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.PeakKiB = usage.ru_maxrss;
    return run;
}

// The best time of repeat runs of each command, taken in turn so that a
// change of the machine's load falls on all of them alike, with the peak
// memory of that run.
inline std::vector<TRun> Best(const std::vector<std::vector<std::string>>& commands, int core, int repeat)
{
    std::vector<TRun> best(commands.size());
    std::vector<bool> failed(commands.size(), false);
    for (int i = 0; i < repeat; ++i)
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (failed[c])
                continue;
            const TRun run = RunProcess(commands[c], core);
            if (run.Milliseconds < 0) {
                failed[c] = true;
                best[c] = {};
            } else if (best[c].Milliseconds < 0 || run.Milliseconds < best[c].Milliseconds) {
                best[c] = run;
            }
        }
    return best;
}

} // namespace pw::bench
