// Reading an NTX index: the header checked against the table, pages read
// once and held, the cursor over the B-tree and the seek.

#include "tables/NtxIndex.h"

#include "files/SystemError.h"
#include "tables/Bytes.h"
#include "tables/DbError.h"
#include "tables/NtxLayout.h"

#include <QStringList>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tables {

using namespace bytes;
using namespace ntx;

namespace {

const QString kOpenIndex = QStringLiteral("Index öffnen");
const QString kSeek = QStringLiteral("Suchen im Index");

// push() reports a path of more pages than this as a loop, which also bounds how many held pages
// the stack can pin.
constexpr int kMaxDepth = 32;

// a < b over n bytes, compared as unsigned bytes like memcmp, eight at a time
// (keys are short: a call to memcmp for each probe costs more than the
// comparison).
inline bool keyLess(const char* a, const char* b, size_t n)
{
    static_assert(std::endian::native == std::endian::little, "words are loaded little-endian");
    // Swapping the bytes makes the first byte of the key the most significant, so one integer
    // comparison gives the order memcmp would. Without the swap the eighth byte would decide
    // first.
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y);
    }
    for (; n > 0; ++a, ++b, --n) {
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
    }
    return false;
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
        throw DbError(
            kOpenIndex, path,
            QStringLiteral("Keine Clipper-Indexdatei (Kennung 0x%1)").arg(r.signature, 4, 16, QLatin1Char('0')));
    // An item is the child pointer (4 bytes), the record number (4 bytes) and then the key, hence
    // key size plus 8.
    if (r.keySize < 1 || r.keySize > 256 || r.itemSize != r.keySize + 8)
        throw DbError(kOpenIndex, path, QStringLiteral("Schlüssellänge %1 ist ungültig").arg(r.keySize));
    // A page holds a 2-byte count, then one 2-byte offset and one item's room for each key plus
    // one more. With 10-byte keys an item takes 18 bytes, so 50 keys need 2 + 102 + 918 = 1022
    // bytes and 51 would no longer fit.
    if (r.maxItems < 2 || 2 + 2 * (r.maxItems + 1) + (r.maxItems + 1) * r.itemSize > kPageSize)
        throw DbError(kOpenIndex, path, QStringLiteral("Schlüssel je Seite (%1) sind ungültig").arg(r.maxItems));
    if (r.expression.isEmpty())
        throw DbError(kOpenIndex, path, QStringLiteral("Indexkopf ohne Schlüsselausdruck"));
    // The sum is taken in 64 bits, so a root offset near 4 GB cannot wrap round and pass.
    if (r.root < kPageSize || static_cast<std::uint64_t>(r.root) + kPageSize > fileSize)
        throw DbError(kOpenIndex, path, QStringLiteral("Wurzelseite liegt außerhalb der Datei"));
    return r;
}

std::uint64_t sizeOf(int fd)
{
    struct stat st {};
    // A failed fstat counts as size 0, which readHeader() then rejects as an empty file.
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
                      err == ENOENT ? QStringLiteral("Indexdatei nicht gefunden") : files::systemErrorText(err));
    }
    return fd;
}

// Opens the file just for its key expression, because the constructor needs that to initialise
// m_expr before its body opens m_fd. The descriptor is closed on both ways out.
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

