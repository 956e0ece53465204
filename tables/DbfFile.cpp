#include "tables/DbfFile.h"

#include "files/Io.h"
#include "files/SystemError.h"
#include "tables/Bytes.h"
#include "tables/DbError.h"

#include <QDate>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tables {

using namespace bytes;

namespace {

const QString kOpen = QStringLiteral("Tabelle öffnen");
const QString kRead = QStringLiteral("Satz lesen");
const QString kWrite = QStringLiteral("Satz schreiben");
const QString kCreate = QStringLiteral("Tabelle anlegen");
const QString kPack = QStringLiteral("Tabelle packen");

QString sysError(int err) { return files::systemErrorText(err); }

// Fills three bytes at p with the years since 1900, the month and the day: 5 March 2024 becomes
// 124, 3, 5.
void putDate(char* p)
{
    const QDate d = QDate::currentDate();
    p[0] = static_cast<char>(d.year() - 1900);
    p[1] = static_cast<char>(d.month());
    p[2] = static_cast<char>(d.day());
}

// Accepts 1 to 10 characters, because the name has 11 bytes in a descriptor and the last stays
// zero. Both callers pass the name in upper case.
bool validFieldName(const QString& name)
{
    if (name.isEmpty() || name.size() > 10)
        return false;
    for (QChar c : name) {
        // isLetterOrNumber also accepts umlauts and other scripts. The limit of 0x7F turns those
        // away, so toLatin1 in headerBytes cannot lose a character.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

// --- AtomicFile -------------------------------------------------------------

namespace {
// One switch for the whole process, atomic because any thread may set it. Each AtomicFile reads it
// once in its constructor, so a change does not reach files already begun.
std::atomic<bool> g_writeBehind{false};
} // namespace

void AtomicFile::setWriteBehind(bool on) { g_writeBehind = on; }

AtomicFile::AtomicFile(const QString& target, const QString& operation, files::Durability durability)
    : m_file(target, durability), m_target(target), m_operation(operation)
{
    m_file.setWriteBehind(g_writeBehind);
    if (!m_file.isOpen())
        throw DbError(m_operation, target,
                      QStringLiteral("Neue Datei kann nicht angelegt werden: ") + sysError(m_file.error()));
}

AtomicFile::~AtomicFile() = default;

void AtomicFile::write(const char* data, size_t length)
{
    if (!m_file.write(data, length))
        throw DbError(m_operation, m_target, QStringLiteral("Schreiben fehlgeschlagen: ") + sysError(m_file.error()));
}

void AtomicFile::pwrite(const char* data, size_t length, off_t offset)
{
    if (!m_file.pwrite(data, length, offset))
        throw DbError(m_operation, m_target, QStringLiteral("Schreiben fehlgeschlagen: ") + sysError(m_file.error()));
}

void AtomicFile::commit()
{
    if (m_file.commit())
        return;
    // A failed step other than rename or sync is reported as a failed write.
    const QString what =
        m_file.failedStep() == files::Replacement::Step::Rename ? QStringLiteral("Datei kann nicht ersetzt werden: ")
        : m_file.failedStep() == files::Replacement::Step::Sync ? QStringLiteral("nicht auf die Platte zu bringen: ")
                                                                : QStringLiteral("Schreiben fehlgeschlagen: ");
    throw DbError(m_operation, m_target, what + sysError(m_file.error()));
}

// Compares absolute paths, so a relative and an absolute spelling of one file match, and target
// need not exist yet.
void requireOtherFile(const QString& target, const QString& source, const QString& operation)
{
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        throw DbError(operation, target, QStringLiteral("Ziel und Quelle sind dieselbe Datei"));
}

// --- DbfFile ----------------------------------------------------------------

DbfFile::~DbfFile()
{
    // An exception leaving a destructor would end the program, so a failed flush is swallowed
    // here. Whoever must know that the held-back changes arrived calls flush before letting go of
    // the object.
    try {
        flush();
    } catch (const DbError&) {
        // Closing regardless; Close() reports failures when called.
    }
    // m_fd is still -1 when openFile threw before it had a descriptor. Closing also gives up the
    // flock taken on this descriptor.
    if (m_fd >= 0)
        ::close(m_fd);
}

// Passing exclusive as true switches on the record window without taking a lock. That is right
// only because the lock the caller holds keeps other programs out.
std::unique_ptr<DbfFile> DbfFile::openUnderHeldLock(const QString& path) { return openFile(path, true, false); }

std::unique_ptr<DbfFile> DbfFile::open(const QString& path, bool exclusive) { return openFile(path, exclusive, true); }

std::unique_ptr<DbfFile> DbfFile::openFile(const QString& path, bool exclusive, bool takeLock)
{
    // The object owns the descriptor from here on, so an exception from lock or load closes it
    // again.
    std::unique_ptr<DbfFile> f(new DbfFile);
    f->m_path = path;
    f->m_exclusive = exclusive;
    const QByteArray native = path.toLocal8Bit();
    f->m_fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    // Where writing is not permitted the table is opened for reading only. Opening then succeeds,
    // and a later write fails with the system's error.
    if (f->m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        f->m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (f->m_fd < 0) {
        const int err = errno;
        throw DbError(kOpen, path, err == ENOENT ? QStringLiteral("Datei nicht gefunden") : sysError(err));
    }
    // The lock comes before load, so that the header is not read while an exclusive owner is
    // rewriting it.
    if (takeLock)
        f->lock();
    f->load();
    return f;
}

void DbfFile::lock()
{
    // LOCK_NB makes a refusal come back at once as EWOULDBLOCK. An exclusive request is refused by
    // any other holder, even another descriptor of this process; a shared one only by an exclusive
    // holder, hence the two messages.
    if (::flock(m_fd, (m_exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int err = errno;
        throw DbError(
            kOpen, m_path,
            err == EWOULDBLOCK
                ? (m_exclusive
                       ? QStringLiteral("Die Tabelle ist bereits geöffnet und kann nicht exklusiv geöffnet werden")
                       : QStringLiteral("Die Tabelle ist von einem anderen Programm exklusiv geöffnet"))
                : sysError(err));
    }
}

// Reads and checks the header, then works out the field layout. It runs on opening and again after
// pack, so it must reset all state that belongs to the former file content.
void DbfFile::load()
{
    // After a pack the records have new numbers, and a window kept from before would answer with
    // the wrong ones.
    m_winCount = 0;
    m_dirtyFrom = m_dirtyTo = 0;
    m_lastRead = 0;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throw DbError(kOpen, m_path, sysError(errno));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size == 0)
        throw DbError(kOpen, m_path, QStringLiteral("Die Datei ist leer (0 Byte)"));
    if (size < 32)
        throw DbError(kOpen, m_path, QStringLiteral("Dateikopf zu kurz"));
    char head[32];
    int err = 0;
    // When preadAll fails with err still 0, there was no system error and the file simply ended
    // too early. The other reads here tell the two cases apart in the same way.
    if (!preadAll(m_fd, head, 32, 0, err))
        throw DbError(kOpen, m_path, err ? sysError(err) : QStringLiteral("Dateikopf zu kurz"));
    m_version = static_cast<std::uint8_t>(head[0]);
    if (m_version != 0x03 && m_version != 0x83 && m_version != 0x07 && m_version != 0x87)
        throw DbError(
            kOpen, m_path,
            QStringLiteral("Keine dBASE-III-Tabelle (Kennbyte 0x%1)").arg(m_version, 2, 16, QLatin1Char('0')));
    // The numbers are little-endian: the record count in bytes 4 to 7, the header length in 8 and
    // 9, the record length in 10 and 11.
    m_count = le32(head + 4);
    m_headerLen = le16(head + 8);
    m_recLen = le16(head + 10);
    m_codePage = codePageFromHeader(m_version, static_cast<std::uint8_t>(head[29]));
    // The smallest header is 65 bytes: the fixed 32, one descriptor of 32 and the terminator. With
    // three fields it is 32 + 96 + 1 = 129.
    if (m_headerLen < 32 + 32 + 1 || static_cast<std::uint64_t>(m_headerLen) > size)
        throw DbError(kOpen, m_path, QStringLiteral("Kopflänge %1 ist ungültig").arg(m_headerLen));
    // The shortest record is the deletion flag and one byte of data.
    if (m_recLen < 2)
        throw DbError(kOpen, m_path, QStringLiteral("Satzlänge %1 ist ungültig").arg(m_recLen));

    // The whole header is kept, not just the parts understood here, because packInto writes it
    // into the new file and then changes only date and count.
    m_header.assign(static_cast<size_t>(m_headerLen), 0);
    if (!preadAll(m_fd, m_header.data(), m_header.size(), 0, err))
        throw DbError(kOpen, m_path, err ? sysError(err) : QStringLiteral("Dateikopf zu kurz"));

    m_fields.clear();
    m_fieldList.clear();
    // Byte 0 of a record is the deletion flag, so the first field starts at 1.
    int offset = 1;
    int pos = 32;
    bool terminated = false;
    while (pos < m_headerLen) {
        const char* d = m_header.data() + pos;
        if (d[0] == 0x0D) {
            terminated = true;
            break;
        }
        // Less than a whole descriptor is left and no terminator came; the check after the loop
        // rejects this.
        if (pos + 32 > m_headerLen)
            break;
        int nameLen = 0;
        while (nameLen < 11 && d[nameLen] != 0)
            ++nameLen;
        const QString name = QString::fromLatin1(d, nameLen).trimmed().toUpper();
        if (!validFieldName(name))
            throw DbError(kOpen, m_path,
                          QStringLiteral("Feldbeschreibung %1 hat keinen gültigen Namen").arg(m_fields.size() + 1));
        Field f;
        f.def.name = name;
        f.def.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
        const auto w = static_cast<std::uint8_t>(d[16]);
        const auto dec = static_cast<std::uint8_t>(d[17]);
        switch (f.def.type) {
        case 'C':
            // Character fields have no decimals, so that byte serves as the high byte of the
            // width: 44 and 1 give 44 + 256 = 300.
            f.def.width = w | (dec << 8);
            f.def.decimals = 0;
            break;
        case 'N':
        case 'F':
            // F is turned into N, so code using the layout sees one numeric type.
            f.def.type = 'N';
            f.def.width = w;
            f.def.decimals = dec;
            // Decimals need a point and at least one digit before it: width 5 with 3 decimals fits
            // (9.999), width 4 with 3 does not, as 3 + 2 > 4.
            if (w > 32 || (dec > 0 && dec + 2 > w))
                throw DbError(kOpen, m_path, QStringLiteral("Feld %1 hat eine ungültige Breite").arg(name));
            break;
        case 'L':
            f.def.width = w;
            f.def.decimals = 0;
            break;
        case 'D':
            f.def.width = w;
            f.def.decimals = 0;
            break;
        default:
            throw DbError(
                kOpen, m_path,
                QStringLiteral("Feld %1 hat den nicht unterstützten Typ '%2'").arg(name, QChar::fromLatin1(d[11])));
        }
        if (f.def.width <= 0)
            throw DbError(kOpen, m_path, QStringLiteral("Feld %1 hat die Breite 0").arg(name));
        f.offset = offset;
        offset += f.def.width;
        // The header stores the record length in 16 bits, so a larger sum could not match it.
        if (offset > 65535)
            throw DbError(kOpen, m_path, QStringLiteral("Satzlänge zu groß"));
        m_fields.push_back(f);
        m_fieldList.append(f.def);
        pos += 32;
    }
    // A missing 0x0D is tolerated when the descriptors fill the header exactly, as two do in a
    // header of 96 bytes.
    if (!terminated && pos != m_headerLen)
        throw DbError(kOpen, m_path, QStringLiteral("Feldbeschreibungen ohne Abschluss"));
    if (m_fields.empty())
        throw DbError(kOpen, m_path, QStringLiteral("Tabelle ohne Felder"));
    // offset is now 1 plus all widths: fields of 10 and 5 bytes need a record length of 16. With
    // any other length the field offsets would point at the wrong bytes.
    if (offset != m_recLen)
        throw DbError(kOpen, m_path,
                      QStringLiteral("Satzlänge %1 passt nicht zu den Feldern (%2)").arg(m_recLen).arg(offset));
    // Worked out in 64 bits, since count times length can exceed 32. The file may be longer than
    // this, because the end marker normally follows the records.
    const std::uint64_t needed = static_cast<std::uint64_t>(m_headerLen) +
                                 static_cast<std::uint64_t>(m_count) * static_cast<std::uint64_t>(m_recLen);
    if (needed > size)
        throw DbError(kOpen, m_path, QStringLiteral("Satzanzahl im Kopf (%1) übersteigt die Dateigröße").arg(m_count));
}

// Ignores case and returns the first match, or -1 when the table has no such field.
int DbfFile::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].def.name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void DbfFile::readRecord(std::uint32_t recno, char* buffer) const
{
    if (!m_exclusive) {
        // Shared: another program may change any record at any time.
        readRecords(recno, 1, buffer);
        return;
    }
    if (recno < 1 || recno > m_count)
        throw DbError(kRead, m_path, QStringLiteral("Satz %1 liegt außerhalb der Tabelle").arg(recno));
    const std::uint32_t last = m_lastRead;
    // Remembered even for a jump, so that the next read can recognise a walk. After opening,
    // reading record 500 fetches it alone; reading 501 is then near and fills the window from 501
    // on.
    m_lastRead = recno;
    // A record inside the window is answered from memory, including changes to it that are not in
    // the file yet.
    if (!inWindow(recno)) {
        // A walk (each record close to the one before) reads ahead in
        // blocks; a jump reads the one record.
        const bool near = last != 0 && (recno > last ? recno - last : last - recno) <= kNear;
        if (!near) {
            readRecords(recno, 1, buffer);
            return;
        }
        fillWindow(recno, recno >= last);
    }
    std::memcpy(buffer, m_window.data() + static_cast<size_t>(recno - m_winFirst) * static_cast<size_t>(m_recLen),
                static_cast<size_t>(m_recLen));
}

void DbfFile::fillWindow(std::uint32_t recno, bool forward) const
{
    // Must come first: the window holds the only copy of its unwritten changes, and flush needs
    // m_winFirst as it was when they were made.
    flush();
    // As many whole records as fit into the window: with 200 bytes each, 65536 / 200 gives 327.
    const std::uint32_t span =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kWindowBytes / static_cast<size_t>(m_recLen)));
    // Going forward the window starts at recno, going backward it ends there. With a span of 327,
    // walking back to record 1000 loads 674 to 1000; at record 100 it starts at 1 instead, and
    // still covers 100.
    std::uint32_t first = forward ? recno : (recno > span ? recno - span + 1 : 1);
    const std::uint32_t count = std::min<std::uint32_t>(span, m_count - first + 1);
    // Marks the window as empty until the read has succeeded. If readRecords throws, no
    // half-filled block is taken for valid records.
    m_winCount = 0;
    m_window.resize(static_cast<size_t>(count) * static_cast<size_t>(m_recLen));
    readRecords(first, count, m_window.data());
    m_winFirst = first;
    m_winCount = count;
}

void DbfFile::flush() const
{
    // The span is half-open, so equal ends mean that nothing is held back.
    if (m_dirtyTo <= m_dirtyFrom)
        return;
    // Turns a position in the window into one in the file. With a header of 129, records of 16,
    // m_winFirst 11 and m_dirtyFrom 32 this is 129 + 160 + 32 = 321, the start of record 13.
    const off_t off = static_cast<off_t>(m_headerLen) + static_cast<off_t>(m_winFirst - 1) * m_recLen +
                      static_cast<off_t>(m_dirtyFrom);
    int err = 0;
    const bool ok = pwriteAll(m_fd, m_window.data() + m_dirtyFrom, m_dirtyTo - m_dirtyFrom, off, err);
    // Cleared before the result is looked at, so a failed write is reported once and not again by
    // each later call that flushes first.
    m_dirtyFrom = m_dirtyTo = 0;
    if (!ok)
        throw DbError(kWrite, m_path, sysError(err));
}

void DbfFile::readRecords(std::uint32_t first, std::uint32_t count, char* buffer) const
{
    // The last record wanted is first + count - 1; the sum is made in 64 bits so that it cannot
    // wrap around and pass the check.
    if (first < 1 || static_cast<std::uint64_t>(first) + count - 1 > m_count)
        throw DbError(kRead, m_path, QStringLiteral("Satz %1 liegt außerhalb der Tabelle").arg(first));
    // The file has to hold the window's changes before it is read, or the caller would get the old
    // bytes.
    flush();
    const off_t off = static_cast<off_t>(m_headerLen) + static_cast<off_t>(first - 1) * m_recLen;
    int err = 0;
    if (!preadAll(m_fd, buffer, static_cast<size_t>(count) * static_cast<size_t>(m_recLen), off, err))
        throw DbError(kRead, m_path, err ? sysError(err) : QStringLiteral("Datei ist kürzer als angegeben"));
}

void DbfFile::writeRecord(std::uint32_t recno, const char* buffer) { writeRecordPart(recno, 0, buffer, m_recLen); }

void DbfFile::writeRecordPart(std::uint32_t recno, int offset, const char* data, int length)
{
    if (recno < 1 || recno > m_count)
        throw DbError(kWrite, m_path, QStringLiteral("Satz %1 liegt außerhalb der Tabelle").arg(recno));
    // A span that does not fit inside the record is dropped without an exception, whereas a record
    // number outside the table throws.
    if (offset < 0 || length <= 0 || offset + length > m_recLen)
        return;
    if (m_exclusive && inWindow(recno)) {
        // Nobody else reads the file: held back with the block's other
        // changes and written as one span.
        const size_t at =
            static_cast<size_t>(recno - m_winFirst) * static_cast<size_t>(m_recLen) + static_cast<size_t>(offset);
        std::memcpy(m_window.data() + at, data, static_cast<size_t>(length));
        // The first change sets the span, later ones stretch it: changes at 32 to 36 and 160 to
        // 164 leave 32 to 164. The bytes between them are written back as they were read.
        if (m_dirtyTo <= m_dirtyFrom) {
            m_dirtyFrom = at;
            m_dirtyTo = at + static_cast<size_t>(length);
        } else {
            m_dirtyFrom = std::min(m_dirtyFrom, at);
            m_dirtyTo = std::max(m_dirtyTo, at + static_cast<size_t>(length));
        }
        return;
    }
    // Reached in shared mode, where others must see the change at once, and for records outside
    // the window, which therefore needs no update.
    const off_t off = static_cast<off_t>(m_headerLen) + static_cast<off_t>(recno - 1) * m_recLen + offset;
    int err = 0;
    if (!pwriteAll(m_fd, data, static_cast<size_t>(length), off, err))
        throw DbError(kWrite, m_path, sysError(err));
}

void DbfFile::appendRecord(const char* buffer)
{
    flush();
    const off_t off = static_cast<off_t>(m_headerLen) + static_cast<off_t>(m_count) * m_recLen;
    std::vector<char> data(buffer, buffer + m_recLen);
    // The record lands where the old end marker stood, so a new marker is written behind it in the
    // same call.
    data.push_back(0x1A);
    int err = 0;
    // The record first, the count afterwards: a crash in between leaves the
    // table as it was.
    if (!pwriteAll(m_fd, data.data(), data.size(), off, err))
        throw DbError(kWrite, m_path, sysError(err));
    // The window is not extended. The new record lies outside it and is read from the file when
    // asked for.
    ++m_count;
    writeHeader();
}

void DbfFile::refreshCount()
{
    char count[4];
    int err = 0;
    struct stat st {};
    // A failed read is no error here: the count simply stays as it was.
    if (!preadAll(m_fd, count, sizeof count, 4, err) || ::fstat(m_fd, &st) != 0)
        return;
    const std::uint32_t n = le32(count);
    const std::uint64_t needed =
        static_cast<std::uint64_t>(m_headerLen) + static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(m_recLen);
    // The count only grows, and it is taken over whole or not at all: if the file is too short for
    // n records, the old count stays.
    if (n > m_count && needed <= static_cast<std::uint64_t>(st.st_size)) {
        flush();
        m_count = n;
        // Keeps the header copy in step with m_count.
        put32(m_header.data() + 4, n);
    }
}

void DbfFile::writeHeader()
{
    flush();
    // Bytes 1 to 7 of the header, date and count next to each other, go out in one write. The
    // version byte before them is left alone.
    char part[7];
    putDate(part);
    put32(part + 3, m_count);
    int err = 0;
    if (!pwriteAll(m_fd, part, sizeof part, 1, err))
        throw DbError(kWrite, m_path, sysError(err));
    // Only after the write succeeded, so the copy matches what the file holds.
    std::memcpy(m_header.data() + 1, part, sizeof part);
}

// Lays out what load reads. It checks nothing itself, so names, types and widths must already be
// valid, as create makes sure before calling.
std::vector<char> DbfFile::headerBytes(const FieldList& fields, CodePage cp, std::uint32_t recordCount)
{
    const int headerLen = 32 + 32 * static_cast<int>(fields.size()) + 1;
    std::vector<char> h(static_cast<size_t>(headerLen), 0);
    int recLen = 1;
    for (const FieldDef& f : fields)
        recLen += f.width;
    h[0] = 0x03;
    putDate(h.data() + 1);
    put32(h.data() + 4, recordCount);
    put16(h.data() + 8, static_cast<std::uint32_t>(headerLen));
    put16(h.data() + 10, static_cast<std::uint32_t>(recLen));
    h[29] = static_cast<char>(languageByteFor(cp));
    int offset = 1;
    for (int i = 0; i < fields.size(); ++i) {
        char* d = h.data() + 32 + 32 * i;
        const QByteArray name = fields[i].name.toUpper().toLatin1();
        // At most 10 bytes are copied; the rest of the 11 stays zero and ends the name.
        std::memcpy(d, name.constData(), static_cast<size_t>(std::min<qsizetype>(name.size(), 10)));
        d[11] = fields[i].type;
        // load does not use this offset but adds up the widths itself.
        put32(d + 12, static_cast<std::uint32_t>(offset));
        if (fields[i].type == 'C') {
            // The 16-bit width covers the decimals byte too: 300 is stored as 44 and 1, which load
            // puts together again.
            put16(d + 16, static_cast<std::uint32_t>(fields[i].width));
        } else {
            d[16] = static_cast<char>(fields[i].width);
            d[17] = static_cast<char>(fields[i].decimals);
        }
        offset += fields[i].width;
    }
    h[static_cast<size_t>(headerLen - 1)] = 0x0D;
    return h;
}

void DbfFile::create(const QString& path, const FieldList& fields, CodePage cp, files::Durability durability)
{
    if (fields.isEmpty())
        throw DbError(kCreate, path, QStringLiteral("Keine Felder angegeben"));
    int recLen = 1;
    for (const FieldDef& f : fields) {
        const bool typeOk = f.type == 'C' || f.type == 'N' || f.type == 'L';
        const int maxWidth = f.type == 'C' ? 65534 : f.type == 'N' ? 32 : 1;
        if (!validFieldName(f.name.toUpper()) || !typeOk || f.width < 1 || f.width > maxWidth || f.decimals < 0 ||
            (f.type == 'N' && f.decimals > 0 && f.decimals + 2 > f.width) || (f.type != 'N' && f.decimals != 0))
            throw DbError(kCreate, path,
                          QStringLiteral("Ungültige Feldbeschreibung %1 %2 %3 %4")
                              .arg(f.name, QChar::fromLatin1(f.type))
                              .arg(f.width)
                              .arg(f.decimals));
        recLen += f.width;
    }
    if (recLen > 65535)
        throw DbError(kCreate, path, QStringLiteral("Satzlänge zu groß"));
    std::vector<char> h = headerBytes(fields, cp, 0);
    h.push_back(0x1A);
    AtomicFile out(path, kCreate, durability);
    out.write(h.data(), h.size());
    out.commit();
}

bool DbfFile::endsAfterRecords() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return false;
    // With a header of 129 and ten records of 16 the records end at 289, so the file must be
    // exactly 290 bytes long, the last one 0x1A. If this cannot be found out, the answer is false
    // and packInto writes a new file.
    const std::uint64_t records = static_cast<std::uint64_t>(m_headerLen) +
                                  static_cast<std::uint64_t>(m_count) * static_cast<std::uint64_t>(m_recLen);
    char last = 0;
    int err = 0;
    return static_cast<std::uint64_t>(st.st_size) == records + 1 &&
           preadAll(m_fd, &last, 1, static_cast<off_t>(records), err) && last == 0x1A;
}

namespace {

// length bytes of from at offset to the same offset of to, inside the kernel
// (no trip through this process's memory); read and written where the file
// system cannot.
void copyRange(int from, int to, off_t offset, off_t length, const QString& source, const QString& target)
{
    off_t in = offset;
    off_t out = offset;
    off_t left = length;
    while (left > 0) {
        // The kernel moves in and out forward itself and may copy less than asked, hence the loop.
        // Both are also where the second loop carries on.
        const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Leaves the rest to the loop below. That includes a copy of 0 bytes, where preadAll then
        // finds out whether the source really ended.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            break;
        throw DbError(kPack, target, QStringLiteral("Schreiben fehlgeschlagen: ") + sysError(errno));
    }
    // At most 1 MiB at a time, and no memory at all when the kernel copied everything.
    std::vector<char> buffer(left > 0 ? std::min<off_t>(left, 1 << 20) : 0);
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<off_t>(left, static_cast<off_t>(buffer.size())));
        int err = 0;
        if (!preadAll(from, buffer.data(), n, in, err))
            throw DbError(kPack, source, err ? sysError(err) : QStringLiteral("Datei ist kürzer als angegeben"));
        if (!pwriteAll(to, buffer.data(), n, out, err))
            throw DbError(kPack, target, QStringLiteral("Schreiben fehlgeschlagen: ") + sysError(err));
        in += static_cast<off_t>(n);
        out += static_cast<off_t>(n);
        left -= static_cast<off_t>(n);
    }
}

} // namespace

