// Building NTX indexes: the keys of every record read in one pass over the
// table, sorted (on a few threads for a large table), and the B-tree written
// bottom-up page by page beside the index file, which is then renamed into
// place.

#include "tables/NtxIndex.h"

#include "tables/Bytes.h"
#include "tables/DbError.h"
#include "tables/NtxLayout.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tables {

using namespace bytes;
using namespace ntx;

namespace {

const QString kCreateIndex = QStringLiteral("Index anlegen");

} // namespace

namespace {

// Cores this process may run on (fewer than the machine has under taskset).
size_t usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// How many threads share the work on n records: one for small tables, where
// starting threads costs more than it saves.
size_t workersFor(size_t n)
{
    if (n < 100000)
        return 1;
    return std::min<size_t>(usableCores(), 8);
}

// Runs tasks on a few threads (this one among them) until no task is left,
// including those that tasks add while they run. The first exception thrown
// by a task is thrown by run(); the tasks still queued are then dropped.
class TaskPool {
public:
    explicit TaskPool(size_t threads) : m_threads(std::max<size_t>(threads, 1)) {}

    void add(std::function<void()> task)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

    void run()
    {
        std::vector<std::thread> threads;
        for (size_t i = 1; i < m_threads; ++i) {
            try {
                threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // no more threads to be had: the others do the work
            }
        }
        work();
        for (std::thread& t : threads)
            t.join();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_active == 0; });
            if (m_queue.empty())
                return;
            std::function<void()> task = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_active;
            const bool skip = m_error != nullptr;
            lock.unlock();
            std::exception_ptr error;
            if (!skip) {
                try {
                    task();
                } catch (...) {
                    error = std::current_exception();
                }
            }
            task = nullptr;
            lock.lock();
            if (error && !m_error)
                m_error = error;
            if (--m_active == 0 && m_queue.empty())
                m_wake.notify_all();
        }
    }

    size_t m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    size_t m_active = 0;
    std::exception_ptr m_error;
};

// The sort works on entries of fixed width laid out one after the other: the
// key as stored, then the record number big-endian. Ordered bytewise over
// the whole entry, equal keys come in record order, and no two entries are
// equal, so the order is the same however the work is split.
constexpr size_t kMaxEntry = 256 + 4;
constexpr size_t kSmallRun = 40; // sorted by insertion
constexpr size_t kOwnTask = 1u << 14; // a part this large is a task of its own

void insertionSort(char* base, size_t n, size_t w, size_t depth)
{
    char tmp[kMaxEntry];
    const size_t len = w - depth;
    for (size_t i = 1; i < n; ++i) {
        char* cur = base + i * w;
        if (std::memcmp(cur - w + depth, cur + depth, len) <= 0)
            continue;
        std::memcpy(tmp, cur, w);
        size_t j = i - 1;
        while (j > 0 && std::memcmp(base + (j - 1) * w + depth, tmp + depth, len) > 0)
            --j;
        std::memmove(base + (j + 1) * w, base + j * w, (i - j) * w);
        std::memcpy(base + j * w, tmp, w);
    }
}

using Spawn = std::function<void(char*, size_t, size_t)>;

