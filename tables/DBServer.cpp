/*
 * Holds one current record of a table in m_buffer and moves it through the file in record order
 * or, when an index is open, in key order. Field writes change only the buffer and widen a span of
 * changed bytes; the public movements write that span to the file first, because loading another
 * record discards it. m_dirty outlives those writes and tells Commit that the header is due as
 * well. Changing, deleting and appending records are refused while an index is open, whereas Pack
 * rebuilds the open index itself.
 */
#include "tables/DBServer.h"

#include "tables/DbError.h"
#include "tables/DbfFile.h"
#include "tables/Engine.h"
#include "tables/NtxIndex.h"
#include "tables/NumericField.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace tables {

namespace {
const QString kOpen = QStringLiteral("Tabelle öffnen");
const QString kFieldGet = QStringLiteral("Feld lesen");
const QString kFieldPut = QStringLiteral("Feld schreiben");
const QString kSeek = QStringLiteral("Suchen");
const QString kMove = QStringLiteral("Satzzeiger bewegen");
const QString kAppend = QStringLiteral("Satz anhängen");
const QString kCopy = QStringLiteral("Tabelle kopieren");
const QString kPack = QStringLiteral("Tabelle packen");
const QString kCommit = QStringLiteral("Änderungen schreiben");
const QString kIndex = QStringLiteral("Index öffnen");

} // namespace

// The buffer must have the record length before GoTop, which reads the first visible record
// straight into it.
DBServer::DBServer(const QString& path)
{
    m_path = resolvePath(path, QStringLiteral(".DBF"));
    m_file = DbfFile::open(m_path, exclusive());
    m_buffer.assign(static_cast<size_t>(m_file->recordLength()), ' ');
    GoTop();
}

DBServer::~DBServer()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; Close() reports failures when called.
    }
}

// Gives access to the table or throws under the caller's operation name, so that a call after
// Close ends in a DbError instead of a null dereference.
const DbfFile& DBServer::file(const QString& operation) const
{
    if (!m_file)
        throw DbError(operation, m_path, QStringLiteral("Die Tabelle ist nicht geöffnet"));
    return *m_file;
}

DbfFile& DBServer::file(const QString& operation)
{
    if (!m_file)
        throw DbError(operation, m_path, QStringLiteral("Die Tabelle ist nicht geöffnet"));
    return *m_file;
}

bool DBServer::isOpen() const { return m_file != nullptr; }
QString DBServer::fileName() const { return m_path; }
QString DBServer::alias() const { return QFileInfo(m_path).completeBaseName().toUpper(); }
const FieldList& DBServer::fields() const { return file(kFieldGet).fields(); }
int DBServer::fieldIndex(const QString& name) const { return file(kFieldGet).fieldIndex(name); }

// The name is looked up without surrounding blanks, but the error shows it as it was passed. A
// result is always a valid index, so callers use it on the field layout unchecked.
int DBServer::requireField(const QString& name, const QString& operation) const
{
    const int i = file(operation).fieldIndex(name.trimmed());
    if (i < 0)
        throw DbError(operation, m_path, QStringLiteral("Feld \"%1\" gibt es nicht").arg(name));
    return i;
}

// Drops the pending span without writing it, so callers run writeBack first. The record number
// changes only after the read has succeeded. Bof is left to the caller.
void DBServer::load(quint32 recno)
{
    m_changedFrom = m_changedTo = 0;
    file(kMove).readRecord(recno, m_buffer.data());
    m_recno = recno;
    m_eof = false;
}

// Blanks the buffer so that FieldGet at the end yields blank text, 0 or false rather than values
// of the record last read. With 20 records the record number becomes 21.
void DBServer::toEof()
{
    m_recno = file(kMove).recordCount() + 1;
    m_eof = true;
    m_changedFrom = m_changedTo = 0;
    std::fill(m_buffer.begin(), m_buffer.end(), ' ');
}

