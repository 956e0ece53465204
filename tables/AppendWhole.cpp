#include "tables/AppendWhole.h"

#include "files/Io.h"
#include "files/SystemError.h"
#include "tables/Bytes.h"
#include "tables/CodePage.h"
#include "tables/DbError.h"
#include "tables/DbfFile.h"
#include "tables/NumericField.h"

#include <QDate>

#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tables {

using namespace bytes;

namespace {

const QString kAppend = QStringLiteral("Satz anhängen");

QString sysError(int err) { return files::systemErrorText(err); }

// The field's bytes for value, as FieldPut writes them.
QByteArray fieldBytes(const DbfFile& file, const FieldDef& def, const QVariant& value)
{
    switch (def.type) {
    case 'N': {
        NumericField::Failure why = NumericField::Failure::None;
        if (std::optional<QByteArray> text = NumericField::encode(value, def.width, def.decimals, &why))
            return *text;
        if (why == NumericField::Failure::NotANumber)
            throw DbError(kAppend, file.path(),
                          QStringLiteral("Wert \"%1\" ist keine Zahl für das Feld %2").arg(value.toString(), def.name));
        throw DbError(kAppend, file.path(),
                      QStringLiteral("Wert \"%1\" passt nicht in das Feld %2 (N %3,%4)")
                          .arg(value.toString(), def.name)
                          .arg(def.width)
                          .arg(def.decimals));
    }
    case 'L': return QByteArray(1, value.toBool() ? 'T' : 'F');
    default: {
        QByteArray bytes = encode(file.codePage(), value.toString()).left(def.width);
        bytes.append(QByteArray(def.width - bytes.size(), ' '));
        return bytes;
    }
    }
}

void writeAt(const DbfFile& file, const char* data, size_t length, off_t offset)
{
    int err = 0;
    if (!files::pwriteAll(file.fd(), data, length, offset, err))
        throw DbError(kAppend, file.path(), sysError(err));
}

void syncAt(const DbfFile& file)
{
    if (const int reason = files::syncData(file.fd()); reason != 0)
        throw DbError(kAppend, file.path(), sysError(reason));
}

// What an append changes, kept before its first write to be put back when a
// later step fails (a full disk taking half a record, a failed sync): the
// header's date and count, the file's length and its bytes from the first
// record the header does not count on (the end marker, or what a killed
// append left there).
class Undo {
public:
    Undo(const DbfFile& file, off_t from) : m_file(file), m_from(from)
    {
        struct stat st {};
        if (::fstat(file.fd(), &st) != 0)
            throw DbError(kAppend, file.path(), sysError(errno));
        m_length = st.st_size;
        int err = 0;
        if (!files::preadAll(file.fd(), m_header, sizeof m_header, 1, err))
            throw DbError(kAppend, file.path(), sysError(err != 0 ? err : EIO));
        if (m_length > from) {
            m_tail.resize(static_cast<size_t>(m_length - from));
            if (!files::preadAll(file.fd(), m_tail.data(), m_tail.size(), from, err))
                throw DbError(kAppend, file.path(), sysError(err != 0 ? err : EIO));
        }
    }

    // Best effort: the step's own failure is what the caller hears of. The
    // header goes back first, so that no reader counts the new record.
    void restore() const noexcept
    {
        int err = 0;
        (void)files::pwriteAll(m_file.fd(), m_header, sizeof m_header, 1, err);
        (void)::ftruncate(m_file.fd(), m_length);
        if (!m_tail.empty())
            (void)files::pwriteAll(m_file.fd(), m_tail.data(), m_tail.size(), m_from, err);
        (void)files::syncData(m_file.fd());
    }

private:
    const DbfFile& m_file;
    off_t m_from;
    off_t m_length = 0;
    char m_header[7] = {};
    std::vector<char> m_tail;
};

} // namespace

void AppendWhole(const QString& path, const QList<QPair<QString, QVariant>>& values)
{
    const std::unique_ptr<DbfFile> file = DbfFile::open(path, true);

    std::vector<char> record(static_cast<size_t>(file->recordLength()), ' ');
    for (const auto& [name, value] : values) {
        const int i = file->fieldIndex(name);
        if (i < 0)
            throw DbError(kAppend, path, QStringLiteral("Feld %1 gibt es nicht").arg(name));
        const DbfFile::Field& field = file->fieldLayout()[static_cast<size_t>(i)];
        const QByteArray bytes = fieldBytes(*file, field.def, value);
        std::memcpy(record.data() + field.offset, bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    // The header's count says which records are whole; whatever lies
    // beyond them is a record a killed append left, and goes.
    const std::uint32_t count = file->recordCount();
    const off_t at = static_cast<off_t>(file->headerLength()) + static_cast<off_t>(count) * file->recordLength();
    const off_t end = at + file->recordLength();
    const Undo undo(*file, at);
    try {
        writeAt(*file, record.data(), record.size(), at);
        const char eof = 0x1A;
        writeAt(*file, &eof, 1, end);
        if (::ftruncate(file->fd(), end + 1) != 0)
            throw DbError(kAppend, path, sysError(errno));
        syncAt(*file);

        char header[7];
        const QDate today = QDate::currentDate();
        header[0] = static_cast<char>(today.year() - 1900);
        header[1] = static_cast<char>(today.month());
        header[2] = static_cast<char>(today.day());
        put32(header + 3, count + 1);
        writeAt(*file, header, sizeof header, 1);
        // The count on the disk too: a record reported as written is counted
        // after a power cut.
        syncAt(*file);
    } catch (const DbError&) {
        undo.restore();
        throw;
    }
}

} // namespace tables