// Most significant byte first, in place: the entries are dealt into 256
// buckets by the byte at depth, then each bucket is sorted by the next byte.
// Large buckets go to spawn (another thread) when one is given.
void radixSort(char* base, size_t n, size_t w, size_t depth, const Spawn* spawn)
{
    for (;;) {
        if (n <= kSmallRun) {
            if (n > 1 && depth < w)
                insertionSort(base, n, w, depth);
            return;
        }
        if (depth >= w)
            return;
        size_t count[256] = {};
        const auto* p = reinterpret_cast<const unsigned char*>(base) + depth;
        for (size_t i = 0; i < n; ++i)
            ++count[p[i * w]];
        if (count[p[0]] == n) {
            ++depth; // every entry has this byte: it decides nothing
            continue;
        }
        size_t start[257];
        start[0] = 0;
        for (int b = 0; b < 256; ++b)
            start[b + 1] = start[b] + count[b];
        size_t next[256];
        std::memcpy(next, start, sizeof next);
        char bufA[kMaxEntry], bufB[kMaxEntry];
        for (unsigned b = 0; b < 256; ++b) {
            while (next[b] < start[b + 1]) {
                char* slot = base + next[b] * w;
                unsigned c = static_cast<unsigned char>(slot[depth]);
                if (c == b) {
                    ++next[b];
                    continue;
                }
                // Carry the entry round its cycle until one for this slot turns up.
                char* carried = bufA;
                char* spare = bufB;
                std::memcpy(carried, slot, w);
                do {
                    while (static_cast<unsigned char>(base[next[c] * w + depth]) == c)
                        ++next[c];
                    char* dst = base + next[c] * w;
                    ++next[c];
                    const unsigned c2 = static_cast<unsigned char>(dst[depth]);
                    std::memcpy(spare, dst, w);
                    std::memcpy(dst, carried, w);
                    std::swap(carried, spare);
                    c = c2;
                } while (c != b);
                std::memcpy(slot, carried, w);
                ++next[b];
            }
        }
        for (int b = 0; b < 256; ++b) {
            const size_t m = count[b];
            if (m < 2)
                continue;
            char* part = base + start[b] * w;
            if (spawn && m >= kOwnTask)
                (*spawn)(part, m, depth + 1);
            else
                radixSort(part, m, w, depth + 1, nullptr);
        }
        return;
    }
}

// Bytes at the front that every key shares ("Filiale ...").
size_t commonPrefix(const char* base, size_t n, size_t w, size_t keySize)
{
    if (n < 2)
        return 0;
    size_t common = keySize;
    for (size_t i = 1; i < n && common > 0; ++i) {
        const char* b = base + i * w;
        if (std::memcmp(base, b, common) == 0)
            continue;
        size_t j = 0;
        while (j < common && base[j] == b[j])
            ++j;
        common = j;
    }
    return common;
}

class TreeWriter {
public:
    TreeWriter(AtomicFile& out, int keySize, const char* entries, size_t width, std::uint64_t count)
        : m_out(out), m_keySize(keySize), m_itemSize(keySize + 8), m_max(maxItemsFor(keySize)), m_entries(entries),
          m_width(width), m_count(count)
    {
        m_buffer.reserve(kFlush + kPageSize);
    }

    int maxItems() const { return m_max; }

    // Capacity of a subtree of the given height.
    std::uint64_t capacity(int height) const
    {
        std::uint64_t c = static_cast<std::uint64_t>(m_max);
        for (int h = 1; h < height; ++h) {
            c = static_cast<std::uint64_t>(m_max) + static_cast<std::uint64_t>(m_max + 1) * c;
            if (c > (1ULL << 40))
                return c;
        }
        return c;
    }

    std::uint32_t writeTree()
    {
        int height = 1;
        while (capacity(height) < m_count)
            ++height;
        const std::uint32_t root = write(0, m_count, height);
        flush();
        return root;
    }

private:
    static constexpr size_t kFlush = 1 << 20;

    // Writes the subtree for entries [begin, begin+count) and returns the
    // offset of its top page. Children go to disk before their parent.
    std::uint32_t write(std::uint64_t begin, std::uint64_t count, int height)
    {
        std::vector<std::uint32_t> children;
        std::vector<std::uint64_t> separators;
        if (height > 1) {
            const std::uint64_t childCap = capacity(height - 1);
            std::uint64_t c = (count + 1 + childCap) / (childCap + 1);
            if (c < 2)
                c = 2;
            const std::uint64_t rest = count - (c - 1);
            const std::uint64_t base = rest / c;
            const std::uint64_t extra = rest % c;
            std::uint64_t pos = begin;
            children.reserve(c);
            separators.reserve(c);
            for (std::uint64_t j = 0; j < c; ++j) {
                const std::uint64_t k = base + (j < extra ? 1 : 0);
                children.push_back(write(pos, k, height - 1));
                pos += k;
                if (j + 1 < c)
                    separators.push_back(pos++);
            }
            return emitPage(separators.data(), separators.size(), children.data());
        }
        return emitRun(begin, count);
    }

