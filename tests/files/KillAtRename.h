#pragma once

#include <functional>
#include <vector>

// Every call of rename() in a test process goes through here (the test
// program's own definition comes before the C library's; in the program
// only the file layer renames: files/Io.h), so that a test
// can count them and have a child process killed exactly at one of them, or
// have some of them fail as a busy or full disk makes them fail.
// Listed among a test program's own sources, never put in etk_testsupport,
// so that only the programs that ask for it have their rename() replaced.
namespace killat {

// Counts from zero again; the n-th call from now on (1 = the next) kills
// the process with SIGKILL, before it renames or, with after set, just
// after. n = 0 kills nothing. Ends any failing armed by fail().
void arm(int n, bool after = false);
// Counts from zero again; the listed calls from now on (1 = the next) rename
// nothing and return -1 with errno set to errnum. With from set, every call
// from the first listed one on fails. Kills nothing.
void fail(std::vector<int> calls, int errnum, bool from = false);
// rename() calls since the last arm() or fail().
int renames();
// Each rename() from now on first calls seen with its two paths (no
// function: none), before it is killed, failed or done.
void watch(std::function<void(const char* from, const char* to)> seen);

} // namespace killat
