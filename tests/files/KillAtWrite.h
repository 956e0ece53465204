#pragma once

#include <vector>

// Every write() and pwrite() of a test process goes through here (the test
// program's own definition comes before the C library's), so that a child
// process can be killed exactly at one of the writes of an append, and a
// write can be cut short as a signal or a full pipe cuts it. In the program
// only the file layer's write loop calls pwrite(); write() is also the
// serial port's and its watcher's, so it is disturbed only on the one
// descriptor a test names.
namespace killatwrite {

enum class When {
    Before, // nothing of the write reaches the file
    Half, // the first half of its bytes does: a write cut short
    After, // all of it does
};

// Counts from zero again; the n-th pwrite from now on (1 = the next) kills
// the process with SIGKILL. n = 0 kills nothing. Ends any failing armed by
// fail().
void arm(int n, When when);
// Counts from zero again; the n-th pwrite from now on (1 = the next) writes
// nothing (Before) or its first half (Half, and the call that writes on
// with the rest) and fails with errnum, as a full or failing disk fails.
// n = 0 fails nothing. Kills nothing.
void fail(int n, When when, int errnum);
// pwrite() calls since the last arm() or fail().
int writes();

// How one write() or pwrite() on the descriptor given to cut() goes.
enum class Cut {
    Interrupted, // -1 with EINTR, nothing written: a signal came first
    OneByte, // only the first byte is written
    Half, // the first half of the bytes (at least one) is written
    Zero, // 0: nothing written, no reason given
    Fails, // -1 with EIO, nothing written
};

// The next calls on fd go as plan says, one entry each, then as usual.
void cut(int fd, std::vector<Cut> plan);
// write() and pwrite() calls on that descriptor since cut().
int cutCalls();

} // namespace killatwrite