    void fillItem(char* it, std::uint32_t childOffset, std::uint64_t entry)
    {
        const char* e = m_entries + entry * m_width;
        const auto ks = static_cast<size_t>(m_keySize);
        put32(it, childOffset);
        const std::uint32_t recno = (static_cast<std::uint32_t>(static_cast<unsigned char>(e[ks])) << 24) |
                                    (static_cast<std::uint32_t>(static_cast<unsigned char>(e[ks + 1])) << 16) |
                                    (static_cast<std::uint32_t>(static_cast<unsigned char>(e[ks + 2])) << 8) |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(e[ks + 3]));
        put32(it + 4, recno);
        std::memcpy(it + 8, e, ks);
    }

    char* newPage(int n)
    {
        const size_t at = m_buffer.size();
        m_buffer.resize(at + kPageSize);
        char* page = m_buffer.data() + at;
        std::memset(page, 0, kPageSize);
        put16(page, static_cast<std::uint32_t>(n));
        const int slotBase = 2 + 2 * (m_max + 1);
        for (int i = 0; i <= m_max; ++i)
            put16(page + 2 + 2 * i, static_cast<std::uint32_t>(slotBase + i * m_itemSize));
        return page + slotBase;
    }

    std::uint32_t finishPage()
    {
        const std::uint32_t offset = m_nextOffset;
        m_nextOffset += kPageSize;
        if (m_buffer.size() >= kFlush)
            flush();
        return offset;
    }

    // A leaf with the entries [begin, begin+count).
    std::uint32_t emitRun(std::uint64_t begin, std::uint64_t count)
    {
        char* items = newPage(static_cast<int>(count));
        for (std::uint64_t i = 0; i < count; ++i)
            fillItem(items + i * static_cast<size_t>(m_itemSize), 0, begin + i);
        return finishPage();
    }

    // A branch: separator i with child i before it, the last child after.
    std::uint32_t emitPage(const std::uint64_t* entries, size_t n, const std::uint32_t* children)
    {
        char* items = newPage(static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            fillItem(items + i * static_cast<size_t>(m_itemSize), children[i], entries[i]);
        put32(items + n * static_cast<size_t>(m_itemSize), children[n]);
        return finishPage();
    }

    void flush()
    {
        if (m_buffer.empty())
            return;
        m_out.pwrite(m_buffer.data(), m_buffer.size(), m_flushedTo);
        m_flushedTo += static_cast<off_t>(m_buffer.size());
        m_buffer.clear();
    }

    AtomicFile& m_out;
    int m_keySize;
    int m_itemSize;
    int m_max;
    const char* m_entries;
    size_t m_width;
    std::uint64_t m_count;
    std::vector<char> m_buffer;
    std::uint32_t m_nextOffset = kPageSize;
    off_t m_flushedTo = kPageSize;
};

// The entries in memory of their own from the system, not from the heap:
// given back whole when freed, so that the heap of a process that builds
// again (a second import) has not kept a large earlier build's memory.
struct Unmap {
    size_t bytes = 0;
    void operator()(char* p) const { ::munmap(p, bytes); }
};
using Entries = std::unique_ptr<char[], Unmap>;

Entries mapEntries(size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return Entries(static_cast<char*>(p), Unmap{bytes});
}

struct BuildJob {
    BuildJob(const NtxIndex::IndexDefinition& definition, const DbfFile& table)
        : definition(definition), expr(definition.expression, table, kCreateIndex, definition.path),
          keySize(static_cast<size_t>(expr.keySize())), width(keySize + 4)
    {}
    NtxIndex::IndexDefinition definition;
    KeyExpression expr;
    size_t keySize;
    size_t width;
    Entries entries;
    std::unique_ptr<AtomicFile> out;
    std::atomic<size_t> pending{0};
};

void writeIndex(BuildJob& job, std::uint64_t count)
{
    TreeWriter writer(*job.out, static_cast<int>(job.keySize), job.entries.get(), job.width, count);
    const std::uint32_t root = writer.writeTree();
    job.entries.reset();

    char header[kPageSize];
    std::memset(header, 0, sizeof header);
    put16(header, 0x0006);
    put16(header + 2, 1);
    put32(header + 4, root);
    put32(header + 8, 0);
    put16(header + 12, static_cast<std::uint32_t>(job.keySize + 8));
    put16(header + 14, static_cast<std::uint32_t>(job.keySize));
    put16(header + 16,
          static_cast<std::uint32_t>(job.expr.kind() == KeyExpression::Kind::Numeric ? job.expr.decimals() : 0));
    put16(header + 18, static_cast<std::uint32_t>(writer.maxItems()));
    put16(header + 20, static_cast<std::uint32_t>(writer.maxItems() / 2));
    const QByteArray e = job.definition.expression.toLatin1();
    std::memcpy(header + 22, e.constData(), static_cast<size_t>(e.size()));
    job.out->pwrite(header, sizeof header, 0);
}

} // namespace

