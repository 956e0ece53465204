// The calls stood in for here are declared by the C library once with and
// once without "64"; both are defined, each under its own name.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include "tests/files/PowerTrace.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Stands in for the C library calls that change files, passes them on to the real functions and,
// between start() and stop(), appends an Op for what was changed or synced under one folder. A
// traced call sets Inside, takes g_lock, finds the node of the file, and keeps the caller's errno
// while it records. Nodes are handed out by nodeOf(), nodeAt() and fresh() through g_nodes.
// start() reads the folder's first state with take(), and stop() hands the finished Trace out. The
// shared state that is neither atomic nor per thread belongs under g_lock.
std::atomic<bool> g_on{false};
// Per thread, so that calls of other threads are still traced while this one records. Without it a
// stood-in call made while recording could lock the mutex its own thread already holds.
thread_local bool t_inside = false; // a call made by this file itself
std::mutex g_lock;
std::string g_root;
powertrace::Trace g_trace;
// Keyed by device and inode number, so a file keeps its node through a rename and under a second
// name.
std::map<std::pair<dev_t, ino_t>, powertrace::Node> g_nodes;
powertrace::Node g_next = 0;
// Called by tracedSync() with g_lock held, so the function must not call mark(), leaveOut() or
// leftOut(), which lock it again. start() and stop() leave it set.
std::function<bool(const powertrace::Op&)> g_leave;
std::atomic<bool> g_pretend{false};
int g_leftOut = 0;

using Op = powertrace::Op;
using Kind = Op::Kind;

Op opOf(Kind kind)
{
    Op op;
    op.kind = kind;
    return op;
}

// Finds the next definition of name after the one here. Calling the C library function by its
// plain name would come back to this file and recurse without end. F must be that function's exact
// type, since the cast checks nothing.
template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Only for a call made while tracing, and not by this file.
struct Inside {
    // Keeps the former value instead of clearing the flag at the end, so that a nested Inside does
    // not switch tracing back on too early.
    Inside() : was(t_inside) { t_inside = true; }
    ~Inside() { t_inside = was; }
    bool was;
};

// The acquire pairs with the release store at the end of start(): a thread that sees true also
// sees the root, the nodes and the trace set up before it.
bool tracing() { return g_on.load(std::memory_order_acquire) && !t_inside; }

// Puts the current folder, or the one open as dirfd, before a relative path: "T.DBF" in /tmp/x
// becomes /tmp/x/T.DBF. An absolute path ignores dirfd, as openat() does. Dots and symbolic links
// are not resolved. The result is empty for a null path or when the base cannot be found.
std::string absolute(const char* path, int dirfd = AT_FDCWD)
{
    if (!path)
        return {};
    if (path[0] == '/')
        return path;
    std::string base;
    if (dirfd == AT_FDCWD) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return {};
        base = cwd;
    } else {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return {};
        base.assign(target, static_cast<size_t>(n));
    }
    return base + "/" + path;
}

// The name relative to the traced folder; false outside it.
bool relative(const std::string& path, std::string& rel)
{
    if (path == g_root) {
        rel.clear();
        return true;
    }
    // The character after the root must be a slash: with /tmp/a as root, /tmp/a/T.DBF gives
    // "T.DBF", but /tmp/ab/T.DBF is outside.
    if (path.size() > g_root.size() && path.compare(0, g_root.size(), g_root) == 0 && path[g_root.size()] == '/') {
        rel = path.substr(g_root.size() + 1);
        while (!rel.empty() && rel.back() == '/')
            rel.pop_back();
        return true;
    }
    return false;
}

// Goes by the name /proc shows for the descriptor, which has symbolic links resolved. The folder
// given to start() has to be a resolved path too, or its files are not found here.
bool fdRelative(int fd, std::string& rel)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    std::string path(target, static_cast<size_t>(n));
    // Linux adds this once the name has been removed. It is cut off so that writes to a file still
    // open after its unlink() are recorded as well.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return relative(path, rel);
}

