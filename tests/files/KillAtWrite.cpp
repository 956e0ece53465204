/*
 * Takes the place of write(), pwrite() and pwrite64() in a test program and disturbs them in two
 * separate ways. A plan set by cut() applies to one descriptor and is asked first, through
 * allowed(). Calls it leaves alone go on: pwrite() is counted and may be killed or failed as arm()
 * or fail() ordered, while write() goes straight to the C library. All state is global to the
 * process, and arm() does not end a cut() plan.
 */
#include "tests/files/KillAtWrite.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
int g_calls = 0;
int g_killAt = 0;
killatwrite::When g_when = killatwrite::When::Before;
int g_failAt = 0;
int g_failErrno = 0;
bool g_failNext = false; // the rest of a write cut short by fail()

int g_cutFd = -1;
std::vector<killatwrite::Cut> g_plan;
size_t g_next = 0;
int g_cutCalls = 0;

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
using Write = ssize_t (*)(int, const void*, size_t);

// The part of count that this call may write; -1 with errno set when it
// writes nothing and fails.
ssize_t allowed(int fd, size_t count, bool& cutShort)
{
    cutShort = false;
    // The second test keeps a call with descriptor -1 from matching while no descriptor is named.
    if (fd != g_cutFd || g_cutFd < 0)
        return static_cast<ssize_t>(count);
    ++g_cutCalls;
    if (g_next >= g_plan.size())
        return static_cast<ssize_t>(count);
    // Set for planned calls only, so that the caller can tell a planned result from a full count
    // that is to go on as usual.
    cutShort = true;
    switch (g_plan[g_next++]) {
    case killatwrite::Cut::Interrupted: errno = EINTR; return -1;
    case killatwrite::Cut::Fails: errno = EIO; return -1;
    case killatwrite::Cut::Zero: return 0;
    case killatwrite::Cut::OneByte: return count > 0 ? 1 : 0;
    // Of 5 bytes 2 are written, and a single byte is written whole, since half of it would be 0.
    case killatwrite::Cut::Half: return static_cast<ssize_t>(count > 1 ? count / 2 : count);
    }
    return static_cast<ssize_t>(count);
}

ssize_t interposed(Pwrite real, int fd, const void* buf, size_t count, off_t offset)
{
    bool cutShort = false;
    const ssize_t part = allowed(fd, count, cutShort);
    // A planned call returns here and does not add to g_calls. With 0 or -1 the real function is
    // not called, so the errno set in allowed() stands.
    if (cutShort)
        return part <= 0 ? part : real(fd, buf, static_cast<size_t>(part), offset);
    const int n = ++g_calls;
    if (n == g_failAt || g_failNext) {
        // With fail(2, Half, ENOSPC) and 100 bytes, call 2 writes 50 and sets g_failNext; call 3,
        // for the rest, finds it set, clears it and fails. A write of one byte has no half and
        // fails at once.
        g_failNext = !g_failNext && g_when == killatwrite::When::Half && count > 1;
        if (g_failNext)
            return real(fd, buf, count / 2, offset);
        errno = g_failErrno;
        return -1;
    }
    if (n != g_killAt)
        return real(fd, buf, count, offset);
    if (g_when == killatwrite::When::Half && count > 1)
        real(fd, buf, count / 2, offset);
    else if (g_when == killatwrite::When::After)
        real(fd, buf, count, offset);
    std::raise(SIGKILL);
    return -1;
}
} // namespace

namespace killatwrite {

void arm(int n, When when)
{
    g_calls = 0;
    g_killAt = n;
    g_when = when;
    g_failAt = 0;
    g_failNext = false;
}

void fail(int n, When when, int errnum)
{
    // Comes first, because arm() clears g_failAt.
    arm(0, when);
    g_failAt = n;
    g_failErrno = errnum;
}

int writes() { return g_calls; }

void cut(int fd, std::vector<Cut> plan)
{
    g_cutFd = fd;
    g_plan = std::move(plan);
    g_next = 0;
    g_cutCalls = 0;
}

int cutCalls() { return g_cutCalls; }

} // namespace killatwrite

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
    return interposed(real, fd, buf, count, offset);
}

// Large-file builds can call pwrite() under this name; both share one count.
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
{
    static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite64"));
    return interposed(real, fd, buf, count, offset);
}

extern "C" ssize_t write(int fd, const void* buf, size_t count)
{
    static const Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    bool cutShort = false;
    const ssize_t part = allowed(fd, count, cutShort);
    if (cutShort)
        return part <= 0 ? part : real(fd, buf, static_cast<size_t>(part));
    return real(fd, buf, count);
}
