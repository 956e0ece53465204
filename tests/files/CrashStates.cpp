/*
 * Works out the disk contents a power cut may leave of a traced run. For each moment of the cut,
 * build() splits the changes made so far into those a sync has secured and those pending, then
 * picks sets of pending ones to keep. Each choice is a vector of Keep, one for each call of the
 * trace, which replay() applies in order to a copy of the tree from before the run. The resulting
 * trees can be written to a real folder with materialize() or flattened with listing(), whose two
 * forms give the same keys and values and so can be compared.
 */
#include "tests/files/CrashStates.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace crashstates {

namespace {

using powertrace::Node;
using powertrace::Op;
using powertrace::Trace;
using powertrace::Tree;
using Kind = Op::Kind;

constexpr std::int64_t kSector = 512;

// The two groups differ in what secures them: build() matches data changes with a later sync of
// the same file, and name changes with a later sync of the folder they were made in.
bool isData(Kind k) { return k == Kind::Write || k == Kind::Truncate; }
bool isName(Kind k)
{
    return k == Kind::Create || k == Kind::Mkdir || k == Kind::Rename || k == Kind::Link || k == Kind::Unlink ||
           k == Kind::Rmdir;
}

// How one change is done in a state: not at all, whole, or only some of its
// 512-byte pieces.
struct Keep {
    // False by default, so a fresh vector of Keep means that every change is lost, and build()
    // only has to switch on what stays.
    bool kept = false;
    // Otherwise one flag for each piece, in the order and number piecesOf() gives for the same
    // write; apply() indexes both together.
    std::vector<bool> pieces; // empty: all of them
};

// The pieces of a write, split at the file's 512-byte boundaries.
std::vector<std::pair<std::int64_t, std::int64_t>> piecesOf(const Op& op)
{
    // A write of 1000 bytes at offset 500 gives 500-512, 512-1024 and 1024-1500: the boundaries
    // are those of the file, not of the write, so the first and last piece may be short. A write
    // of no bytes gives no pieces.
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    const std::int64_t end = op.offset + static_cast<std::int64_t>(op.bytes.size());
    for (std::int64_t at = op.offset; at < end;) {
        const std::int64_t next = std::min(end, (at / kSector + 1) * kSector);
        out.emplace_back(at, next);
        at = next;
    }
    return out;
}

bool under(const std::string& name, const std::string& folder)
{
    // The slash is checked so that "ab" does not count as lying under "a"; the folder itself does
    // not count either, and callers that mean it too compare the name separately.
    return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == '/';
}

// Does one change to the tree, as far as keep lets it. Earlier changes may have been lost, so the
// cases that need an existing name look it up first and do nothing when it is missing or belongs
// to another node.
void apply(Tree& t, const Op& op, const Keep& keep)
{
    switch (op.kind) {
    case Kind::Create:
    case Kind::Mkdir:
        t.names[op.path] = op.node;
        t.nodes[op.node] = Tree::Content{op.kind == Kind::Mkdir, {}};
        break;
    case Kind::Write: {
        // If the file's creation was lost, this makes a content that no name leads to, so the
        // bytes stay out of what materialize() and listing() show.
        std::string& bytes = t.nodes[op.node].bytes;
        const auto pieces = piecesOf(op);
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (!keep.pieces.empty() && !keep.pieces[i])
                continue;
            const auto [from, to] = pieces[i];
            // Grows only as far as a kept piece needs. With the first of two pieces lost in an
            // empty file, the second still lands at 512 and the gap before it reads as zeros; in a
            // longer file the old bytes stay there.
            if (static_cast<std::int64_t>(bytes.size()) < to)
                bytes.resize(static_cast<size_t>(to), '\0');
            bytes.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), op.bytes,
                          static_cast<size_t>(from - op.offset), static_cast<size_t>(to - from));
        }
        break;
    }
    // For a truncate, offset holds the new length; a file made longer is filled with zeros.
    case Kind::Truncate: t.nodes[op.node].bytes.resize(static_cast<size_t>(op.offset), '\0'); break;
    case Kind::Rename: {
        const auto it = t.names.find(op.path);
        // A negative node stands for no particular file and matches whatever has the name.
        if (it == t.names.end() || (op.node >= 0 && it->second != op.node))
            break;
        // A folder takes everything below it along: renaming "a" to "b" turns "a/x" into "b/x".
        // The moved names are set aside first, then leftovers under the target are erased, and
        // only then are the moved ones put in; erasing later would remove them again.
        std::vector<std::pair<std::string, Node>> moved;
        for (auto n = t.names.begin(); n != t.names.end();) {
            if (n->first == op.path || under(n->first, op.path)) {
                moved.emplace_back(op.path2 + n->first.substr(op.path.size()), n->second);
                n = t.names.erase(n);
            } else {
                ++n;
            }
        }
        for (auto n = t.names.begin(); n != t.names.end();)
            n = under(n->first, op.path2) ? t.names.erase(n) : std::next(n);
        for (const auto& [name, node] : moved)
            t.names[name] = node;
        break;
    }
    case Kind::Link: {
        const auto it = t.names.find(op.path);
        if (it != t.names.end() && it->second == op.node)
            t.names[op.path2] = op.node;
        break;
    }
    case Kind::Unlink: {
        const auto it = t.names.find(op.path);
        if (it != t.names.end() && (op.node < 0 || it->second == op.node))
            t.names.erase(it);
        break;
    }
    case Kind::Rmdir:
        // A folder whose removals of names were lost goes with them.
        for (auto n = t.names.begin(); n != t.names.end();)
            n = n->first == op.path || under(n->first, op.path) ? t.names.erase(n) : std::next(n);
        break;
    // Syncs change nothing here, since build() has already counted their effect in deciding which
    // changes are kept.
    case Kind::SyncFile:
    case Kind::SyncFolder:
    case Kind::Mark: break;
    }
}

