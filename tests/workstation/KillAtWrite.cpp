/*
 * Stands in for pwrite(), pwrite64() and fdatasync(), counting and recording each call before it
 * is passed on, made to fail or, for a write, ended by a kill. arm() and fail() lay down the plan
 * in globals that these calls consult; both begin with reset(), so a new plan replaces the old
 * one.
 */
#include "tests/workstation/KillAtWrite.h"

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
int g_calls = 0;
int g_syncs = 0;
int g_killAt = 0;
int g_failAt = 0;
bool g_failSync = false;
bool g_failNext = false;
int g_errnum = 0;
killatwrite::When g_when = killatwrite::When::Before;
std::vector<std::string> g_trace;

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);

ssize_t interposed(Pwrite real, int fd, const void* buf, size_t count, off_t offset)
{
    const int n = ++g_calls;
    g_trace.push_back("write " + std::to_string(offset) + "+" + std::to_string(count));
    // With fail(1, Half, ...) and 100 bytes, call 1 writes 50 and sets g_failNext, call 2 fails
    // and clears it, call 3 goes through. A one-byte write has no half and fails at once.
    if ((n == g_failAt && !g_failSync) || g_failNext) {
        // A write cut short: the caller writes on with the rest, which fails.
        g_failNext = !g_failNext && g_when == killatwrite::When::Half && count > 1;
        if (g_failNext)
            return real(fd, buf, count / 2, offset);
        errno = g_errnum;
        return -1;
    }
    if (n != g_killAt)
        return real(fd, buf, count, offset);
    if (g_when == killatwrite::When::Half && count > 1)
        real(fd, buf, count / 2, offset);
    else if (g_when == killatwrite::When::After)
        real(fd, buf, count, offset);
    // Bytes already handed to the kernel stay in the file, though the process gets no chance to
    // clean up.
    std::raise(SIGKILL);
    return -1;
}

// g_failSync may keep an old value: with g_failAt at 0 nothing matches, as counts begin at 1.
void reset()
{
    g_calls = 0;
    g_syncs = 0;
    g_killAt = 0;
    g_failAt = 0;
    g_failNext = false;
    g_trace.clear();
}
} // namespace

namespace killatwrite {

void arm(int n, When when)
{
    reset();
    g_killAt = n;
    g_when = when;
}

void fail(int n, When when, int errnum, bool sync)
{
    reset();
    g_failAt = n;
    g_when = when;
    g_errnum = errnum;
    g_failSync = sync;
}

int writes() { return g_calls; }

std::vector<std::string> trace() { return g_trace; }

} // namespace killatwrite

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    // Calling pwrite() by name would land here again; RTLD_NEXT finds the next definition after
    // this one.
    static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
    return interposed(real, fd, buf, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
{
    static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite64"));
    return interposed(real, fd, buf, count, offset);
}

extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    // Syncs have their own count, so writes in between do not shift n.
    const int n = ++g_syncs;
    g_trace.emplace_back("sync");
    if (g_failSync && n == g_failAt) {
        errno = g_errnum;
        return -1;
    }
    return real(fd);
}