// The span is half open, from m_changedFrom up to but not including m_changedTo; equal ends mean
// nothing is pending. If the write throws, the span is kept and a later call tries again.
void DBServer::writeBack()
{
    if (m_changedTo > m_changedFrom && m_file && !m_eof) {
        // Only the bytes that changed.
        m_file->writeRecordPart(m_recno, m_changedFrom, m_buffer.data() + m_changedFrom, m_changedTo - m_changedFrom);
    }
    m_changedFrom = m_changedTo = 0;
}

// Trims equal bytes at both ends before storing: "  12" replaced by "  15" changes one byte, from
// 3 to 4. A second change widens the span to cover both, so 10 to 12 and 30 to 31 become 10 to 31,
// with the bytes between written as the buffer holds them.
void DBServer::change(int offset, const char* bytes, int length)
{
    char* p = m_buffer.data() + offset;
    int from = 0;
    while (from < length && p[from] == bytes[from])
        ++from;
    int to = length;
    while (to > from && p[to - 1] == bytes[to - 1])
        --to;
    // Set even when the bytes are equal, so storing the same value still makes Commit write the
    // header.
    m_dirty = true;
    if (from == to)
        return;
    std::memcpy(p + from, bytes + from, static_cast<size_t>(to - from));
    if (m_changedTo <= m_changedFrom) {
        m_changedFrom = offset + from;
        m_changedTo = offset + to;
    } else {
        m_changedFrom = std::min(m_changedFrom, offset + from);
        m_changedTo = std::max(m_changedTo, offset + to);
    }
}

void DBServer::requireUnindexed(const QString& operation) const
{
    // Indexes are built whole (first start, reorganisation, import); they are
    // not kept up to date record by record, so a write would leave them stale.
    if (m_index)
        throw DbError(operation, m_path, QStringLiteral("Eine Tabelle mit geöffnetem Index wird hier nicht geändert"));
}

// Finds the next record not marked deleted, starting with recno itself, and leaves it loaded.
// Going back from record 1 gives 0, which ends the loop. On a result of 0 the buffer may hold a
// deleted record, so callers must move on to toEof or GoTop.
quint32 DBServer::nextVisible(quint32 recno, bool forward)
{
    const quint32 count = file(kMove).recordCount();
    while (recno >= 1 && recno <= count) {
        load(recno);
        if (m_buffer[0] != '*')
            return recno;
        recno = forward ? recno + 1 : recno - 1;
    }
    return 0;
}

// The counterpart of nextVisible for index order. recno must be the record the index cursor stands
// on, since the following ones are taken from that cursor. A number beyond the table throws
// instead of being read.
quint32 DBServer::indexVisible(quint32 recno, bool forward)
{
    while (recno != 0) {
        if (!holds(recno))
            throw DbError(kMove, m_index->path(),
                          QStringLiteral("Index verweist auf Satz %1, die Tabelle hat %2 Sätze")
                              .arg(recno)
                              .arg(file(kMove).recordCount()));
        load(recno);
        if (m_buffer[0] != '*')
            return recno;
        recno = forward ? m_index->next() : m_index->prev();
    }
    return 0;
}

// The count is read again only if the number lies beyond the known one and the table is shared; an
// exclusive table cannot have grown through others.
bool DBServer::holds(quint32 recno)
{
    DbfFile& f = file(kMove);
    if (recno <= f.recordCount())
        return true;
    // Another program sharing the table may have appended records.
    if (!f.exclusive())
        f.refreshCount();
    return recno <= f.recordCount();
}

// When no record is visible, Eof and Bof are both true afterwards.
void DBServer::GoTop()
{
    writeBack();
    const quint32 r = m_index ? indexVisible(m_index->first(), true) : nextVisible(1, true);
    m_bof = false;
    if (r == 0) {
        toEof();
        m_bof = true;
    }
}

void DBServer::GoBottom()
{
    writeBack();
    const quint32 r = m_index ? indexVisible(m_index->last(), false) : nextVisible(file(kMove).recordCount(), false);
    m_bof = false;
    if (r == 0) {
        toEof();
        m_bof = true;
    }
}