Tree replay(const Trace& trace, const std::vector<Keep>& keep)
{
    // Starts from a copy, so one trace can be replayed for any number of states.
    Tree t = trace.before;
    for (size_t i = 0; i < trace.ops.size() && i < keep.size(); ++i)
        if (keep[i].kept)
            apply(t, trace.ops[i], keep[i]);
    return t;
}

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Create: return "create";
    case Kind::Mkdir: return "mkdir";
    case Kind::Write: return "write";
    case Kind::Truncate: return "truncate";
    case Kind::SyncFile: return "sync file";
    case Kind::SyncFolder: return "sync folder";
    case Kind::Rename: return "rename";
    case Kind::Link: return "link";
    case Kind::Unlink: return "unlink";
    case Kind::Rmdir: return "rmdir";
    case Kind::Mark: return "mark";
    }
    return "?";
}

// Gives the text used in state names, such as "write A.DBF (1000 bytes at 500)".
std::string describe(const Op& op)
{
    std::string s = kindName(op.kind);
    if (!op.path.empty())
        s += " " + op.path;
    if (!op.path2.empty())
        s += " -> " + op.path2;
    if (op.kind == Kind::Write)
        s += " (" + std::to_string(op.bytes.size()) + " bytes at " + std::to_string(op.offset) + ")";
    return s;
}

} // namespace

