#pragma once

// Caps the address space of the process at what it holds now plus a
// headroom, for a child process that must show that some work stays within
// bounded memory: past the cap, an allocation fails. AddressSanitizer's
// shadow memory leaves no room for such a cap, so sanitized builds do not
// call it.

#include <cstddef>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace pw::test {

inline void CapAddressSpace(std::size_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

} // namespace pw::test