// Goes to the record even if it is marked deleted, unlike the other movements; a number outside
// the table leads to Eof.
void DBServer::GoTo(quint32 recordNumber)
{
    writeBack();
    const quint32 count = file(kMove).recordCount();
    m_bof = false;
    if (recordNumber < 1 || recordNumber > count) {
        toEof();
        return;
    }
    load(recordNumber);
    // Puts the index cursor on this record too, so that a following Skip continues from here in
    // key order. The loaded bytes are passed along, hence load comes first.
    if (m_index)
        m_index->position(recordNumber, m_buffer.data());
}

// Moves over visible records only. From Eof, Skip(-3) lands on the last record with GoBottom and
// has 2 steps left. Skip(0) stays on the record but writes pending bytes and clears Bof.
void DBServer::Skip(qint64 count)
{
    writeBack();
    const bool forward = count >= 0;
    qint64 steps = forward ? count : -count;
    if (m_eof && !forward) {
        // From the end, one step back lands on the last record.
        GoBottom();
        if (m_eof)
            return;
        --steps;
    }
    m_bof = false;
    if (forward && steps > 1 && !m_index && !m_eof && !file(kMove).exclusive()) {
        skipForwardInBlocks(steps);
        return;
    }
    while (steps-- > 0 && !m_eof) {
        quint32 r;
        if (m_index)
            r = indexVisible(forward ? m_index->next() : m_index->prev(), forward);
        else
            r = nextVisible(forward ? m_recno + 1 : m_recno - 1, forward);
        if (r == 0) {
            if (forward) {
                toEof();
            } else {
                // Running off the front ends on the first visible record and drops the remaining
                // steps. GoTop clears Bof, so it is set afterwards.
                GoTop();
                m_bof = true;
                return;
            }
        }
    }
}

// Counts down visible records inside each block and copies only the one it lands on into m_buffer.
// The caller has already written pending bytes.
void DBServer::skipForwardInBlocks(qint64 steps)
{
    // The records passed over are read in blocks (each freshly, during this
    // one movement) instead of one read each.
    const DbfFile& f = file(kMove);
    const auto rl = static_cast<size_t>(f.recordLength());
    // As many records as fit into 64 KB, at least one: a record length of 100 gives 65536 / 100 =
    // 655.
    const auto perBlock = static_cast<quint32>(std::max<size_t>(1, (64u << 10) / rl));
    std::vector<char> block;
    quint32 pos = m_recno; // the records up to pos are behind us
    while (steps > 0) {
        const quint32 total = f.recordCount();
        if (pos >= total) {
            toEof();
            return;
        }
        // No more records than steps left are read, since at best each one is visible. For 10
        // steps, 10 are read; if 2 of them are deleted, the next block has 2.
        const auto n = static_cast<quint32>(std::min<qint64>({qint64(perBlock), qint64(total - pos), steps}));
        block.resize(static_cast<size_t>(n) * rl);
        f.readRecords(pos + 1, n, block.data());
        for (quint32 i = 0; i < n; ++i) {
            const char* rec = block.data() + static_cast<size_t>(i) * rl;
            if (rec[0] == '*')
                continue;
            if (--steps == 0) {
                std::memcpy(m_buffer.data(), rec, rl);
                m_recno = pos + 1 + i;
                m_eof = false;
                m_changedFrom = m_changedTo = 0;
                return;
            }
        }
        pos += n;
    }
}

bool DBServer::Eof() const { return m_eof; }
bool DBServer::Bof() const { return m_bof; }
quint32 DBServer::RecNo() const { return m_recno; }
quint32 DBServer::RecCount() const { return file(kMove).recordCount(); }
bool DBServer::Deleted() const { return !m_eof && m_buffer[0] == '*'; }

void DBServer::Delete()
{
    requireUnindexed(kFieldPut);
    if (m_eof)
        throw DbError(kFieldPut, m_path, QStringLiteral("Kein aktueller Satz"));
    // Byte 0 of a record is its deletion flag. The record stays current until the next movement,
    // and Recall can still take the mark back.
    change(0, "*", 1);
}

void DBServer::Recall()
{
    requireUnindexed(kFieldPut);
    if (m_eof)
        return;
    change(0, " ", 1);
}