bool DbfFile::packInto(const QString& target, bool always) const
{
    if (!m_exclusive)
        throw DbError(kPack, m_path, QStringLiteral("Die Tabelle ist nicht exklusiv geöffnet"));
    // copyRange reads through the descriptor and knows nothing of the window, so the changes must
    // be in the file by now.
    flush();
    // The new file is begun only when it has to differ from this one: until
    // the first record marked deleted, the records are only read, and the
    // ones before it are then copied as they are.
    std::optional<AtomicFile> out;
    std::uint32_t keptCount = 0;
    off_t outPos = m_headerLen;
    const size_t rl = static_cast<size_t>(m_recLen);
    // Starts the new file with the old header and the first unchanged records, and sets count and
    // position behind them: 700 records of 16 bytes after a header of 129 put outPos at 11329.
    auto begin = [&](std::uint32_t unchanged) {
        out.emplace(target, kPack, files::Durability::ProcessDeath);
        out->pwrite(m_header.data(), m_header.size(), 0);
        const off_t length = static_cast<off_t>(unchanged) * m_recLen;
        copyRange(m_fd, out->fd(), m_headerLen, length, m_path, target);
        outPos += length;
        keptCount = unchanged;
    };
    // A rewrite is certain here, so the file is begun with no records copied and each block goes
    // through the loop below.
    if (always || !endsAfterRecords())
        begin(0);
    readBlocks([&](char* data, std::uint32_t first, std::uint32_t n) {
        std::uint32_t i = 0;
        if (!out) {
            while (i < n && data[static_cast<size_t>(i) * rl] != '*')
                ++i;
            if (i == n)
                return;
            // The number of records before the first deleted one: in a block starting at 1001 with
            // i = 4, record 1005 is deleted and 1004 are copied unchanged.
            begin(first - 1 + i);
        }
        // Squeeze out the deleted records in place.
        size_t kept = 0;
        for (; i < n; ++i) {
            const char* r = data + static_cast<size_t>(i) * rl;
            if (r[0] == '*')
                continue;
            // While nothing has been dropped a record is already in its place.
            if (kept != static_cast<size_t>(i) * rl)
                std::memmove(data + kept, r, rl);
            kept += rl;
            ++keptCount;
        }
        out->pwrite(data, kept, outPos);
        outPos += static_cast<off_t>(kept);
    });
    if (!out)
        return false;
    const char eof = 0x1A;
    out->pwrite(&eof, 1, outPos);
    // The header was written with the old count, so date and count are put over it once keptCount
    // is final.
    char part[7];
    putDate(part);
    put32(part + 3, keptCount);
    out->pwrite(part, sizeof part, 1);
    // Only now does target change. An exception before this point destroys out, which removes the
    // temporary file.
    out->commit();
    return true;
}

bool DbfFile::pack()
{
    if (!packInto(m_path, false))
        return false;

    // Reopen the packed file in place of the old one. The old one's space
    // goes back to the file system while the caller goes on.
    files::closeLater({m_fd});
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        throw DbError(kPack, m_path, sysError(errno));
    lock();
    load();
    return true;
}

} // namespace tables
