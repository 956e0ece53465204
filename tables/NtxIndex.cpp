#include "NtxIndex.h"

#include "Bytes.h"
#include "DbError.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <cstdlib>
#include <new>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tables {

using namespace bytes;

namespace {

const QString kOpenIndex = QStringLiteral("Index öffnen");
const QString kCreateIndex = QStringLiteral("Index anlegen");
const QString kSeek = QStringLiteral("Suchen im Index");

constexpr int kPageSize = 1024;
constexpr int kMaxDepth = 32;

// Keys per page as Clipper and Harbour lay them out.
int maxItemsFor(int keySize)
{
    int max = 1022 / (keySize + 10) - 1;
    if (max > 2 && (max % 2) != 0)
        --max;
    return max;
}

struct Header {
    std::uint16_t signature;
    std::uint32_t root;
    int itemSize;
    int keySize;
    int decimals;
    int maxItems;
    QString expression;
};

Header readHeader(int fd, const QString& path, std::uint64_t fileSize)
{
    if (fileSize == 0)
        throw DbError(kOpenIndex, path, QStringLiteral("Die Indexdatei ist leer (0 Byte)"));
    if (fileSize < static_cast<std::uint64_t>(kPageSize))
        throw DbError(kOpenIndex, path, QStringLiteral("Indexkopf zu kurz"));
    char h[kPageSize];
    int err = 0;
    if (!preadAll(fd, h, sizeof h, 0, err))
        throw DbError(kOpenIndex, path, QStringLiteral("Indexkopf kann nicht gelesen werden"));
    Header r{};
    r.signature = le16(h);
    r.root = le32(h + 4);
    r.itemSize = le16(h + 12);
    r.keySize = le16(h + 14);
    r.decimals = le16(h + 16);
    r.maxItems = le16(h + 18);
    int len = 0;
    while (len < 256 && h[22 + len] != 0)
        ++len;
    r.expression = QString::fromLatin1(h + 22, len).trimmed();
    // Plain Clipper indexes (0x0006, Summer '87: 0x0003), also with the
    // condition or partial bits set by later versions.
    const std::uint16_t base = r.signature & 0x0007;
    if ((base != 0x0006 && base != 0x0003) || (r.signature & 0xFF00) != 0)
        throw DbError(kOpenIndex, path, QStringLiteral("Keine Clipper-Indexdatei (Kennung 0x%1)").arg(r.signature, 4, 16, QLatin1Char('0')));
    if (r.keySize < 1 || r.keySize > 256 || r.itemSize != r.keySize + 8)
        throw DbError(kOpenIndex, path, QStringLiteral("Schlüssellänge %1 ist ungültig").arg(r.keySize));
    if (r.maxItems < 2 || 2 + 2 * (r.maxItems + 1) + (r.maxItems + 1) * r.itemSize > kPageSize)
        throw DbError(kOpenIndex, path, QStringLiteral("Schlüssel je Seite (%1) sind ungültig").arg(r.maxItems));
    if (r.expression.isEmpty())
        throw DbError(kOpenIndex, path, QStringLiteral("Indexkopf ohne Schlüsselausdruck"));
    if (r.root < kPageSize || static_cast<std::uint64_t>(r.root) + kPageSize > fileSize)
        throw DbError(kOpenIndex, path, QStringLiteral("Wurzelseite liegt außerhalb der Datei"));
    return r;
}

std::uint64_t sizeOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

int openIndexFile(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw DbError(kOpenIndex, path,
                      err == ENOENT ? QStringLiteral("Indexdatei nicht gefunden") : QString::fromLocal8Bit(std::strerror(err)));
    }
    return fd;
}

