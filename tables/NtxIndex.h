#pragma once

#include "tables/DbfFile.h"
#include "tables/NtxKeyExpression.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tables {

// One Clipper NTX index file: 1024-byte pages, a B-tree whose keys live in
// leaves and branches alike, page pointers as byte offsets. Pages are read
// into memory once and held (copies, not a mapping: a file that another
// program shortens must not crash the reader), up to a bound; beyond it the
// page least lately used gives way (a clock: each page held is marked when a
// search uses it, and the first unmarked one is taken over). An index of a
// table opened shared checks at the start of every search, with one read of
// the header, that no other program changed it, and drops what it holds
// when one did.
class NtxIndex {
public:
    // 32 MB of pages: the whole of a ten-character key's index over a
    // million records (20,400 pages).
    static constexpr size_t kDefaultPageLimit = 32768;

    // Opens and checks the header against the table's fields; holds at most
    // pageLimit pages (at least 64).
    NtxIndex(const QString& path, const DbfFile& table, size_t pageLimit = kDefaultPageLimit);
    ~NtxIndex();
    NtxIndex(const NtxIndex&) = delete;
    NtxIndex& operator=(const NtxIndex&) = delete;

    struct IndexDefinition {
        QString path;
        QString expression;
    };

    // Builds an index over every record of the table, those marked deleted
    // too (cursor movements and seeks skip them), written beside path and
    // renamed into place.
    static void build(const QString& path, const QString& expression, const DbfFile& table);
    // Builds several indexes of one table from one read of it, sorting them
    // side by side; each file is exactly what build() writes for it. All are
    // written before the first replaces its old file; a failure leaves every
    // old file as it was.
    static void buildAll(const std::vector<IndexDefinition>& definitions, const DbfFile& table);

    const QString& path() const { return m_path; }
    const KeyExpression& expression() const { return m_expr; }

    // Cursor movements; each returns the record number at the new position,
    // 0 when it ran off the end.
    std::uint32_t first();
    std::uint32_t last();
    std::uint32_t next();
    std::uint32_t prev();
    // First key >= key, compared over the length of key (cut to key size).
    // Returns its record number, 0 when every key is smaller.
    std::uint32_t seekFirstAtLeast(const QByteArray& key);
    // The key bytes at the current position (key size bytes).
    QByteArray currentKey() const;
    const char* currentKeyData() const; // the same without a copy; nullptr off the end
    // Positions the cursor on the entry for this record (its key from the
    // record bytes); false when the index does not hold it.
    bool position(std::uint32_t recno, const char* record);

    // Pages read from the file since the open (what the held pages spare).
    std::uint64_t pagesRead() const { return m_pagesRead; }

private:
    static constexpr int kPage = 1024;
    static constexpr size_t kHeadCheck = 24; // signature to page capacity
    struct Frame {
        std::uint32_t offset;
        int pos;
        const char* data; // a page held in m_chunks
    };
    void readHeaderFields(const QString& operation);
    // Starts a search from the root: checks a shared file for changes.
    void beginSearch();
    void dropPages();
    // The page at offset, read and checked once and then held.
    const char* loadPage(std::uint32_t offset);
    int count(const Frame& f) const;
    const char* item(const Frame& f, int i) const;
    std::uint32_t child(const Frame& f, int i) const;
    std::uint32_t recnoAt(const Frame& f, int i) const;
    void push(std::uint32_t offset, int pos);
    void descendLeft(std::uint32_t offset);
    void descendRight(std::uint32_t offset);
    std::uint32_t current() const;
    void step();
    [[noreturn]] void damaged(const QString& what) const;

    QString m_path;
    KeyExpression m_expr;
    bool m_checkChanges = true;
    int m_fd = -1;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_root = 0;
    int m_itemSize = 0;
    int m_maxItems = 0;
    std::array<char, kHeadCheck> m_headStart{};
    // Room for the page at offset: a new one while under the bound, else the
    // one the clock gives up. Its number among the held pages in frame.
    char* newPage(std::uint32_t offset, size_t& frame);
    // The held page at offset given up (its room stays in m_pages).
    void forget(std::uint32_t offset);
    struct FreeChunk {
        void operator()(char* p) const { std::free(p); }
    };
    using Chunk = std::unique_ptr<char, FreeChunk>;
    struct Slot {
        const char* data = nullptr;
        bool used = false; // by a search since the clock last passed
    };
    static constexpr std::uint32_t kNoPage = 0; // no page lives at offset 0 (the header)
    size_t m_pageLimit;
    std::vector<Chunk> m_chunks; // the room for the pages held
    size_t m_chunkPages = 0; // pages in the last chunk
    size_t m_chunkUsed = 0; // of them in use
    std::vector<char*> m_pages; // every page's room, in order of allocation
    std::vector<std::uint32_t> m_pageAt; // the offset each holds, kNoPage for none
    std::vector<size_t> m_spare; // rooms holding nothing
    size_t m_hand = 0; // the clock's
    std::uint64_t m_pagesRead = 0;
    std::vector<Slot> m_slotOf; // by offset / 1024
    std::unordered_map<std::uint32_t, Slot> m_oddSlotOf; // pages off the 1024 grid
    std::vector<Frame> m_stack;
    std::uint64_t m_steps = 0;
    std::uint64_t m_stepLimit = 0;
};

} // namespace tables
