#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What a run did to the files under one folder, call by call, so that the
// states a power cut could leave can be built from it (tests/files/CrashStates.h).
// PowerTrace.cpp stands in for the C library's calls that change a file or
// a folder's names (write, pwrite, copy_file_range, ftruncate, fsync, fdatasync, rename,
// link, unlink, rmdir, mkdir, mkdtemp, mkostemp, open with O_CREAT), so it is
// listed among a test program's own sources and cannot share one with
// KillAtRename.cpp, KillAtWrite.cpp or DiskTrace.cpp. Outside start() and
// stop() each call goes straight on to the C library.
namespace powertrace {

// A file or folder, as the disk knows it (one for all its names).
using Node = int;

struct Op {
    enum class Kind {
        Create, // a new empty file under path, in folder dir
        Mkdir, // a new folder under path, in folder dir
        Write, // bytes at offset of node
        Truncate, // node cut (or grown with zeros) to offset
        SyncFile, // fsync or fdatasync of a file: its data and length
        SyncFolder, // fsync of a folder: its names
        Rename, // path to path2, into folder dir; replaces says whether path2 was a file then
        Link, // a second name path2 for node, in folder dir
        Unlink, // the name path goes, from folder dir
        Rmdir, // the (empty) folder path goes, from folder dir
        Mark, // the test's own note (what it was told so far), in path
    };
    Kind kind = Kind::Mark;
    Node node = -1;
    Node dir = -1; // the folder whose names change
    std::string path; // relative to the traced folder (a sync: the name the file was opened under)
    std::string path2;
    std::int64_t offset = 0;
    std::string bytes;
    bool replaces = false;
};

// The folder's contents as they were at start(): each name (relative, "/"
// between folders) with its node; folders have no bytes.
struct Tree {
    struct Content {
        bool folder = false;
        std::string bytes;
    };
    std::map<std::string, Node> names; // the traced folder itself is ""
    std::map<Node, Content> nodes;
};

struct Trace {
    Tree before;
    std::vector<Op> ops;
};

// Takes the folder's contents as they are (as if on the disk: nothing
// unsynced) and writes down every change under it from now on.
void start(const std::string& folder);
// A note in the trace: what the test was told by now (a record reported
// as written). A power cut after it finds the note among its marks.
void mark(const std::string& note);
// Writes down nothing more; what was written down since start().
Trace stop();

// From the next start() on, a sync for which leave(op) is true (op: its
// kind, node and the name it was opened under, in path) is done but not
// written down, as if the program had not asked for it: so that a test can
// show that a state it checks breaks without that sync. No function: none.
void leaveOut(std::function<bool(const Op& sync)> leave);
// The syncs left out since start().
int leftOut();

// From now on (until called with false), fsync and fdatasync return at once
// without bringing anything to the disk, traced or not: for a test's
// throwaway folders, so that checking many states does not wait for a busy
// disk. What is traced is the same.
void pretendSyncs(bool on);

} // namespace powertrace
