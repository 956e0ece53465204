#pragma once

#include "tests/files/PowerTrace.h"

#include <map>
#include <string>
#include <vector>

// What a power cut may leave of a traced run (tests/files/PowerTrace.h).
// The model: what was synced stays; of what was not, each write (and each
// cut of a file's length) may be lost, and each change to a folder's names
// (a new file or folder, a rename, a second name, a removal) may be lost
// unless that folder was synced after it; a write that was not synced may be
// torn at any 512-byte boundary of the file. A data sync (fsync, fdatasync)
// brings a file's data and length to the disk, not its name; a folder's sync
// its names. What is kept is done in the order of the run; a change that
// finds its file or name gone (its making was lost) does nothing.
//
// Under ext4's ordering of a replacing rename (on by default there,
// auto_da_alloc), a rename over an existing file brings the renamed file's
// data to the disk first: a rename kept then keeps every write before it to
// that file, whole. Files replaced without a sync are judged so; those
// replaced with syncs must hold without it.
namespace crashstates {

struct Options {
    int everySubsetUpTo = 6; // this many unsynced changes or fewer: every subset of them
    int prefixes = 8; // else at most this many prefixes of them per moment,
    int singles = 12; // and for at most this many of them, it alone lost and it alone kept; as many torn
    int halves = 4; // random halves of them per moment (with tears)
    unsigned seed = 1;
    bool replacingRenameFlushes = false; // ext4's ordering, see above
};

struct State {
    std::string name; // where the power went and what of the unsynced part stayed
    powertrace::Tree tree;
    std::vector<std::string> marks; // the test's notes made before the cut
};

// A cut just before and just after each sync, after each note, and at the
// end; at each, the states with none, all, each prefix (some of them torn at
// the last write), each one alone lost and alone kept (every subset instead
// when they are few), all with one write torn (its first or its last
// sectors only) and random halves (with tears) of the changes not synced by
// then. Deterministic for a given
// seed.
std::vector<State> build(const powertrace::Trace& trace, const Options& options = {});

// What the run left in the cache: every change done.
powertrace::Tree everything(const powertrace::Trace& trace);

// Makes tree's files and folders in folder (which exists, empty); second
// names as hard links.
void materialize(const powertrace::Tree& tree, const std::string& folder);

// Each name reachable in tree: "D" for a folder, "F" and the bytes for a
// file; and the
// same read from a folder on disk: so that a test can check that the trace
// missed no change.
std::map<std::string, std::string> listing(const powertrace::Tree& tree);
std::map<std::string, std::string> listing(const std::string& folder);

} // namespace crashstates