std::string parentOf(const std::string& rel)
{
    const size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string full(const std::string& rel) { return rel.empty() ? g_root : g_root + "/" + rel; }

void record(Op op) { g_trace.ops.push_back(std::move(op)); }

// Overwrites what g_nodes held for this inode number. A file system may give a removed file's
// number to the next new file, which must not pass for the old node.
powertrace::Node fresh(const struct stat& st)
{
    const powertrace::Node node = g_next++;
    g_nodes[{st.st_dev, st.st_ino}] = node;
    return node;
}

powertrace::Node nodeAt(const std::string& rel);

// The node of what st describes. One made by a call not stood in for here
// is written down as made now, beside what it was found under.
powertrace::Node nodeOf(const struct stat& st, const std::string& rel)
{
    const auto it = g_nodes.find({st.st_dev, st.st_ino});
    if (it != g_nodes.end())
        return it->second;
    // The parent comes first: if it is unknown too, its own Mkdir is recorded ahead of this entry.
    // The climb ends at the traced folder, which got its node from take() in start().
    const powertrace::Node dir = nodeAt(parentOf(rel));
    const powertrace::Node node = fresh(st);
    Op op = opOf(S_ISDIR(st.st_mode) ? Kind::Mkdir : Kind::Create);
    op.node = node;
    op.dir = dir;
    op.path = rel;
    record(op);
    return node;
}

powertrace::Node nodeAt(const std::string& rel)
{
    struct stat st {};
    if (::lstat(full(rel).c_str(), &st) != 0)
        return -1;
    return nodeOf(st, rel);
}

// Uses fresh() without a look into g_nodes, as the inode number may be a reused one. Records
// nothing for a path outside the folder or already gone again.
void made(const std::string& path, bool folder)
{
    std::string rel;
    struct stat st {};
    if (!relative(path, rel) || ::lstat(path.c_str(), &st) != 0)
        return;
    Op op = opOf(folder ? Kind::Mkdir : Kind::Create);
    op.dir = nodeAt(parentOf(rel));
    op.node = fresh(st);
    op.path = rel;
    record(op);
}

// What lies under folder (relative name rel) into tree.
void take(const std::string& rel, powertrace::Tree& tree)
{
    const std::string path = full(rel);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    // A second name of a file already met gets the same node, and its bytes are not read twice.
    const auto known = g_nodes.find({st.st_dev, st.st_ino});
    const powertrace::Node node = known != g_nodes.end() ? known->second : fresh(st);
    tree.names[rel] = node;
    powertrace::Tree::Content& content = tree.nodes[node];
    if (S_ISDIR(st.st_mode)) {
        content.folder = true;
        if (DIR* d = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            ::closedir(d);
            // The names are collected and the folder closed first, so the recursion does not hold
            // one open descriptor per level.
            for (const std::string& name : names)
                take(rel.empty() ? name : rel + "/" + name, tree);
        }
    } else if (S_ISREG(st.st_mode) && known == g_nodes.end()) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buf[65536];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                content.bytes.append(buf, static_cast<size_t>(n));
            ::close(fd);
        }
    }
}

// A file under the traced folder, open as fd: its node, or -1.
powertrace::Node fileNode(int fd, bool* folder = nullptr)
{
    // Pipes and sockets give -1, as do files outside the folder. The wrappers ask before the real
    // call, because an unknown file is recorded as created here and that has to stand ahead of its
    // first write.
    struct stat st {};
    std::string rel;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || !fdRelative(fd, rel))
        return -1;
    if (folder)
        *folder = S_ISDIR(st.st_mode);
    return nodeOf(st, rel);
}

// Takes the real call's result as the length: of 4096 bytes cut short at 100, 100 are recorded. A
// failure (-1) or an empty write records nothing.
void written(int fd, const void* buf, ssize_t n, std::int64_t offset, powertrace::Node node)
{
    if (n <= 0 || node < 0)
        return;
    Op op = opOf(Kind::Write);
    op.node = node;
    op.offset = offset;
    op.bytes.assign(static_cast<const char*>(buf), static_cast<size_t>(n));
    (void)fd;
    record(op);
}

