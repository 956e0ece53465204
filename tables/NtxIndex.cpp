#include "NtxIndex.h"

#include "Bytes.h"
#include "DbError.h"

#include <QStringList>

#include <algorithm>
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
    : m_path(path), m_expr(expressionOf(path), table, kOpenIndex, path)
{
    m_fd = openIndexFile(path);
    try {
        m_fileSize = sizeOf(m_fd);
        const Header h = readHeader(m_fd, path, m_fileSize);
        if (h.keySize != m_expr.keySize() || (m_expr.kind() == KeyExpression::Kind::Numeric && h.decimals != m_expr.decimals()))
            throw DbError(kOpenIndex, path, QStringLiteral("Schlüssellänge %1 passt nicht zum Ausdruck \"%2\" (%3)")
                                                 .arg(h.keySize).arg(h.expression).arg(m_expr.keySize()));
        m_root = h.root;
        m_itemSize = h.itemSize;
        m_maxItems = h.maxItems;
        m_stepLimit = (m_fileSize / kPageSize + 1) * static_cast<std::uint64_t>(m_maxItems + 1) * 2 + 16;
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

void NtxIndex::damaged(const QString& what) const
{
    throw DbError(kSeek, m_path, QStringLiteral("Indexdatei beschädigt: ") + what);
}

void NtxIndex::loadPage(std::uint32_t offset, Frame& frame) const
{
    if (offset < kPageSize || static_cast<std::uint64_t>(offset) + kPageSize > m_fileSize)
        damaged(QStringLiteral("Seite %1 liegt außerhalb der Datei").arg(offset));
    int err = 0;
    if (!preadAll(m_fd, frame.data.data(), kPageSize, offset, err))
        damaged(QStringLiteral("Seite %1 kann nicht gelesen werden").arg(offset));
    frame.offset = offset;
    const int n = le16(frame.data.data());
    if (n > m_maxItems)
        damaged(QStringLiteral("Seite %1 hält %2 Schlüssel").arg(offset).arg(n));
    for (int i = 0; i <= n; ++i) {
        const int e = le16(frame.data.data() + 2 + 2 * i);
        const int need = i < n ? m_itemSize : 4;
        if (e < 2 || e + need > kPageSize)
            damaged(QStringLiteral("Seite %1 hat einen ungültigen Eintrag").arg(offset));
    }
}

int NtxIndex::count(const Frame& f) const { return le16(f.data.data()); }

const char* NtxIndex::item(const Frame& f, int i) const { return f.data.data() + le16(f.data.data() + 2 + 2 * i); }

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
    m_stack.emplace_back();
    loadPage(offset, m_stack.back());
    m_stack.back().pos = pos;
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
    m_stack.clear();
    m_steps = 0;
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
    m_stack.clear();
    m_steps = 0;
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
    m_stack.clear();
    m_steps = 0;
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

std::uint64_t wordOf(const char* key, size_t size)
{
    std::uint64_t p = 0;
    for (size_t i = 0; i < 8; ++i)
        p = (p << 8) | (i < size ? static_cast<std::uint8_t>(key[i]) : 0);
    return p;
}

// How many threads share the work on n keys: one for small indexes, where
// starting threads costs more than it saves.
size_t workersFor(size_t n)
{
    if (n < 100000)
        return 1;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min<size_t>(cores, 8);
}

// Runs every job, each on a thread of its own but the first on this one;
// the first exception thrown by a job is thrown here after all have ended.
void runAll(std::vector<std::function<void()>>& jobs)
{
    std::vector<std::exception_ptr> errors(jobs.size());
    std::vector<std::thread> threads;
    auto guarded = [&](size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    for (size_t i = 1; i < jobs.size(); ++i) {
        try {
            threads.emplace_back(guarded, i);
        } catch (const std::system_error&) {
            guarded(i); // no thread to be had: do it here
        }
    }
    if (!jobs.empty())
        guarded(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
}

// Sorts parts side by side, then merges neighbours pairwise, round by round.
template <typename Entry, typename Less>
void parallelSort(std::vector<Entry>& v, Less less)
{
    const size_t parts = workersFor(v.size());
    if (parts < 2) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = v.size() * i / parts;
    auto at = [&v](size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < parts; ++i)
        jobs.emplace_back([&, i] { std::sort(at(bounds[i]), at(bounds[i + 1]), less); });
    runAll(jobs);
    for (size_t width = 1; width < parts; width *= 2) {
        jobs.clear();
        for (size_t i = 0; i + width < parts; i += 2 * width) {
            const size_t lo = bounds[i], mid = bounds[i + width], hi = bounds[std::min(i + 2 * width, parts)];
            jobs.emplace_back([&, lo, mid, hi] { std::inplace_merge(at(lo), at(mid), at(hi), less); });
        }
        runAll(jobs);
    }
}

// Keys of up to 32 significant bytes travel inside the sort entries as
// big-endian words, so comparing two never reaches into the key array.
template <size_t Words>
std::vector<std::uint32_t> sortInline(const char* keys, size_t n, size_t keySize, size_t skip)
{
    struct Entry {
        std::uint64_t w[Words];
        std::uint32_t index;
    };
    std::vector<Entry> v(n);
    const size_t left = keySize - skip;
    for (size_t i = 0; i < n; ++i) {
        const char* k = keys + i * keySize + skip;
        for (size_t j = 0; j < Words; ++j)
            v[i].w[j] = left > j * 8 ? wordOf(k + j * 8, left - j * 8) : 0;
        v[i].index = static_cast<std::uint32_t>(i);
    }
    parallelSort(v, [](const Entry& a, const Entry& b) {
        for (size_t j = 0; j < Words; ++j) {
            if (a.w[j] != b.w[j])
                return a.w[j] < b.w[j];
        }
        return a.index < b.index;
    });
    std::vector<std::uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = v[i].index;
    return order;
}

// Longer keys: sixteen bytes in the entry, the rest compared in place.
std::vector<std::uint32_t> sortIndirect(const char* keys, size_t n, size_t keySize, size_t skip)
{
    struct Entry {
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t index;
    };
    std::vector<Entry> v(n);
    const size_t left = keySize - skip;
    for (size_t i = 0; i < n; ++i) {
        const char* k = keys + i * keySize + skip;
        v[i] = {wordOf(k, left), left > 8 ? wordOf(k + 8, left - 8) : 0, static_cast<std::uint32_t>(i)};
    }
    const size_t restStart = skip + 16;
    const size_t restLen = keySize > restStart ? keySize - restStart : 0;
    parallelSort(v, [keys, keySize, restStart, restLen](const Entry& a, const Entry& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        if (restLen) {
            const int c = std::memcmp(keys + a.index * keySize + restStart, keys + b.index * keySize + restStart, restLen);
            if (c != 0)
                return c < 0;
        }
        return a.index < b.index;
    });
    std::vector<std::uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = v[i].index;
    return order;
}

// The positions of the keys in key order, equal keys in record order.
std::vector<std::uint32_t> sortKeys(const char* keys, size_t n, size_t keySize)
{
    // Leading bytes that every key shares ("Filiale ...") decide nothing.
    size_t common = n > 1 ? keySize : 0;
    for (size_t i = 1; i < n && common > 0; ++i) {
        const char* a = keys;
        const char* b = keys + i * keySize;
        size_t j = 0;
        while (j < common && a[j] == b[j])
            ++j;
        common = j;
    }
    switch ((keySize - common + 7) / 8) {
    case 0:
    case 1: return sortInline<1>(keys, n, keySize, common);
    case 2: return sortInline<2>(keys, n, keySize, common);
    case 3: return sortInline<3>(keys, n, keySize, common);
    case 4: return sortInline<4>(keys, n, keySize, common);
    default: return sortIndirect(keys, n, keySize, common);
    }
}

class TreeWriter {
public:
    TreeWriter(AtomicFile& out, int keySize, const char* keys, const std::vector<std::uint32_t>& order,
               const std::vector<std::uint32_t>& recnos)
        : m_out(out), m_keySize(keySize), m_itemSize(keySize + 8), m_max(maxItemsFor(keySize)), m_keys(keys),
          m_order(order), m_recnos(recnos)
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
        const std::uint64_t n = m_order.size();
        int height = 1;
        while (capacity(height) < n)
            ++height;
        const std::uint32_t root = write(0, n, height);
        flush();
        return root;
    }

private:
    static constexpr size_t kFlush = 4 << 20;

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
            for (std::uint64_t j = 0; j < c; ++j) {
                const std::uint64_t k = base + (j < extra ? 1 : 0);
                children.push_back(write(pos, k, height - 1));
                pos += k;
                if (j + 1 < c)
                    separators.push_back(pos++);
            }
        } else {
            for (std::uint64_t i = 0; i < count; ++i)
                separators.push_back(begin + i);
        }
        return emitPage(separators, children);
    }

    std::uint32_t emitPage(const std::vector<std::uint64_t>& entries, const std::vector<std::uint32_t>& children)
    {
        char page[kPageSize];
        std::memset(page, 0, sizeof page);
        const int n = static_cast<int>(entries.size());
        put16(page, static_cast<std::uint32_t>(n));
        const int slotBase = 2 + 2 * (m_max + 1);
        for (int i = 0; i <= m_max; ++i)
            put16(page + 2 + 2 * i, static_cast<std::uint32_t>(slotBase + i * m_itemSize));
        for (int i = 0; i < n; ++i) {
            char* it = page + slotBase + i * m_itemSize;
            put32(it, children.empty() ? 0 : children[static_cast<size_t>(i)]);
            const std::uint32_t idx = m_order[entries[static_cast<size_t>(i)]];
            put32(it + 4, m_recnos[idx]);
            std::memcpy(it + 8, m_keys + static_cast<size_t>(idx) * static_cast<size_t>(m_keySize), static_cast<size_t>(m_keySize));
        }
        put32(page + slotBase + n * m_itemSize, children.empty() ? 0 : children.back());
        const std::uint32_t offset = m_nextOffset;
        m_nextOffset += kPageSize;
        m_buffer.insert(m_buffer.end(), page, page + kPageSize);
        if (m_buffer.size() >= kFlush)
            flush();
        return offset;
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
    const char* m_keys;
    const std::vector<std::uint32_t>& m_order;
    const std::vector<std::uint32_t>& m_recnos;
    std::vector<char> m_buffer;
    std::uint32_t m_nextOffset = kPageSize;
    off_t m_flushedTo = kPageSize;
};

} // namespace

void NtxIndex::build(const QString& path, const QString& expression, const DbfFile& table)
{
    const KeyExpression expr(expression, table, kCreateIndex, path);
    if (expression.toLatin1().size() > 255)
        throw DbError(kCreateIndex, path, QStringLiteral("Schlüsselausdruck zu lang"));
    const int ks = expr.keySize();
    const int recLen = table.recordLength();
    const std::uint32_t total = table.recordCount();

    // Keys of every record, deleted ones too (as other xBase programs build
    // and expect them: one key per record), in record order; parts of the
    // table are read side by side.
    struct Part {
        std::uint32_t first;
        std::uint32_t last;
        std::vector<char> keys;
        std::vector<std::uint32_t> recnos;
    };
    const size_t parts = workersFor(total);
    std::vector<Part> work(parts);
    std::vector<std::function<void()>> jobs;
    for (size_t p = 0; p < parts; ++p) {
        work[p].first = static_cast<std::uint32_t>(1 + static_cast<std::uint64_t>(total) * p / parts);
        work[p].last = static_cast<std::uint32_t>(static_cast<std::uint64_t>(total) * (p + 1) / parts);
        jobs.emplace_back([&, p] {
            Part& part = work[p];
            const size_t count = part.last >= part.first ? part.last - part.first + 1 : 0;
            const size_t uks = static_cast<size_t>(ks);
            part.keys.resize(count * uks);
            part.recnos.reserve(count);
            constexpr std::uint32_t chunk = 4096;
            std::vector<char> buf(static_cast<size_t>(chunk) * static_cast<size_t>(recLen));
            size_t used = 0;
            for (std::uint32_t first = part.first; first <= part.last && first != 0; first += chunk) {
                const std::uint32_t n = std::min<std::uint32_t>(chunk, part.last - first + 1);
                table.readRecords(first, n, buf.data());
                for (std::uint32_t i = 0; i < n; ++i) {
                    const char* rec = buf.data() + static_cast<size_t>(i) * static_cast<size_t>(recLen);
                    expr.keyOf(rec, part.keys.data() + used * uks);
                    ++used;
                    part.recnos.push_back(first + i);
                }
                if (part.last - first < chunk)
                    break;
            }
            part.keys.resize(used * uks);
        });
    }
    runAll(jobs);
    std::vector<char> keys;
    std::vector<std::uint32_t> recnos;
    if (parts == 1) {
        keys = std::move(work[0].keys);
        recnos = std::move(work[0].recnos);
    } else {
        size_t nk = 0;
        for (const Part& part : work)
            nk += part.recnos.size();
        keys.reserve(nk * static_cast<size_t>(ks));
        recnos.reserve(nk);
        for (Part& part : work) {
            keys.insert(keys.end(), part.keys.begin(), part.keys.end());
            recnos.insert(recnos.end(), part.recnos.begin(), part.recnos.end());
            std::vector<char>().swap(part.keys);
        }
    }

    // Sort by key, equal keys by record number.
    const std::vector<std::uint32_t> order = sortKeys(keys.data(), recnos.size(), static_cast<size_t>(ks));
    const char* kd = keys.data();

    AtomicFile out(path, kCreateIndex);
    TreeWriter writer(out, ks, kd, order, recnos);
    const std::uint32_t root = writer.writeTree();

    char header[kPageSize];
    std::memset(header, 0, sizeof header);
    put16(header, 0x0006);
    put16(header + 2, 1);
    put32(header + 4, root);
    put32(header + 8, 0);
    put16(header + 12, static_cast<std::uint32_t>(ks + 8));
    put16(header + 14, static_cast<std::uint32_t>(ks));
    put16(header + 16, static_cast<std::uint32_t>(expr.kind() == KeyExpression::Kind::Numeric ? expr.decimals() : 0));
    put16(header + 18, static_cast<std::uint32_t>(writer.maxItems()));
    put16(header + 20, static_cast<std::uint32_t>(writer.maxItems() / 2));
    const QByteArray e = expression.toLatin1();
    std::memcpy(header + 22, e.constData(), static_cast<size_t>(e.size()));
    out.pwrite(header, sizeof header, 0);
    out.commit();
}

} // namespace tables