std::vector<State> build(const Trace& trace, const Options& options)
{
    const std::vector<Op>& ops = trace.ops;
    const size_t n = ops.size();
    constexpr size_t never = std::numeric_limits<size_t>::max();

    // For each change, the first sync after it that brings it to the disk.
    std::vector<size_t> syncedAt(n, never);
    {
        // Walking backwards, each map holds the nearest sync that follows the current call. With
        // write, sync, write, sync on one file, the writes at 0 and 2 get 1 and 3. A file's sync
        // does nothing for its name: a create is looked up by its folder.
        std::map<Node, size_t> nextFileSync;
        std::map<Node, size_t> nextFolderSync;
        for (size_t i = n; i-- > 0;) {
            const Op& op = ops[i];
            if (op.kind == Kind::SyncFile)
                nextFileSync[op.node] = i;
            else if (op.kind == Kind::SyncFolder)
                nextFolderSync[op.node] = i;
            else if (isData(op.kind) && nextFileSync.count(op.node))
                syncedAt[i] = nextFileSync[op.node];
            else if (isName(op.kind) && nextFolderSync.count(op.dir))
                syncedAt[i] = nextFolderSync[op.dir];
        }
    }

    // The moments of the cut: just before and just after each sync (it
    // has returned), after each note, and at the end. Between two of them
    // the disk's state is one of those of the cut before the next sync.
    std::set<size_t> cuts{n};
    // A cut is the number of calls already made, so a sync at index 3 gives the cuts 3 (not yet
    // done) and 4 (returned). The set drops doubles, as when two syncs follow each other.
    for (size_t i = 0; i < n; ++i) {
        if (ops[i].kind == Kind::SyncFile || ops[i].kind == Kind::SyncFolder)
            cuts.insert(i);
        if (ops[i].kind == Kind::SyncFile || ops[i].kind == Kind::SyncFolder || ops[i].kind == Kind::Mark)
            cuts.insert(i + 1);
    }

    std::vector<State> states;
    for (const size_t cut : cuts) {
        std::vector<size_t> pending;
        std::vector<Keep> base(n);
        std::vector<std::string> marks;
        for (size_t i = 0; i < cut; ++i) {
            const Op& op = ops[i];
            if (op.kind == Kind::Mark)
                marks.push_back(op.path);
            if (!isData(op.kind) && !isName(op.kind))
                continue;
            // The sync itself must lie before the cut: with a sync at 3, the change is still
            // pending at cut 3 and fixed at cut 4. A change without a later sync has the largest
            // value and stays pending at each cut.
            if (syncedAt[i] < cut)
                base[i].kept = true;
            else
                pending.push_back(i);
        }
        const std::string where = "power cut after " + std::to_string(cut) + " of " + std::to_string(n) + " calls" +
                                  (cut > 0 ? " (" + describe(ops[cut - 1]) + ")" : std::string()) + ", ";

        // Takes its own copy of keep, because a kept replacing rename may force earlier pending
        // writes to the same file back to whole, even ones the caller had torn or dropped.
        auto add = [&](std::vector<Keep> keep, const std::string& what) {
            if (options.replacingRenameFlushes) {
                for (const size_t r : pending) {
                    if (!keep[r].kept || ops[r].kind != Kind::Rename || !ops[r].replaces)
                        continue;
                    for (const size_t d : pending)
                        if (d < r && isData(ops[d].kind) && ops[d].node == ops[r].node)
                            keep[d] = Keep{true, {}};
                }
            }
            states.push_back(State{where + what, replay(trace, keep), marks});
        };

        add(base, "nothing unsynced kept");
        // With nothing pending the disk can be in one state only, which was just added; the code
        // below relies on at least one pending change.
        if (pending.empty())
            continue;
        {
            std::vector<Keep> all = base;
            for (const size_t i : pending)
                all[i].kept = true;
            add(all, "all " + std::to_string(pending.size()) + " unsynced changes kept");
        }
        const size_t count = pending.size();
        // A few changes: every part of them.
        if (count <= static_cast<size_t>(options.everySubsetUpTo)) {
            // None and all were added above, so the bits run from 1 to 2^count - 2: three pending
            // changes give six more states. Bit j belongs to pending[j], so the name reads from
            // the oldest change on, and subset 1 of three is "100".
            for (size_t subset = 1; subset + 1 < (size_t{1} << count); ++subset) {
                std::vector<Keep> keep = base;
                std::string which;
                for (size_t j = 0; j < count; ++j) {
                    keep[pending[j]].kept = (subset >> j) & 1;
                    which += keep[pending[j]].kept ? '1' : '0';
                }
                add(keep, "unsynced kept: " + which);
            }
        }
        // Each write of several sectors torn, the rest kept: its first
        // sectors only, or its last ones only.
        {
            size_t torn = 0;
            for (const size_t i : pending) {
                const size_t pieces = ops[i].kind == Kind::Write ? piecesOf(ops[i]).size() : 0;
                // Only writes of two pieces or more reach the counter, so smaller ones do not use
                // up the limit.
                if (pieces < 2 || torn++ >= static_cast<size_t>(std::max(options.singles, 0)))
                    continue;
                for (const bool head : {true, false}) {
                    std::vector<Keep> keep = base;
                    for (const size_t j : pending)
                        keep[j].kept = true;
                    // The first half is rounded up: of three pieces, the head case keeps the first
                    // two and the tail case only the last.
                    keep[i].pieces.assign(pieces, !head);
                    for (size_t p = 0; p < (pieces + 1) / 2; ++p)
                        keep[i].pieces[p] = head;
                    add(keep, "all unsynced kept, " + describe(ops[i]) + " torn, " +
                                  (head ? "its first sectors only" : "its last sectors only"));
                }
            }
        }
        // Many changes: each one lost alone, and each one kept alone.
        if (count > static_cast<size_t>(options.everySubsetUpTo)) {
            const size_t singles = std::min<size_t>(static_cast<size_t>(std::max(options.singles, 0)), count);
            std::set<size_t> picked;
            // Spreads the picks evenly and includes the first and the last change: 12 of 25
            // pending gives 0, 2, 4 and so on up to 24. A single pick takes the first, which also
            // avoids dividing by zero.
            for (size_t k = 0; k < singles; ++k)
                picked.insert(singles > 1 ? k * (count - 1) / (singles - 1) : 0);
            for (const size_t j : picked) {
                std::vector<Keep> allBut = base;
                std::vector<Keep> only = base;
                for (size_t i = 0; i < count; ++i)
                    allBut[pending[i]].kept = i != j;
                only[pending[j]].kept = true;
                add(allBut, "all unsynced but " + describe(ops[pending[j]]) + " kept");
                add(only, "only " + describe(ops[pending[j]]) + " of the unsynced kept");
            }
        }
        // Prefixes: the disk wrote in the order of the calls and stopped.
        const size_t wanted = std::min<size_t>(static_cast<size_t>(std::max(options.prefixes, 0)), count - 1);
        std::set<size_t> lengths;
        // Spaced evenly and never all of them: 20 pending with 8 wanted gives 2, 4, 6, 8, 11, 13,
        // 15 and 17.
        for (size_t k = 1; k <= wanted; ++k)
            lengths.insert(std::max<size_t>(1, k * count / (wanted + 1)));
        if (count <= static_cast<size_t>(options.everySubsetUpTo))
            lengths.clear(); // among the subsets
        for (const size_t length : lengths) {
            std::vector<Keep> keep = base;
            for (size_t j = 0; j < length; ++j)
                keep[pending[j]].kept = true;
            add(keep, "the first " + std::to_string(length) + " of " + std::to_string(count) + " unsynced kept");
            const Op& last = ops[pending[length - 1]];
            if (last.kind == Kind::Write) {
                const size_t pieces = piecesOf(last).size();
                if (pieces > 1) {
                    // add() worked on a copy, so changing keep here leaves the untorn state just
                    // added as it was.
                    keep[pending[length - 1]].pieces.assign(pieces, false);
                    for (size_t p = 0; p < (pieces + 1) / 2; ++p)
                        keep[pending[length - 1]].pieces[p] = true;
                    add(keep, "the first " + std::to_string(length) + " of " + std::to_string(count) +
                                  " unsynced kept, the last torn");
                }
            }
        }
        // Random halves, some writes torn.
        for (int h = 0; h < options.halves; ++h) {
            // Each cut and half gets its own generator, so a state depends on the seed, the cut
            // and the half, not on how many numbers earlier states drew.
            std::mt19937 random(options.seed * 1000003u + static_cast<unsigned>(cut) * 7919u +
                                static_cast<unsigned>(h));
            std::vector<Keep> keep = base;
            for (const size_t i : pending) {
                keep[i].kept = random() % 2 == 0;
                const size_t pieces = ops[i].kind == Kind::Write ? piecesOf(ops[i]).size() : 0;
                if (keep[i].kept && pieces > 1 && random() % 3 == 0) {
                    keep[i].pieces.resize(pieces);
                    for (size_t p = 0; p < pieces; ++p)
                        keep[i].pieces[p] = random() % 2 == 0;
                }
            }
            add(keep, "random half " + std::to_string(h + 1) + " (seed " + std::to_string(options.seed) + ")");
        }
    }
    return states;
}

