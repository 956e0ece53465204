#pragma once

// Every call of rename() in a test process goes through here (the test
// program's own definition comes before the C library's), so that a test
// can count them and have a child process killed exactly at one of them.
// Listed among a test program's own sources, never put in etk_testsupport,
// so that only the programs that ask for it have their rename() replaced.
namespace killat {

// Counts from zero again; the n-th call from now on (1 = the next) kills
// the process with SIGKILL, before it renames or, with after set, just
// after. n = 0 kills nothing.
void arm(int n, bool after = false);
// rename() calls since the last arm().
int renames();

} // namespace killat