// Reads from the buffer, so values put but not yet written are seen.
QVariant DBServer::FieldGet(const QString& name) const
{
    const DbfFile& f = file(kFieldGet);
    const DbfFile::Field& fd = f.fieldLayout()[static_cast<size_t>(requireField(name, kFieldGet))];
    const char* p = m_buffer.data() + fd.offset;
    switch (fd.def.type) {
    case 'N': {
        const QByteArray text = QByteArray(p, fd.def.width).trimmed();
        if (fd.def.decimals == 0) {
            bool ok = false;
            // Whole numbers are parsed as integers first, because a double loses digits beyond
            // 2^53. Text such as "2.5" falls through to the double and is rounded to 3; blank or
            // unreadable text gives 0.
            const qint64 v = text.toLongLong(&ok);
            if (ok)
                return QVariant::fromValue<qint64>(v);
            const double d = text.toDouble(&ok);
            return QVariant::fromValue<qint64>(ok ? static_cast<qint64>(std::llround(d)) : 0);
        }
        bool ok = false;
        const double d = text.toDouble(&ok);
        return QVariant(ok ? d : 0.0);
    }
    case 'L': return QVariant(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
    default: return QVariant(decode(f.codePage(), p, fd.def.width));
    }
}

void DBServer::FieldPut(const QString& name, const QVariant& value)
{
    DbfFile& f = file(kFieldPut);
    requireUnindexed(kFieldPut);
    const DbfFile::Field& fd = f.fieldLayout()[static_cast<size_t>(requireField(name, kFieldPut))];
    if (m_eof)
        throw DbError(kFieldPut, m_path,
                      QStringLiteral("Kein aktueller Satz (Tabellenende) für Feld %1").arg(fd.def.name));
    const size_t w = static_cast<size_t>(fd.def.width);
    // Starting from blanks overwrites the whole field: "abc" in a field of width 5 leaves no rest
    // of a longer older text.
    std::vector<char> bytes(w, ' ');
    switch (fd.def.type) {
    case 'N': {
        const std::optional<QByteArray> text = NumericField::encode(value, fd.def.width, fd.def.decimals);
        if (!text)
            throw DbError(kFieldPut, m_path,
                          QStringLiteral("Wert \"%1\" passt nicht in das Feld %2 (N %3,%4)")
                              .arg(value.toString(), fd.def.name)
                              .arg(fd.def.width)
                              .arg(fd.def.decimals));
        // Copies the full width, so the encoded number must be exactly that long.
        std::memcpy(bytes.data(), text->constData(), w);
        break;
    }
    case 'L': bytes[0] = value.toBool() ? 'T' : 'F'; break;
    default: {
        const QByteArray text = encode(f.codePage(), value.toString());
        std::memcpy(bytes.data(), text.constData(), std::min(w, static_cast<size_t>(text.size())));
        break;
    }
    }
    change(fd.offset, bytes.data(), fd.def.width);
}

void DBServer::SetIndex(const QString& indexPath)
{
    writeBack();
    const QString resolved = resolvePath(indexPath, QStringLiteral(".NTX"));
    // The old index is closed first; if opening the new one throws, the table is left in record
    // order.
    m_index.reset();
    m_index = std::make_unique<NtxIndex>(resolved, file(kIndex));
    GoTop();
}

// Brings the key into the byte form the index stores, as Seek compares bytes. Needs an open index.
// Text that is no number searches a numeric index for 0.
QByteArray DBServer::searchKey(const QVariant& key) const
{
    const KeyExpression& e = m_index->expression();
    const auto id = key.metaType().id();
    const bool isText = id == QMetaType::QString || id == QMetaType::QByteArray;
    if (e.kind() == KeyExpression::Kind::Numeric) {
        bool ok = true;
        const double v = isText ? key.toString().trimmed().toDouble(&ok) : key.toDouble(&ok);
        return KeyExpression::numericKey(ok ? v : 0.0, e.keySize(), e.decimals());
    }
    if (e.kind() == KeyExpression::Kind::Logical && !isText)
        return QByteArray(1, key.toBool() ? 'T' : 'F');
    return encode(m_file->codePage(), key.toString());
}

bool DBServer::Seek(const QVariant& key)
{
    writeBack();
    if (!m_index)
        throw DbError(kSeek, m_path, QStringLiteral("Keine Indexdatei gesetzt"));
    QByteArray k = searchKey(key);
    if (k.size() > m_index->expression().keySize())
        k.truncate(m_index->expression().keySize());
    m_bof = false;
    // The index gives the first key not below k, which need not match. Only the length of k is
    // compared, so "MUE" finds "MUELLER"; as keys are sorted, the first mismatch ends the search.
    // Deleted records with a matching key are stepped over.
    for (quint32 r = m_index->seekFirstAtLeast(k); r != 0; r = m_index->next()) {
        const char* found = m_index->currentKeyData();
        if (!found || std::memcmp(found, k.constData(), static_cast<size_t>(k.size())) != 0)
            break;
        if (!holds(r))
            throw DbError(kSeek, m_index->path(),
                          QStringLiteral("Index verweist auf Satz %1, die Tabelle hat %2 Sätze")
                              .arg(r)
                              .arg(m_file->recordCount()));
        load(r);
        if (m_buffer[0] != '*')
            return true;
    }
    toEof();
    return false;
}

void DBServer::Append()
{
    DbfFile& f = file(kAppend);
    requireUnindexed(kAppend);
    // Pending bytes of the old record must go out before the buffer is replaced. The blank record
    // itself is written to the table at once, not held back.
    writeBack();
    std::vector<char> blank(static_cast<size_t>(f.recordLength()), ' ');
    f.appendRecord(blank.data());
    m_buffer = blank;
    m_recno = f.recordCount();
    m_eof = false;
    m_bof = false;
}

void DBServer::CopyDB(const QString& targetPath, std::optional<qint64> count)
{
    writeBack();
    file(kCopy).flush();
    const DbfFile& src = file(kCopy);
    const QString target = resolvePath(targetPath, QStringLiteral(".DBF"));
    requireOtherFile(target, m_path, kCopy);

    const CodePage targetCp = charSet() == CharSet::Oem ? CodePage::Cp850 : CodePage::Cp1252;
    const auto table = translationTable(src.codePage(), targetCp);
    bool hasText = false;
    for (const DbfFile::Field& fd : src.fieldLayout())
        hasText = hasText || fd.def.type == 'C';
    // Without a text field, or with equal code pages, the bytes are copied as they are.
    const bool translate = src.codePage() != targetCp && hasText;
    // Only text can hold bytes above 0x7F (numbers, logicals and the deletion
    // flag are ASCII, which every code page maps to itself), so whole blocks
    // are translated at once and words of plain ASCII are skipped.
    auto convert = [&](char* data, size_t length) {
        if (!translate)
            return;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            // The mask tests the top bit of eight bytes at once. If one is set, all eight go
            // through the table, which leaves ASCII unchanged.
            if ((word & 0x8080808080808080ULL) == 0)
                continue;
            for (size_t j = i; j < i + 8; ++j)
                data[j] = static_cast<char>(table[static_cast<std::uint8_t>(data[j])]);
        }
        for (; i < length; ++i)
            data[i] = static_cast<char>(table[static_cast<std::uint8_t>(data[i])]);
    };

    // Written with a count of 0, because the number of visible records is known only after the
    // copy.
    std::vector<char> header = DbfFile::headerBytes(src.fields(), targetCp, 0);
    AtomicFile out(target, kCopy, files::Durability::ProcessDeath);
    out.write(header.data(), header.size());
    std::uint32_t written = 0;
    std::vector<char> buf;
    const quint32 savedRec = m_recno;
    const bool savedEof = m_eof;

    // A count copies from the current record onwards, stopping early at Eof; a negative one means
    // the whole table, like none.
    if (count.has_value() && *count >= 0) {
        qint64 left = *count;
        while (left-- > 0 && !m_eof) {
            // convert works in place, so it gets a copy; m_buffer has to stay in the source's code
            // page.
            buf.assign(m_buffer.begin(), m_buffer.end());
            convert(buf.data(), buf.size());
            out.write(buf.data(), buf.size());
            ++written;
            if (left > 0)
                Skip(1);
        }
    } else if (!m_index) {
        // Natural order: the visible records in large blocks, translated
        // and written straight from the block read.
        src.readVisibleBlocks([&](char* data, size_t bytes, std::uint32_t records) {
            convert(data, bytes);
            out.write(data, bytes);
            written += records;
        });
    } else {
        // Index order.
        for (GoTop(); !m_eof; Skip(1)) {
            buf.assign(m_buffer.begin(), m_buffer.end());
            convert(buf.data(), buf.size());
            out.write(buf.data(), buf.size());
            ++written;
        }
    }
    const char eof = 0x1A;
    out.write(&eof, 1);
    char countBytes[4];
    for (int i = 0; i < 4; ++i)
        countBytes[i] = static_cast<char>((written >> (8 * i)) & 0xFF);
    // The count sits at offset 4, low byte first: 300 records become 2C 01 00 00. It has to be in
    // place before commit.
    out.pwrite(countBytes, 4, 4);
    out.commit();

    // The copy may have moved the record and the index cursor; GoTo restores both.
    if (savedEof)
        toEof();
    else
        GoTo(savedRec);
}

