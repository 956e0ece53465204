#include "tests/workstation/KillAtWrite.h"

#include <csignal>
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
int g_calls = 0;
int g_killAt = 0;
killatwrite::When g_when = killatwrite::When::Before;

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);

ssize_t interposed(Pwrite real, int fd, const void* buf, size_t count, off_t offset)
{
    const int n = ++g_calls;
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
}

int writes() { return g_calls; }

} // namespace killatwrite

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
    return interposed(real, fd, buf, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
{
    static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite64"));
    return interposed(real, fd, buf, count, offset);
}