// Keeps writes to pipes and terminals away from g_lock; one that blocks would otherwise hold up
// the traced calls of other threads.
bool regular(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
using Truncate = int (*)(int, off_t);
using Sync = int (*)(int);

ssize_t tracedPwrite(Pwrite call, int fd, const void* buf, size_t count, off_t offset)
{
    if (!tracing() || !regular(fd))
        return call(fd, buf, count, offset);
    const Inside inside;
    // Held across the real call, so that the entries stand in the order in which the writes of
    // several threads took place.
    const std::lock_guard lock(g_lock);
    const powertrace::Node node = fileNode(fd);
    const ssize_t n = call(fd, buf, count, offset);
    // Recording may set errno itself, and the caller must see the one its own write left.
    const int saved = errno;
    written(fd, buf, n, offset, node);
    errno = saved;
    return n;
}

int tracedTruncate(Truncate call, int fd, off_t length)
{
    if (!tracing())
        return call(fd, length);
    const Inside inside;
    const std::lock_guard lock(g_lock);
    const powertrace::Node node = fileNode(fd);
    const int r = call(fd, length);
    const int saved = errno;
    if (r == 0 && node >= 0) {
        Op op = opOf(Kind::Truncate);
        op.node = node;
        op.offset = length;
        record(op);
    }
    errno = saved;
    return r;
}

// Written down when the sync begins: what was written before it is what it
// brings to the disk.
int tracedSync(Sync call, int fd)
{
    // The lock ends with this block, so a slow sync does not stop the writes of other threads.
    // Those are recorded after the sync, even if some reach the disk with it.
    if (tracing()) {
        const Inside inside;
        const std::lock_guard lock(g_lock);
        bool folder = false;
        const powertrace::Node node = fileNode(fd, &folder);
        std::string rel;
        if (node >= 0 && fdRelative(fd, rel)) {
            Op op = opOf(folder ? Kind::SyncFolder : Kind::SyncFile);
            op.node = node;
            op.path = rel;
            if (g_leave && g_leave(op))
                ++g_leftOut;
            else
                record(op);
        }
    }
    // The descriptor is checked so that a bad one still goes to the real call and fails there with
    // EBADF.
    if (g_pretend.load(std::memory_order_relaxed) && fcntl(fd, F_GETFD) != -1)
        return 0;
    return call(fd);
}

int tracedOpen(int dirfd, const char* path, int flags, mode_t mode, bool at64)
{
    using Open = int (*)(const char*, int, ...);
    using OpenAt = int (*)(int, const char*, int, ...);
    static const Open open32 = real<Open>("open");
    static const Open open64 = real<Open>("open64");
    static const OpenAt openat32 = real<OpenAt>("openat");
    static const OpenAt openat64 = real<OpenAt>("openat64");
    auto call = [&] {
        if (dirfd == AT_FDCWD)
            return (at64 ? open64 : open32)(path, flags, mode);
        return (at64 ? openat64 : openat32)(dirfd, path, flags, mode);
    };
    // An open without these flags changes neither names nor contents. A file not yet known gets
    // its node later, from nodeOf().
    if (!tracing() || !(flags & (O_CREAT | O_TRUNC)))
        return call();
    const Inside inside;
    const std::lock_guard lock(g_lock);
    const std::string abs = absolute(path, dirfd);
    std::string rel;
    if (!relative(abs, rel))
        return call();
    struct stat st {};
    // Asked before the call, since afterwards an old file and a new one look the same. O_CREAT
    // records a Create for a missing file and nothing for one that is there; O_TRUNC on an old
    // regular file opened for writing records a Truncate to 0.
    const bool existed = ::lstat(abs.c_str(), &st) == 0;
    const int fd = call();
    const int saved = errno;
    if (fd >= 0) {
        if (!existed) {
            made(abs, false);
        } else if ((flags & O_TRUNC) && S_ISREG(st.st_mode) && (flags & O_ACCMODE) != O_RDONLY) {
            Op op = opOf(Kind::Truncate);
            op.node = nodeOf(st, rel);
            op.offset = 0;
            record(op);
        }
    }
    errno = saved;
    return fd;
}

mode_t modeArgument(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// Runs after the real call, which has filled in the pattern in place, so path is the final name. A
// failed call passes through with its errno.
int tracedMakeFile(int fd, const char* path)
{
    if (fd < 0 || !tracing())
        return fd;
    const int saved = errno;
    const Inside inside;
    const std::lock_guard lock(g_lock);
    made(absolute(path), false);
    errno = saved;
    return fd;
}

// Renames, second names and removals: the node before the call, the change
// after it.
int tracedNames(Kind kind, const char* from, const char* to, const std::function<int()>& call)
{
    if (!tracing())
        return call();
    const Inside inside;
    const std::lock_guard lock(g_lock);
    std::string relFrom;
    std::string relTo;
    // Both sides are looked at: a rename within the folder is recorded as a Rename, one into it as
    // a Create, one out of it as an Unlink.
    const bool inFrom = relative(absolute(from), relFrom);
    const bool inTo = to && relative(absolute(to), relTo);
    if (!inFrom && !inTo)
        return call();
    // Has to come before the call: afterwards the old name is gone and lstat() finds nothing
    // there.
    const powertrace::Node node = inFrom ? nodeAt(relFrom) : -1;
    struct stat st {};
    const bool replaces = to && ::lstat(absolute(to).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const int r = call();
    const int saved = errno;
    if (r == 0) {
        Op op = opOf(kind);
        op.node = node;
        op.path = relFrom;
        op.path2 = relTo;
        op.replaces = replaces;
        op.dir = nodeAt(parentOf(to ? relTo : relFrom));
        if (to && !inFrom)
            made(absolute(to), false); // moved in from elsewhere: new here
        else if (to && !inTo) {
            op = opOf(Kind::Unlink); // moved away
            op.node = node;
            op.dir = nodeAt(parentOf(relFrom));
            op.path = relFrom;
            op.path2.clear();
        }
        if (!(to && !inFrom))
            record(op);
    }
    errno = saved;
    return r;
}

} // namespace

namespace powertrace {

// Expects an absolute path to a folder that exists, since later paths are compared with it as
// text. take() begins with the folder itself, so that is node 0.
void start(const std::string& folder)
{
    const Inside inside;
    const std::lock_guard lock(g_lock);
    g_root = folder;
    while (g_root.size() > 1 && g_root.back() == '/')
        g_root.pop_back();
    g_trace = Trace{};
    g_nodes.clear();
    g_next = 0;
    g_leftOut = 0;
    take("", g_trace.before);
    // Last of all, so that a call in another thread that sees tracing on finds everything above
    // ready.
    g_on.store(true, std::memory_order_release);
}

void mark(const std::string& note)
{
    const std::lock_guard lock(g_lock);
    Op op = opOf(Kind::Mark);
    op.path = note;
    record(op);
}

void leaveOut(std::function<bool(const Op& sync)> leave)
{
    const std::lock_guard lock(g_lock);
    g_leave = std::move(leave);
}

void pretendSyncs(bool on) { g_pretend.store(on, std::memory_order_relaxed); }

// Can still be asked after stop(), which leaves the count alone; start() sets it back.
int leftOut()
{
    const std::lock_guard lock(g_lock);
    return g_leftOut;
}

Trace stop()
{
    // Switched off first, so that new calls go straight through; the lock then waits for a call
    // still being recorded.
    g_on.store(false, std::memory_order_release);
    const std::lock_guard lock(g_lock);
    Trace out = std::move(g_trace);
    g_trace = Trace{};
    g_nodes.clear();
    return out;
}

} // namespace powertrace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset)
{
    static const Pwrite call = real<Pwrite>("pwrite");
    return tracedPwrite(call, fd, buf, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset)
{
    static const Pwrite call = real<Pwrite>("pwrite64");
    return tracedPwrite(call, fd, buf, count, offset);
}

extern "C" ssize_t write(int fd, const void* buf, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write call = real<Write>("write");
    if (!tracing() || !regular(fd))
        return call(fd, buf, count);
    const Inside inside;
    const std::lock_guard lock(g_lock);
    const powertrace::Node node = fileNode(fd);
    struct stat st {};
    const bool appends = (::fcntl(fd, F_GETFL) & O_APPEND) != 0;
    // With O_APPEND the bytes go to the end wherever the position is: at position 0 of a file of
    // 300 bytes the offset is 300. Read before the call, which moves the position and the end.
    const std::int64_t offset = appends ? (::fstat(fd, &st) == 0 ? st.st_size : 0) : ::lseek(fd, 0, SEEK_CUR);
    const ssize_t n = call(fd, buf, count);
    const int saved = errno;
    written(fd, buf, n, offset, node);
    errno = saved;
    return n;
}

// The copy of a table's unchanged records: a write of what it copied.
extern "C" ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t length,
                                   unsigned int flags)
{
    using Copy = ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned int);
    static const Copy call = real<Copy>("copy_file_range");
    if (!tracing() || !regular(out))
        return call(in, inOffset, out, outOffset, length, flags);
    const Inside inside;
    const std::lock_guard lock(g_lock);
    const powertrace::Node node = fileNode(out);
    // Read before the call, which moves on the offsets passed in or, without them, the
    // descriptors' positions.
    const off_t from = inOffset ? *inOffset : ::lseek(in, 0, SEEK_CUR);
    const off_t to = outOffset ? *outOffset : ::lseek(out, 0, SEEK_CUR);
    const ssize_t n = call(in, inOffset, out, outOffset, length, flags);
    const int saved = errno;
    if (n > 0) {
        // The call hands back no bytes, so the n copied ones are read again from the source;
        // pread() leaves its position alone.
        std::string bytes(static_cast<size_t>(n), '\0');
        if (::pread(in, bytes.data(), bytes.size(), from) == n)
            written(out, bytes.data(), n, to, node);
    }
    errno = saved;
    return n;
}

extern "C" int ftruncate(int fd, off_t length)
{
    static const Truncate call = real<Truncate>("ftruncate");
    return tracedTruncate(call, fd, length);
}

extern "C" int ftruncate64(int fd, off_t length)
{
    static const Truncate call = real<Truncate>("ftruncate64");
    return tracedTruncate(call, fd, length);
}

extern "C" int fsync(int fd)
{
    static const Sync call = real<Sync>("fsync");
    return tracedSync(call, fd);
}

extern "C" int fdatasync(int fd)
{
    static const Sync call = real<Sync>("fdatasync");
    return tracedSync(call, fd);
}

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const Rename call = real<Rename>("rename");
    return tracedNames(Kind::Rename, from, to, [&] { return call(from, to); });
}