void DBServer::Pack()
{
    DbfFile& f = file(kPack);
    // A deletion mark still pending in the buffer must reach the file before pack looks for marked
    // records.
    writeBack();
    // A table with nothing to remove stays as it is, and so does its index.
    const bool packed = f.pack();
    m_buffer.assign(static_cast<size_t>(f.recordLength()), ' ');
    if (packed && m_index) {
        // An open index follows the packed table.
        const QString path = m_index->path();
        // Path and expression are copied out before the index is closed. Packing shifts record
        // numbers, so the old entries no longer fit and the index is built anew.
        const QString expr = m_index->expression().text();
        m_index.reset();
        NtxIndex::build(path, expr, f);
        m_index = std::make_unique<NtxIndex>(path, f);
    }
    GoTop();
}

void DBServer::PackTo(const QString& targetPath)
{
    const DbfFile& f = file(kPack);
    writeBack();
    const QString target = resolvePath(targetPath, QStringLiteral(".DBF"));
    requireOtherFile(target, m_path, kPack);
    f.packInto(target);
}

void DBServer::CreateIndex(const QString& indexPath, const QString& keyExpression)
{
    writeBack();
    const QString resolved = resolvePath(indexPath, QStringLiteral(".NTX"));
    // Closed before building, since the new index may go to the very file that is open.
    m_index.reset();
    NtxIndex::build(resolved, keyExpression, file(QStringLiteral("Index anlegen")));
    SetIndex(resolved);
}