Tree everything(const Trace& trace) { return replay(trace, std::vector<Keep>(trace.ops.size(), Keep{true, {}})); }

// Counts on the names coming with a folder before its contents, so that the folder exists when
// they are made.
void materialize(const Tree& tree, const std::string& folder)
{
    std::map<Node, std::string> made;
    for (const auto& [name, node] : tree.names) {
        if (name.empty())
            continue;
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) {
            const auto parent = tree.names.find(name.substr(0, slash));
            if (parent == tree.names.end() || !tree.nodes.at(parent->second).folder)
                continue; // its folder's making was lost
        }
        const std::string path = folder + "/" + name;
        const Tree::Content& content = tree.nodes.at(node);
        if (content.folder) {
            ::mkdir(path.c_str(), 0755);
            continue;
        }
        // A node that already has a file on disk gets this name as a hard link, so both names
        // share one file as in the tree.
        if (const auto first = made.find(node); first != made.end()) {
            ::link(first->second.c_str(), path.c_str());
            continue;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Also reached when a folder further up was lost: "a/b" may still be in the tree without
        // "a", so it was never made and "a/b/c" cannot be opened.
        if (fd < 0)
            continue;
        // One write() may take fewer bytes than asked, so the rest is offered again until all is
        // written or an error stops it.
        for (size_t done = 0; done < content.bytes.size();) {
            const ssize_t w = ::write(fd, content.bytes.data() + done, content.bytes.size() - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        ::close(fd);
        made[node] = path;
    }
}

std::map<std::string, std::string> listing(const Tree& tree)
{
    std::map<std::string, std::string> out;
    for (const auto& [name, node] : tree.names) {
        if (name.empty())
            continue;
        const size_t slash = name.rfind('/');
        // Looks for the parent in out, not in the tree, so a lost folder hides everything below
        // it, at any depth.
        if (slash != std::string::npos && !out.count(name.substr(0, slash)))
            continue;
        const Tree::Content& content = tree.nodes.at(node);
        out[name] = content.folder ? std::string("D") : "F" + content.bytes;
    }
    return out;
}

namespace {
void listInto(const std::string& folder, const std::string& rel, std::map<std::string, std::string>& out)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    // The names are collected and the folder closed before going deeper, so nested folders do not
    // each hold a descriptor open.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const std::string key = rel.empty() ? name : rel + "/" + name;
        struct stat st {};
        // lstat does not follow symbolic links, so a link to a folder is not walked into.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            out[key] = "D";
            listInto(path, key, out);
            continue;
        }
        std::string bytes;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buf[65536];
            ssize_t r;
            while ((r = ::read(fd, buf, sizeof buf)) > 0)
                bytes.append(buf, static_cast<size_t>(r));
            ::close(fd);
        }
        out[key] = "F" + bytes;
    }
}
} // namespace

std::map<std::string, std::string> listing(const std::string& folder)
{
    std::map<std::string, std::string> out;
    // The empty start keeps the folder's own path out of the keys, which makes them match those of
    // the listing of a tree. A folder that cannot be opened gives an empty map.
    listInto(folder, "", out);
    return out;
}

} // namespace crashstates