QString expressionOf(const QString& path)
{
    const int fd = openIndexFile(path);
    try {
        const Header h = readHeader(fd, path, sizeOf(fd));
        ::close(fd);
        return h.expression;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace

// --- KeyExpression ------------------------------------------------------

KeyExpression::KeyExpression(const QString& expression, const DbfFile& table, const QString& operation, const QString& file)
    : m_text(expression)
{
    const QStringList parts = expression.split(QLatin1Char('+'));
    bool text = false;
    for (QString part : parts) {
        part = part.trimmed();
        const int arrow = part.indexOf(QLatin1String("->"));
        if (arrow >= 0)
            part = part.mid(arrow + 2).trimmed();
        const int idx = table.fieldIndex(part);
        if (part.isEmpty() || idx < 0)
            throw DbError(operation, file, QStringLiteral("Schlüsselausdruck \"%1\": Feld \"%2\" gibt es nicht").arg(expression, part));
        const DbfFile::Field& f = table.fieldLayout()[static_cast<size_t>(idx)];
        m_parts.push_back({f.offset, f.def.width});
        if (f.def.type == 'C' || f.def.type == 'D') {
            text = true;
        } else if (parts.size() > 1) {
            throw DbError(operation, file, QStringLiteral("Schlüsselausdruck \"%1\" verbindet Felder verschiedenen Typs").arg(expression));
        } else if (f.def.type == 'N') {
            m_kind = Kind::Numeric;
            m_decimals = f.def.decimals;
            m_numWidth = f.def.width;
        } else {
            m_kind = Kind::Logical;
        }
        m_keySize += f.def.width;
    }
    if (text)
        m_kind = Kind::Text;
    if (m_kind == Kind::Logical)
        m_keySize = 1;
    if (m_keySize > 256)
        throw DbError(operation, file, QStringLiteral("Schlüssel länger als 256 Zeichen"));
}

QByteArray KeyExpression::numericKey(double value, int size, int decimals)
{
    if (value == 0.0 || std::isnan(value))
        value = 0.0;
    std::vector<char> buf(static_cast<size_t>(size) + 64);
    const int n = std::snprintf(buf.data(), buf.size(), "%*.*f", size, decimals, value);
    QByteArray s;
    if (n < 0 || n > size)
        s = QByteArray(size, '*');
    else
        s = QByteArray(buf.data(), n);
    bool negative = false;
    for (char& c : s) {
        if (c == ' ') {
            c = '0';
        } else if (c == '-') {
            c = '0';
            negative = true;
        }
    }
    if (negative) {
        for (char& c : s) {
            if (c >= '0' && c <= '9')
                c = static_cast<char>(44 - (c - '0'));
        }
    }
    return s;
}

bool KeyExpression::integerKey(const char* field, char* out) const
{
    // Whole numbers, the usual content of a key field, without going through
    // text formatting; anything else takes the general way.
    const int w = m_numWidth;
    int i = 0;
    while (i < w && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < w && (field[i] == '-' || field[i] == '+')) {
        negative = field[i] == '-';
        ++i;
    }
    std::uint64_t v = 0;
    int digits = 0;
    while (i < w && field[i] >= '0' && field[i] <= '9') {
        if (++digits > 18)
            return false;
        v = v * 10 + static_cast<std::uint64_t>(field[i] - '0');
        ++i;
    }
    while (i < w && field[i] == ' ')
        ++i;
    if (i != w)
        return false;
    if (v == 0)
        negative = false;
    int length = 1;
    for (std::uint64_t t = v; t >= 10; t /= 10)
        ++length;
    const int size = m_keySize;
    if (length + (negative ? 1 : 0) > size) {
        std::memset(out, '*', static_cast<size_t>(size));
        return true;
    }
    std::memset(out, '0', static_cast<size_t>(size));
    for (int pos = size - 1; v != 0; --pos, v /= 10)
        out[pos] = static_cast<char>('0' + v % 10);
    if (negative) {
        for (int k = 0; k < size; ++k)
            out[k] = static_cast<char>(44 - (out[k] - '0'));
    }
    return true;
}

void KeyExpression::keyOf(const char* record, char* out) const
{
    switch (m_kind) {
    case Kind::Text: {
        char* p = out;
        for (const Part& part : m_parts) {
            std::memcpy(p, record + part.offset, static_cast<size_t>(part.width));
            p += part.width;
        }
        return;
    }
    case Kind::Logical: {
        const char c = record[m_parts[0].offset];
        out[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
        return;
    }
    case Kind::Numeric: {
        if (m_decimals == 0 && integerKey(record + m_parts[0].offset, out))
            return;
        char text[64];
        const int w = std::min(m_numWidth, 63);
        std::memcpy(text, record + m_parts[0].offset, static_cast<size_t>(w));
        text[w] = 0;
        const double v = std::strtod(text, nullptr);
        const QByteArray k = numericKey(v, m_keySize, m_decimals);
        std::memcpy(out, k.constData(), static_cast<size_t>(m_keySize));
        return;
    }
    }
}

// --- NtxIndex -------------------------------------------------------------

NtxIndex::NtxIndex(const QString& path, const DbfFile& table)
    : m_path(path), m_expr(expressionOf(path), table, kOpenIndex, path), m_checkChanges(!table.exclusive())
{
    m_fd = openIndexFile(path);
    try {
        readHeaderFields(kOpenIndex);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

NtxIndex::~NtxIndex()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void NtxIndex::readHeaderFields(const QString& operation)
{
    m_fileSize = sizeOf(m_fd);
    Header h{};
    try {
        h = readHeader(m_fd, m_path, m_fileSize);
    } catch (const DbError& e) {
        throw DbError(operation, m_path, e.description());
    }
    if (h.keySize != m_expr.keySize() || (m_expr.kind() == KeyExpression::Kind::Numeric && h.decimals != m_expr.decimals()))
        throw DbError(operation, m_path, QStringLiteral("Schlüssellänge %1 passt nicht zum Ausdruck \"%2\" (%3)")
                                             .arg(h.keySize).arg(h.expression).arg(m_expr.keySize()));
    m_root = h.root;
    m_itemSize = h.itemSize;
    m_maxItems = h.maxItems;
    m_stepLimit = (m_fileSize / kPageSize + 1) * static_cast<std::uint64_t>(m_maxItems + 1) * 2 + 16;
    int err = 0;
    if (!preadAll(m_fd, m_headStart.data(), m_headStart.size(), 0, err))
        damaged(QStringLiteral("Indexkopf kann nicht gelesen werden"));
}

void NtxIndex::beginSearch()
{
    m_stack.clear();
    m_steps = 0;
    if (m_checkChanges) {
        // Another program may have changed the file since the last search:
        // one read of the header's start (update counter, root, free list)
        // tells, and what is held of the old file is dropped.
        std::array<char, kHeadCheck> now;
        int err = 0;
        if (!preadAll(m_fd, now.data(), now.size(), 0, err))
            damaged(QStringLiteral("Indexkopf kann nicht gelesen werden"));
        if (now != m_headStart) {
            dropPages();
            readHeaderFields(kSeek);
        }
    }
    if (m_held > kMaxHeldPages)
        dropPages();
}

void NtxIndex::dropPages()
{
    m_chunks.clear();
    m_held = 0;
    m_chunkUsed = m_chunkPages = 0;
    m_slotOf.clear();
    m_oddSlotOf.clear();
}

char* NtxIndex::newPage()
{
    if (m_chunkUsed == m_chunkPages) {
        // Small indexes take little; a large one gets its pages in blocks
        // the size of a huge page, which spares the walk through the page
        // tables on every seek.
        constexpr size_t hugeBytes = 2u << 20;
        const bool large = m_held >= hugeBytes / kPageSize;
        Chunk chunk;
        if (large) {
            void* p = nullptr;
            if (::posix_memalign(&p, hugeBytes, hugeBytes) != 0 || p == nullptr)
                throw std::bad_alloc();
            ::madvise(p, hugeBytes, MADV_HUGEPAGE);
            chunk.reset(static_cast<char*>(p));
            m_chunkPages = hugeBytes / kPageSize;
        } else {
            chunk.reset(static_cast<char*>(std::malloc(64 * kPageSize)));
            if (!chunk)
                throw std::bad_alloc();
            m_chunkPages = 64;
        }
        m_chunks.push_back(std::move(chunk));
        m_chunkUsed = 0;
    }
    char* page = m_chunks.back().get() + m_chunkUsed * kPageSize;
    ++m_chunkUsed;
    ++m_held;
    return page;
}

void NtxIndex::damaged(const QString& what) const
{
    throw DbError(kSeek, m_path, QStringLiteral("Indexdatei beschädigt: ") + what);
}

const char* NtxIndex::loadPage(std::uint32_t offset)
{
    const bool aligned = offset % kPageSize == 0;
    const size_t pageNo = offset / kPageSize;
    if (aligned) {
        if (pageNo < m_slotOf.size() && m_slotOf[pageNo] != nullptr)
            return m_slotOf[pageNo];
    } else {
        const auto held = m_oddSlotOf.find(offset);
        if (held != m_oddSlotOf.end())
            return held->second;
    }
    if (offset < kPageSize || static_cast<std::uint64_t>(offset) + kPageSize > m_fileSize)
        damaged(QStringLiteral("Seite %1 liegt außerhalb der Datei").arg(offset));
    char* page = newPage();
    int err = 0;
    if (!preadAll(m_fd, page, kPageSize, offset, err)) {
        --m_held;
        --m_chunkUsed;
        damaged(QStringLiteral("Seite %1 kann nicht gelesen werden").arg(offset));
    }
    const int n = le16(page);
    bool sound = n <= m_maxItems;
    for (int i = 0; sound && i <= n; ++i) {
        const int e = le16(page + 2 + 2 * i);
        const int need = i < n ? m_itemSize : 4;
        sound = e >= 2 && e + need <= kPageSize;
    }
    if (!sound) {
        --m_held;
        --m_chunkUsed;
        if (n > m_maxItems)
            damaged(QStringLiteral("Seite %1 hält %2 Schlüssel").arg(offset).arg(n));
        damaged(QStringLiteral("Seite %1 hat einen ungültigen Eintrag").arg(offset));
    }
    if (aligned) {
        if (pageNo >= m_slotOf.size())
            m_slotOf.resize(std::max<size_t>(pageNo + 1, m_fileSize / kPageSize + 1), nullptr);
        m_slotOf[pageNo] = page;
    } else {
        m_oddSlotOf.emplace(offset, page);
    }
    return page;
}

int NtxIndex::count(const Frame& f) const { return le16(f.data); }

const char* NtxIndex::item(const Frame& f, int i) const { return f.data + le16(f.data + 2 + 2 * i); }

std::uint32_t NtxIndex::child(const Frame& f, int i) const { return le32(item(f, i)); }

std::uint32_t NtxIndex::recnoAt(const Frame& f, int i) const { return le32(item(f, i) + 4); }

void NtxIndex::push(std::uint32_t offset, int pos)
{
    if (m_stack.size() >= kMaxDepth)
        damaged(QStringLiteral("Seitenschleife"));
    for (const Frame& f : m_stack) {
        if (f.offset == offset)
            damaged(QStringLiteral("Seitenschleife"));
    }
    const char* data = loadPage(offset);
    // The whole page on its way into the cache at once, not line by line
    // as the search reaches it.
    for (int i = 0; i < kPageSize; i += 64)
        __builtin_prefetch(data + i);
    m_stack.push_back({offset, pos, data});
}

void NtxIndex::step()
{
    if (++m_steps > m_stepLimit)
        damaged(QStringLiteral("Seitenschleife"));
}

void NtxIndex::descendLeft(std::uint32_t offset)
{
    for (;;) {
        push(offset, 0);
        const Frame& f = m_stack.back();
        const std::uint32_t c = child(f, 0);
        if (c == 0)
            return;
        offset = c;
    }
}

void NtxIndex::descendRight(std::uint32_t offset)
{
    for (;;) {
        push(offset, 0);
        Frame& f = m_stack.back();
        const int n = count(f);
        f.pos = n;
        const std::uint32_t c = child(f, n);
        if (c == 0) {
            f.pos = n - 1;
            return;
        }
        offset = c;
    }
}

std::uint32_t NtxIndex::current() const
{
    if (m_stack.empty())
        return 0;
    const Frame& f = m_stack.back();
    if (f.pos < 0 || f.pos >= count(f))
        return 0;
    return recnoAt(f, f.pos);
}

const char* NtxIndex::currentKeyData() const
{
    if (m_stack.empty())
        return nullptr;
    const Frame& f = m_stack.back();
    if (f.pos < 0 || f.pos >= count(f))
        return nullptr;
    return item(f, f.pos) + 8;
}

QByteArray NtxIndex::currentKey() const
{
    const char* k = currentKeyData();
    return k ? QByteArray(k, m_expr.keySize()) : QByteArray();
}

std::uint32_t NtxIndex::first()
{
    beginSearch();
    descendLeft(m_root);
    if (count(m_stack.back()) == 0) {
        // An empty leaf: walk up as if it was used up.
        m_stack.back().pos = 0;
        return next();
    }
    return current();
}

std::uint32_t NtxIndex::last()
{
    beginSearch();
    descendRight(m_root);
    if (m_stack.back().pos < 0)
        return prev();
    return current();
}

std::uint32_t NtxIndex::next()
{
    if (m_stack.empty())
        return 0;
    step();
    Frame& f = m_stack.back();
    const int n = count(f);
    if (f.pos < n) {
        const std::uint32_t right = child(f, f.pos + 1);
        f.pos += 1;
        if (right != 0) {
            descendLeft(right);
            if (count(m_stack.back()) > 0)
                return current();
        } else if (f.pos < n) {
            return current();
        }
    }
    // This page is used up: the next key is the parent's key after the
    // child we came from.
    for (;;) {
        m_stack.pop_back();
        if (m_stack.empty())
            return 0;
        step();
        Frame& p = m_stack.back();
        if (p.pos < count(p))
            return current();
    }
}

std::uint32_t NtxIndex::prev()
{
    if (m_stack.empty())
        return 0;
    step();
    Frame& f = m_stack.back();
    if (f.pos >= 0) {
        const std::uint32_t left = f.pos <= count(f) ? child(f, f.pos) : 0;
        if (left != 0) {
            descendRight(left);
            if (m_stack.back().pos >= 0)
                return current();
        } else {
            f.pos -= 1;
            if (f.pos >= 0)
                return current();
        }
    }
    for (;;) {
        m_stack.pop_back();
        if (m_stack.empty())
            return 0;
        step();
        Frame& p = m_stack.back();
        p.pos -= 1; // from "came through child j" to "key j-1"
        if (p.pos >= 0)
            return current();
    }
}

std::uint32_t NtxIndex::seekFirstAtLeast(const QByteArray& key)
{
    const int len = std::min<int>(static_cast<int>(key.size()), m_expr.keySize());
    beginSearch();
    // The lowest page holding a key >= the search key; the path down to it
    // stays on the stack, deeper pages are dropped at the end.
    size_t best = 0;
    std::uint32_t offset = m_root;
    for (;;) {
        push(offset, 0);
        Frame& f = m_stack.back();
        const int n = count(f);
        // Binary search for the first key >= the search key.
        int lo = 0, hi = n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (std::memcmp(item(f, mid) + 8, key.constData(), static_cast<size_t>(len)) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        f.pos = lo;
        if (lo < n)
            best = m_stack.size();
        const std::uint32_t c = child(f, lo);
        if (c == 0)
            break;
        offset = c;
    }
    if (best == 0) {
        m_stack.clear();
        return 0;
    }
    m_stack.resize(best);
    return current();
}

bool NtxIndex::position(std::uint32_t recno, const char* record)
{
    QByteArray key(m_expr.keySize(), Qt::Uninitialized);
    m_expr.keyOf(record, key.data());
    for (std::uint32_t r = seekFirstAtLeast(key); r != 0; r = next()) {
        if (currentKey() != key)
            return false;
        if (r == recno)
            return true;
    }
    return false;
}

// --- building ---------------------------------------------------------------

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
constexpr size_t kSmallRun = 40;        // sorted by insertion
constexpr size_t kOwnTask = 1u << 14;   // a part this large is a task of its own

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

struct BuildJob {
    BuildJob(const NtxIndex::IndexSpec& s, const DbfFile& table)
        : spec(s), expr(s.expression, table, kCreateIndex, s.path), keySize(static_cast<size_t>(expr.keySize())),
          width(keySize + 4)
    {
    }
    NtxIndex::IndexSpec spec;
    KeyExpression expr;
    size_t keySize;
    size_t width;
    std::unique_ptr<char[]> entries;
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
    put16(header + 16, static_cast<std::uint32_t>(job.expr.kind() == KeyExpression::Kind::Numeric ? job.expr.decimals() : 0));
    put16(header + 18, static_cast<std::uint32_t>(writer.maxItems()));
    put16(header + 20, static_cast<std::uint32_t>(writer.maxItems() / 2));
    const QByteArray e = job.spec.expression.toLatin1();
    std::memcpy(header + 22, e.constData(), static_cast<size_t>(e.size()));
    job.out->pwrite(header, sizeof header, 0);
}

} // namespace

void NtxIndex::build(const QString& path, const QString& expression, const DbfFile& table)
{
    buildAll({{path, expression}}, table);
}

void NtxIndex::buildAll(const std::vector<IndexSpec>& specs, const DbfFile& table)
{
    std::vector<std::unique_ptr<BuildJob>> jobs;
    for (const IndexSpec& s : specs) {
        jobs.push_back(std::make_unique<BuildJob>(s, table));
        if (s.expression.toLatin1().size() > 255)
            throw DbError(kCreateIndex, s.path, QStringLiteral("Schlüsselausdruck zu lang"));
    }
    if (jobs.empty())
        return;
    table.flush();
    const std::uint32_t total = table.recordCount();
    const auto recLen = static_cast<size_t>(table.recordLength());
    for (auto& job : jobs) {
        job->entries.reset(new char[std::max<size_t>(static_cast<size_t>(total) * job->width, 1)]);
        job->out = std::make_unique<AtomicFile>(job->spec.path, kCreateIndex);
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