void DBServer::CreateIndexes(const QList<QPair<QString, QString>>& indexes)
{
    writeBack();
    // An empty list leaves the open index and the position alone.
    if (indexes.isEmpty())
        return;
    std::vector<NtxIndex::IndexDefinition> definitions;
    for (const auto& [path, expression] : indexes)
        definitions.push_back({resolvePath(path, QStringLiteral(".NTX")), expression});
    m_index.reset();
    NtxIndex::buildAll(definitions, file(QStringLiteral("Index anlegen")));
    SetIndex(definitions.back().path);
}

void DBServer::Commit()
{
    if (!m_file)
        return;
    const bool changed = m_dirty;
    writeBack();
    if (changed)
        m_file->writeHeader(); // with what was held back of the records
    else
        m_file->flush();
    // Reached only when everything was written; after a failure the flag remains and the next
    // Commit writes the header again.
    m_dirty = false;
}

std::uint64_t DBServer::indexPagesRead() const { return m_index ? m_index->pagesRead() : 0; }

void DBServer::Close()
{
    if (!m_file)
        return;
    try {
        Commit();
    } catch (...) {
        // Index and table are released even if Commit fails, so the object counts as closed when
        // the error reaches the caller. The index goes first, as it was created on the table.
        m_index.reset();
        m_file.reset();
        throw;
    }
    m_index.reset();
    m_file.reset();
    m_eof = true;
}

} // namespace tables
