#pragma once

#include "files/Replace.h"
#include "tables/CodePage.h"
#include "tables/FieldDef.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tables {

// Byte-level access to one dBASE III table file: header, field descriptors
// and fixed-length records. Validates everything it reads against the file
// size, so a damaged file raises DbError instead of being read past its end.
class DbfFile {
public:
    struct Field {
        FieldDef def;
        int offset = 0; // inside the record, after the deletion flag
    };

    // Opens and validates. Exclusive takes flock(LOCK_EX), shared LOCK_SH;
    // both without waiting.
    static std::unique_ptr<DbfFile> open(const QString& path, bool exclusive);
    // Opens a table whose exclusive lock this process already holds through
    // another descriptor (a second flock would refuse it): no lock of its
    // own, read as an exclusive open is.
    static std::unique_ptr<DbfFile> openUnderHeldLock(const QString& path);
    ~DbfFile();

    // Writes an empty table (header, descriptors, 0x0D, 0x1A) beside the
    // target and renames it into place. A table that is only appended to
    // from then on (the parcel journal) is made to survive a power cut: an
    // append syncs the file's data, not its name in the folder.
    static void create(const QString& path, const FieldList& fields, CodePage cp,
                       files::Durability durability = files::Durability::ProcessDeath);
    // The header bytes of an empty table with these fields.
    static std::vector<char> headerBytes(const FieldList& fields, CodePage cp, std::uint32_t recordCount);

    const QString& path() const { return m_path; }
    bool exclusive() const { return m_exclusive; }
    CodePage codePage() const { return m_codePage; }
    const std::vector<Field>& fieldLayout() const { return m_fields; }
    const FieldList& fields() const { return m_fieldList; }
    int fieldIndex(const QString& name) const;
    std::uint32_t recordCount() const { return m_count; }
    int recordLength() const { return m_recLen; }
    int headerLength() const { return m_headerLen; }

    // recno is 1-based and must be within 1..recordCount(). Opened
    // exclusively, a run of nearby records is read in one block and changes
    // to it are held back until the run moves on (or flush()).
    void readRecord(std::uint32_t recno, char* buffer) const;
    void writeRecord(std::uint32_t recno, const char* buffer);
    // Writes length bytes of a record from offset (0: the deletion flag).
    void writeRecordPart(std::uint32_t recno, int offset, const char* data, int length);
    // Reads count records from first (1-based) into buffer.
    void readRecords(std::uint32_t first, std::uint32_t count, char* buffer) const;
    // Reads every record in order, in blocks, and hands each block's records
    // not marked deleted, moved together, to take (their bytes and how many).
    // take(char* data, size_t bytes, std::uint32_t records). What is held
    // back of record changes must be flushed first.
    template <class Take>
    void readVisibleBlocks(Take&& take) const;
    // The same before the deleted records are squeezed out: each block as
    // read, take(char* data, std::uint32_t first, std::uint32_t records).
    template <class Take>
    void readBlocks(Take&& take) const;
    // Appends one record and updates the header.
    void appendRecord(const char* buffer);
    // Writes the header's date and record count.
    void writeHeader();
    // Reads the record count anew from the header (records another program
    // sharing the table appended), as far as the file holds them.
    void refreshCount();
    // Writes what is held back of record changes.
    void flush() const;

    // Replaces the file by a copy without deleted records (written beside it
    // and renamed), then reopens it. Needs exclusive mode. A file that a pack
    // would leave as it is (no record marked deleted, the end marker right
    // after the records its header counts) is only read: nothing is written,
    // the header's date stays, and false comes back.
    bool pack();
    // Writes a copy without deleted records at target (header as it is),
    // beside it and renamed into place; this file stays as it is. Needs
    // exclusive mode. Unless always is set, a file that a pack would leave as
    // it is writes nothing at all, not even target, and false comes back.
    bool packInto(const QString& target, bool always = true) const;

    int fd() const { return m_fd; }

private:
    static constexpr size_t kWindowBytes = 64 * 1024;
    static constexpr std::uint32_t kNear = 64; // records apart that still count as a walk
    DbfFile() = default;
    void load();
    static std::unique_ptr<DbfFile> openFile(const QString& path, bool exclusive, bool takeLock);
    void lock();
    // The file ends with the end marker right after the records its header
    // counts, as a pack writes it.
    bool endsAfterRecords() const;
    QString m_path;
    int m_fd = -1;
    bool m_exclusive = false;
    CodePage m_codePage = CodePage::Cp850;
    std::uint8_t m_version = 0x03;
    std::vector<Field> m_fields;
    FieldList m_fieldList;
    std::uint32_t m_count = 0;
    int m_recLen = 0;
    int m_headerLen = 0;
    std::vector<char> m_header; // header as read, rewritten with new count/date

    // The block of records read last (exclusive opens only) and the span of
    // it changed since.
    bool inWindow(std::uint32_t recno) const { return recno >= m_winFirst && recno - m_winFirst < m_winCount; }
    void fillWindow(std::uint32_t recno, bool forward) const;
    mutable std::vector<char> m_window;
    mutable std::uint32_t m_winFirst = 0;
    mutable std::uint32_t m_winCount = 0;
    mutable size_t m_dirtyFrom = 0;
    mutable size_t m_dirtyTo = 0;
    mutable std::uint32_t m_lastRead = 0;
};

template <class Take>
void DbfFile::readBlocks(Take&& take) const
{
    // Blocks small enough to stay in the processor's cache from the read to
    // the write.
    const std::uint32_t chunk =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>((256u << 10) / static_cast<unsigned>(m_recLen)));
    std::vector<char> in(static_cast<size_t>(chunk) * m_recLen);
    for (std::uint32_t first = 1; first <= m_count; first += chunk) {
        const std::uint32_t n = std::min<std::uint32_t>(chunk, m_count - first + 1);
        readRecords(first, n, in.data());
        take(in.data(), first, n);
        if (m_count - first < chunk)
            break;
    }
}

template <class Take>
void DbfFile::readVisibleBlocks(Take&& take) const
{
    const size_t rl = static_cast<size_t>(m_recLen);
    readBlocks([&](char* data, std::uint32_t, std::uint32_t n) {
        // Squeeze out the deleted records in place.
        size_t kept = 0;
        std::uint32_t keptCount = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const char* r = data + static_cast<size_t>(i) * rl;
            if (r[0] == '*')
                continue;
            if (kept != static_cast<size_t>(i) * rl)
                std::memmove(data + kept, r, rl);
            kept += rl;
            ++keptCount;
        }
        take(data, kept, keptCount);
    });
}

// A new file beside target, renamed over it in one step (files::Replacement,
// with the durability the caller chooses), failures thrown as DbError of
// operation. The new file gets the permissions of the file it replaces, or,
// when there is none, those the process's umask gives.
class AtomicFile {
public:
    AtomicFile(const QString& target, const QString& operation, files::Durability durability);
    ~AtomicFile(); // removes the temporary file unless committed
    int fd() const { return m_file.fd(); }
    void write(const char* data, size_t length);
    void pwrite(const char* data, size_t length, off_t offset);
    void commit(); // (synced where asked) renamed into place
    // Files begun from now on start on their way to the disk while they are
    // written (see Engine.h, SetWriteBehind). Any thread.
    static void setWriteBehind(bool on);

private:
    files::Replacement m_file;
    QString m_target;
    QString m_operation;
};

// Throws DbError for operation when target names the same file as source
// (a copy or pack onto itself).
void requireOtherFile(const QString& target, const QString& source, const QString& operation);

} // namespace tables