void NtxIndex::build(const QString& path, const QString& expression, const DbfFile& table)
{
    buildAll({{path, expression}}, table);
}

void NtxIndex::buildAll(const std::vector<IndexDefinition>& definitions, const DbfFile& table)
{
    std::vector<std::unique_ptr<BuildJob>> jobs;
    for (const IndexDefinition& definition : definitions) {
        jobs.push_back(std::make_unique<BuildJob>(definition, table));
        if (definition.expression.toLatin1().size() > 255)
            throw DbError(kCreateIndex, definition.path, QStringLiteral("Schlüsselausdruck zu lang"));
    }
    if (jobs.empty())
        return;
    table.flush();
    const std::uint32_t total = table.recordCount();
    const auto recLen = static_cast<size_t>(table.recordLength());
    for (auto& job : jobs) {
        job->entries = mapEntries(std::max<size_t>(static_cast<size_t>(total) * job->width, 1));
        job->out = std::make_unique<AtomicFile>(job->definition.path, kCreateIndex, files::Durability::ProcessDeath);
    }

    // One read of the table, in parts side by side: every record, deleted
    // ones too (as other xBase programs build and expect them), gets its
    // entry in each index at its own place.
    const size_t workers = workersFor(total);
    {
        TaskPool pool(workers);
        const size_t parts = workers;
        for (size_t p = 0; p < parts; ++p) {
            const auto first = static_cast<std::uint32_t>(1 + static_cast<std::uint64_t>(total) * p / parts);
            const auto last = static_cast<std::uint32_t>(static_cast<std::uint64_t>(total) * (p + 1) / parts);
            pool.add([&, first, last] {
                constexpr std::uint32_t chunk = 256;
                std::vector<char> buf(static_cast<size_t>(chunk) * recLen);
                for (std::uint64_t at = first; at <= last; at += chunk) {
                    const auto r0 = static_cast<std::uint32_t>(at);
                    const std::uint32_t n = std::min<std::uint32_t>(chunk, last - r0 + 1);
                    table.readRecords(r0, n, buf.data());
                    for (auto& job : jobs) {
                        const size_t w = job->width, ks = job->keySize;
                        char* e = job->entries.get() + static_cast<size_t>(r0 - 1) * w;
                        for (std::uint32_t i = 0; i < n; ++i, e += w) {
                            job->expr.keyOf(buf.data() + static_cast<size_t>(i) * recLen, e);
                            const std::uint32_t recno = r0 + i;
                            e[ks] = static_cast<char>(recno >> 24);
                            e[ks + 1] = static_cast<char>(recno >> 16);
                            e[ks + 2] = static_cast<char>(recno >> 8);
                            e[ks + 3] = static_cast<char>(recno);
                        }
                    }
                }
            });
        }
        pool.run();
    }

    // Each index sorted, its large buckets on other threads; the last part
    // of an index to be sorted hands it on to be written.
    TaskPool pool(workers);
    std::vector<std::unique_ptr<Spawn>> spawns;
    for (auto& jobPtr : jobs) {
        BuildJob* job = jobPtr.get();
        auto done = [&pool, job, total] {
            if (--job->pending == 0)
                pool.add([job, total] { writeIndex(*job, total); });
        };
        spawns.push_back(std::make_unique<Spawn>());
        Spawn* spawn = spawns.back().get();
        *spawn = [&pool, job, done, spawn](char* base, size_t n, size_t depth) {
            ++job->pending;
            pool.add([job, done, base, n, depth, spawn] {
                radixSort(base, n, job->width, depth, spawn);
                done();
            });
        };
        job->pending = 1;
        pool.add([job, total, done, spawn] {
            char* base = job->entries.get();
            const size_t depth = commonPrefix(base, total, job->width, job->keySize);
            radixSort(base, total, job->width, depth, spawn);
            done();
        });
    }
    pool.run();

    for (auto& job : jobs)
        job->out->commit();
}

} // namespace tables
