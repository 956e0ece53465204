/*
 * Counts the process's rename() calls and raises SIGKILL before or after the chosen one, otherwise
 * passing the call on to the real function.
 */
#include "tests/support/KillAtRename.h"

#include <csignal>
#include <dlfcn.h>

namespace {
int g_calls = 0;
int g_killAt = 0;
bool g_after = false;
} // namespace

namespace killat {

void arm(int n, bool after)
{
    g_calls = 0;
    g_killAt = n;
    g_after = after;
}

int renames() { return g_calls; }

} // namespace killat

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    // RTLD_NEXT looks past this definition; calling rename() by name would recurse.
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int n = ++g_calls;
    if (n == g_killAt && !g_after)
        std::raise(SIGKILL);
    const int result = real(from, to);
    if (n == g_killAt && g_after)
        std::raise(SIGKILL);
    return result;
}