// The lower bound of 64 pages is more than the kMaxDepth pages a search path can hold, so
// newPage() can find one to take over. Only an index of a table opened shared checks for changes
// by others.
NtxIndex::NtxIndex(const QString& path, const DbfFile& table, size_t pageLimit)
    : m_path(path), m_expr(expressionOf(path), table, kOpenIndex, path), m_checkChanges(!table.exclusive()),
      m_pageLimit(std::max<size_t>(pageLimit, 64))
{
    m_fd = openIndexFile(path);
    try {
        // The destructor does not run for an object whose constructor throws, so the descriptor
        // has to be closed here.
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

// Runs at the open and again when beginSearch() sees a changed header. readHeader() names the
// opening as the failed operation, so its error is thrown again under the operation really in
// progress.
void NtxIndex::readHeaderFields(const QString& operation)
{
    m_fileSize = sizeOf(m_fd);
    Header h{};
    try {
        h = readHeader(m_fd, m_path, m_fileSize);
    } catch (const DbError& e) {
        throw DbError(operation, m_path, e.description());
    }
    // The table's expression must give keys of exactly the length stored, since keys are copied
    // and compared over m_expr.keySize() bytes.
    if (h.keySize != m_expr.keySize() ||
        (m_expr.kind() == KeyExpression::Kind::Numeric && h.decimals != m_expr.decimals()))
        throw DbError(operation, m_path,
                      QStringLiteral("Schlüssellänge %1 passt nicht zum Ausdruck \"%2\" (%3)")
                          .arg(h.keySize)
                          .arg(h.expression)
                          .arg(m_expr.keySize()));
    m_root = h.root;
    m_itemSize = h.itemSize;
    m_maxItems = h.maxItems;
    // A generous bound on the cursor steps of one walk, to end it when damaged pages form a loop.
    // A file of 10 pages with 50 keys a page allows 11 * 51 * 2 + 16 = 1138 steps.
    m_stepLimit = (m_fileSize / kPageSize + 1) * static_cast<std::uint64_t>(m_maxItems + 1) * 2 + 16;
    int err = 0;
    // Taken last, so after a header that was refused the old bytes remain and the next search on a
    // shared table compares and tries again.
    if (!preadAll(m_fd, m_headStart.data(), m_headStart.size(), 0, err))
        damaged(QStringLiteral("Indexkopf kann nicht gelesen werden"));
}

void NtxIndex::beginSearch()
{
    // The stack goes first: its frames point into the pages that dropPages() may free below.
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
}

void NtxIndex::dropPages()
{
    m_chunks.clear();
    m_chunkUsed = m_chunkPages = 0;
    m_pages.clear();
    m_pageAt.clear();
    m_spare.clear();
    m_hand = 0;
    m_slotOf.clear();
    m_oddSlotOf.clear();
}

// The offset must be that of a page now held, as the grid table is indexed without a bounds check.
void NtxIndex::forget(std::uint32_t offset)
{
    if (offset % kPageSize == 0)
        m_slotOf[offset / kPageSize] = Slot{};
    else
        m_oddSlotOf.erase(offset);
}

// Finds room in three ways, in this order: a room given back after a failed read, one taken over
// by the clock once the bound is reached, or a new one from the last chunk. The caller fills the
// room and enters it in the slot table only when the page has proved sound.
char* NtxIndex::newPage(std::uint32_t offset, size_t& frame)
{
    if (!m_spare.empty()) {
        frame = m_spare.back();
        m_spare.pop_back();
        m_pageAt[frame] = offset;
        return m_pages[frame];
    }
    if (m_pages.size() >= m_pageLimit) {
        // The clock: a page used since the hand last passed is passed over
        // once (its mark taken), one on the path of the search under way is
        // kept; the first other one gives way.
        for (;;) {
            const size_t f = m_hand;
            m_hand = m_hand + 1 == m_pages.size() ? 0 : m_hand + 1;
            const std::uint32_t at = m_pageAt[f];
            if (at == kNoPage) {
                m_pageAt[f] = offset;
                frame = f;
                return m_pages[f];
            }
            Slot& slot = at % kPageSize == 0 ? m_slotOf[at / kPageSize] : m_oddSlotOf[at];
            if (slot.used) {
                slot.used = false;
                continue;
            }
            // next() and prev() go back to the parent frames and read through their data pointers,
            // so a page on the stack must not be overwritten.
            const bool onPath = std::any_of(m_stack.begin(), m_stack.end(),
                                            [&](const Frame& onStack) { return onStack.data == m_pages[f]; });
            if (onPath)
                continue;
            // The old slot must be emptied before the room changes hands, or a later loadPage() of
            // the old offset would return the new page's bytes.
            forget(at);
            m_pageAt[f] = offset;
            frame = f;
            return m_pages[f];
        }
    }
    if (m_chunkUsed == m_chunkPages) {
        // Small indexes take little; a large one gets its pages in blocks
        // the size of a huge page, which spares the walk through the page
        // tables on every seek.
        constexpr size_t hugeBytes = 2u << 20;
        // With 1024-byte pages this is reached at 2048 pages, that is after 32 chunks of 64 pages;
        // from then on each chunk holds 2048.
        const bool large = m_pages.size() >= hugeBytes / kPageSize;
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
        // Growing this vector moves only the owning pointers, not the memory, so the addresses in
        // m_pages and in the frames stay valid.
        m_chunks.push_back(std::move(chunk));
        m_chunkUsed = 0;
    }
    char* page = m_chunks.back().get() + m_chunkUsed * kPageSize;
    ++m_chunkUsed;
    frame = m_pages.size();
    m_pages.push_back(page);
    m_pageAt.push_back(offset);
    return page;
}

void NtxIndex::damaged(const QString& what) const
{
    throw DbError(kSeek, m_path, QStringLiteral("Indexdatei beschädigt: ") + what);
}

// Pages on the 1024-byte grid are found by number in a vector, others by offset in a hash map. A
// page is checked once, when read; item() and child() rely on that and check nothing themselves.
const char* NtxIndex::loadPage(std::uint32_t offset)
{
    const bool aligned = offset % kPageSize == 0;
    const size_t pageNo = offset / kPageSize;
    if (aligned) {
        if (pageNo < m_slotOf.size() && m_slotOf[pageNo].data != nullptr) {
            Slot& slot = m_slotOf[pageNo];
            slot.used = true;
            return slot.data;
        }
    } else {
        const auto held = m_oddSlotOf.find(offset);
        if (held != m_oddSlotOf.end()) {
            held->second.used = true;
            return held->second.data;
        }
    }
    // Checked before newPage(), so a bad pointer costs no held page its room.
    if (offset < kPageSize || static_cast<std::uint64_t>(offset) + kPageSize > m_fileSize)
        damaged(QStringLiteral("Seite %1 liegt außerhalb der Datei").arg(offset));
    size_t frame = 0;
    char* page = newPage(offset, frame);
    // Hands the room back when the read or the check fails. No slot points to it yet, so nothing
    // can find the unusable bytes.
    auto giveBack = [&] {
        m_pageAt[frame] = kNoPage;
        m_spare.push_back(frame);
    };
    int err = 0;
    ++m_pagesRead;
    if (!preadAll(m_fd, page, kPageSize, offset, err)) {
        giveBack();
        damaged(QStringLiteral("Seite %1 kann nicht gelesen werden").arg(offset));
    }
    const int n = le16(page);
    bool sound = n <= m_maxItems;
    // There is one offset more than there are keys: the last entry has only a child pointer, so 4
    // bytes are enough for it. The count is tested first, as the header check guarantees room for
    // the offset table only up to m_maxItems.
    for (int i = 0; sound && i <= n; ++i) {
        const int e = le16(page + 2 + 2 * i);
        const int need = i < n ? m_itemSize : 4;
        sound = e >= 2 && e + need <= kPageSize;
    }
    if (!sound) {
        giveBack();
        if (n > m_maxItems)
            damaged(QStringLiteral("Seite %1 hält %2 Schlüssel").arg(offset).arg(n));
        damaged(QStringLiteral("Seite %1 hat einen ungültigen Eintrag").arg(offset));
    }
    if (aligned) {
        // Sized for the whole file at the first page, so it seldom grows again: a file of 20,480
        // bytes gets 21 slots.
        if (pageNo >= m_slotOf.size())
            m_slotOf.resize(std::max<size_t>(pageNo + 1, m_fileSize / kPageSize + 1));
        m_slotOf[pageNo] = Slot{page, true};
    } else {
        m_oddSlotOf[offset] = Slot{page, true};
    }
    return page;
}

int NtxIndex::count(const Frame& f) const { return le16(f.data); }

// Entries are reached through the offset table, so their order is that of the offsets, not of
// their places in the page. For i equal to count() only the child pointer may be read.
const char* NtxIndex::item(const Frame& f, int i) const { return f.data + le16(f.data + 2 + 2 * i); }

std::uint32_t NtxIndex::child(const Frame& f, int i) const { return le32(item(f, i)); }

std::uint32_t NtxIndex::recnoAt(const Frame& f, int i) const { return le32(item(f, i) + 4); }

void NtxIndex::push(std::uint32_t offset, int pos)
{
    if (m_stack.size() >= kMaxDepth)
        damaged(QStringLiteral("Seitenschleife"));
    // A page that is its own ancestor would send the descent round for good.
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

// Counts the moves since beginSearch(), so first() and all the next() calls after it share one
// limit. This catches loops that push() cannot see because the pages are never on one path
// together.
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

// Branches are left at position n, meaning "came through the last child", and the leaf at its last
// key, n - 1. An empty leaf therefore ends at -1, which last() tests for.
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
    // A branch at position count() stands on its last child and has no key there.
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

// In a branch the successor of key j is the leftmost key under child j + 1; in a leaf it is simply
// key j + 1. With branch keys 10 and 20, leaving 10 sets the position to 1 and goes down child 1;
// when that subtree is used up, the branch is found standing on 20.
std::uint32_t NtxIndex::next()
{
    if (m_stack.empty())
        return 0;
    step();
    Frame& f = m_stack.back();
    const int n = count(f);
    if (f.pos < n) {
        const std::uint32_t right = child(f, f.pos + 1);
        // Must be set before the descent: it is the way back up, and descendLeft() adds to
        // m_stack, which may move the frames and leave f dangling.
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
        // Running off the end empties the stack, so further next() or prev() calls return 0 until
        // a new search.
        m_stack.pop_back();
        if (m_stack.empty())
            return 0;
        step();
        Frame& p = m_stack.back();
        if (p.pos < count(p))
            return current();
    }
}

// The mirror of next(): the predecessor of key j is the rightmost key under child j, or key j - 1
// in a leaf. The branch keeps position j during the descent, and the way back up takes one off.
// With branch keys 10 and 20, leaving 20 goes through child 1 and then comes up to 10.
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
    // A shorter key compares as a prefix: "AB" finds the first entry that starts with AB or sorts
    // after it. An empty key finds the first entry of all.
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
            if (keyLess(item(f, mid) + 8, key.constData(), static_cast<size_t>(len)))
                lo = mid + 1;
            else
                hi = mid;
        }
        f.pos = lo;
        // The descent goes on even after an equal key, because the child to its left may hold an
        // earlier duplicate. A deeper hit thus replaces this one. Seeking 17 with 10 and 20 in the
        // root and 12 and 15 in the leaf between them notes depth 1 at key 20, finds nothing in
        // the leaf and ends on 20.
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
    // The frames kept still hold the position of the way down, so next() and prev() can go on from
    // here.
    m_stack.resize(best);
    return current();
}

// Entries with equal keys are walked one by one until the record number matches, so many
// duplicates make this slow. The record bytes must give the key the entry was stored under. On
// false the cursor stays where the walk ended, or has run off the end.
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

} // namespace tables
