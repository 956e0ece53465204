#pragma once

// Every pwrite() of a test process goes through here (the test program's own
// definition comes before the C library's), so that a child process can be
// killed exactly at one of the writes of an append.
namespace killatwrite {

enum class When {
    Before, // nothing of the write reaches the file
    Half, // the first half of its bytes does: a write cut short
    After, // all of it does
};

// Counts from zero again; the n-th pwrite from now on (1 = the next) kills
// the process with SIGKILL. n = 0 kills nothing.
void arm(int n, When when);
// pwrite() calls since the last arm().
int writes();

} // namespace killatwrite