extern "C" int link(const char* from, const char* to)
{
    using Link = int (*)(const char*, const char*);
    static const Link call = real<Link>("link");
    return tracedNames(Kind::Link, from, to, [&] { return call(from, to); });
}

extern "C" int unlink(const char* path)
{
    using Unlink = int (*)(const char*);
    static const Unlink call = real<Unlink>("unlink");
    return tracedNames(Kind::Unlink, path, nullptr, [&] { return call(path); });
}

extern "C" int unlinkat(int dirfd, const char* path, int flags)
{
    using UnlinkAt = int (*)(int, const char*, int);
    static const UnlinkAt call = real<UnlinkAt>("unlinkat");
    if (!tracing())
        return call(dirfd, path, flags);
    // tracedNames() takes a relative path from the current folder, so dirfd has to be worked in
    // here. The real call still gets the arguments as they came.
    const std::string abs = absolute(path, dirfd);
    return tracedNames((flags & AT_REMOVEDIR) ? Kind::Rmdir : Kind::Unlink, abs.c_str(), nullptr,
                       [&] { return call(dirfd, path, flags); });
}

extern "C" int rmdir(const char* path)
{
    using Rmdir = int (*)(const char*);
    static const Rmdir call = real<Rmdir>("rmdir");
    return tracedNames(Kind::Rmdir, path, nullptr, [&] { return call(path); });
}

