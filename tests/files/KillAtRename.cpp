/*
 * Takes the place of rename() in a test program: it counts each call, shows it to the watcher,
 * then kills, fails or passes it on to the C library's function. The count and the orders are
 * global to the process, and arm() and fail() each cancel the other's order but leave the watcher
 * in place.
 */
#include "tests/files/KillAtRename.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>

namespace {
int g_calls = 0;
int g_killAt = 0;
bool g_after = false;
std::vector<int> g_failing;
int g_errnum = 0;
bool g_from = false;
std::function<void(const char*, const char*)> g_seen;
} // namespace

namespace killat {

void arm(int n, bool after)
{
    g_calls = 0;
    g_killAt = n;
    g_after = after;
    g_failing.clear();
}

void fail(std::vector<int> calls, int errnum, bool from)
{
    g_calls = 0;
    g_killAt = 0;
    g_failing = std::move(calls);
    g_errnum = errnum;
    g_from = from;
}

int renames() { return g_calls; }

void watch(std::function<void(const char* from, const char* to)> seen) { g_seen = std::move(seen); }

} // namespace killat

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int n = ++g_calls;
    if (g_seen)
        g_seen(from, to);
    if (n == g_killAt && !g_after)
        std::raise(SIGKILL);
    // For the list {2, 4} calls 2 and 4 fail; with g_from set, call 2 and every later one. The
    // empty check comes first because min_element() of an empty list gives end(), which must not
    // be read.
    const bool fails = g_from ? !g_failing.empty() && n >= *std::min_element(g_failing.begin(), g_failing.end())
                              : std::find(g_failing.begin(), g_failing.end(), n) != g_failing.end();
    if (fails) {
        errno = g_errnum;
        return -1;
    }
    const int result = real(from, to);
    if (n == g_killAt && g_after)
        std::raise(SIGKILL);
    return result;
}
