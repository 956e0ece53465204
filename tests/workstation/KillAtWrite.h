#pragma once

#include <string>
#include <vector>

// Every pwrite() and fdatasync() of a test process goes through here (the
// test program's own definitions come before the C library's), so that a
// child process can be killed exactly at one of the writes of an append, a
// write or a sync can fail as on a full or failing disk, and the order of
// writes and syncs can be read back.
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
// nothing (Before) or its first half (Half) and fails with errnum, or, with
// sync set, the n-th fdatasync fails with errnum. n = 0 fails nothing.
// Kills nothing.
void fail(int n, When when, int errnum, bool sync = false);
// pwrite() calls since the last arm() or fail().
int writes();
// The writes and syncs since the last arm() or fail(), in order:
// "write OFFSET+LENGTH" (as asked, whatever reached the file) and "sync".
std::vector<std::string> trace();

} // namespace killatwrite