extern "C" int mkdir(const char* path, mode_t mode)
{
    using Mkdir = int (*)(const char*, mode_t);
    static const Mkdir call = real<Mkdir>("mkdir");
    const int r = call(path, mode);
    if (r == 0 && tracing()) {
        const Inside inside;
        const std::lock_guard lock(g_lock);
        // Comes after the real call, because made() needs the folder to be there to read its inode
        // number.
        made(absolute(path), true);
    }
    return r;
}

extern "C" char* mkdtemp(char* pattern)
{
    using Mkdtemp = char* (*)(char*);
    static const Mkdtemp call = real<Mkdtemp>("mkdtemp");
    char* r = call(pattern);
    if (r && tracing()) {
        const Inside inside;
        const std::lock_guard lock(g_lock);
        made(absolute(r), true);
    }
    return r;
}

extern "C" int mkostemp(char* pattern, int flags)
{
    using Mkostemp = int (*)(char*, int);
    static const Mkostemp call = real<Mkostemp>("mkostemp");
    return tracedMakeFile(call(pattern, flags), pattern);
}

extern "C" int mkostemp64(char* pattern, int flags)
{
    using Mkostemp = int (*)(char*, int);
    static const Mkostemp call = real<Mkostemp>("mkostemp64");
    return tracedMakeFile(call(pattern, flags), pattern);
}

extern "C" int mkstemp(char* pattern)
{
    using Mkstemp = int (*)(char*);
    static const Mkstemp call = real<Mkstemp>("mkstemp");
    return tracedMakeFile(call(pattern), pattern);
}

extern "C" int mkstemp64(char* pattern)
{
    using Mkstemp = int (*)(char*);
    static const Mkstemp call = real<Mkstemp>("mkstemp64");
    return tracedMakeFile(call(pattern), pattern);
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return tracedOpen(AT_FDCWD, path, flags, mode, false);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return tracedOpen(AT_FDCWD, path, flags, mode, true);
}

extern "C" int openat(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return tracedOpen(dirfd, path, flags, mode, false);
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    // The last argument picks the 64 form. With AT_FDCWD as dirfd, tracedOpen() goes to open64()
    // instead, which means the same.
    return tracedOpen(dirfd, path, flags, mode, true);
}
