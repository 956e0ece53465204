/*
 * Builds DBF file images byte by byte and converts text between Unicode and the code pages of the
 * tests. Values are first turned into byte strings of their field's width; add() checks them
 * against the field list and puts the deletion flag in front, and bytes() lays out header,
 * descriptors, records and end marker for write() to store. Widths are checked only in add(), so
 * the field list must be complete before the first record goes in. Characters outside the small
 * map abort the run, while records of the wrong shape throw.
 */
#include "tests/tables/RawDbf.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testdata {

std::uint8_t languageByte(Cp cp)
{
    switch (cp) {
    case Cp::Cp850: return 0x02;
    case Cp::Cp1252: return 0x03;
    case Cp::Cp437: return 0x01;
    }
    return 0;
}

namespace {

// A zero means that the code page lacks the character: ø has no byte in 437, so encoding it there
// aborts. The same byte can stand for different characters, as 0x9B does for ø in 850 and for ¢ in
// 437.
struct Mapping {
    char16_t ch;
    std::uint8_t cp850;
    std::uint8_t cp437;
};

// Windows 1252 equals Latin-1 for all of these.
constexpr Mapping kMap[] = {
    {u'ä', 0x84, 0x84}, {u'ö', 0x94, 0x94}, {u'ü', 0x81, 0x81}, {u'Ä', 0x8E, 0x8E}, {u'Ö', 0x99, 0x99},
    {u'Ü', 0x9A, 0x9A}, {u'ß', 0xE1, 0xE1}, {u'é', 0x82, 0x82}, {u'è', 0x8A, 0x8A}, {u'á', 0xA0, 0xA0},
    {u'ñ', 0xA4, 0xA4}, {u'ø', 0x9B, 0x00}, {u'¢', 0xBD, 0x9B},
};

} // namespace

// Each UTF-16 unit gives one byte, so the result is as long as the text, which textField relies on
// when it cuts to a width.
QByteArray encode(Cp cp, const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        std::uint8_t b = 0;
        // Windows 1252 takes the code point as its byte, ä (U+00E4) becoming 0xE4, but the
        // character must still have a row here: the euro sign has none and aborts.
        for (const Mapping& m : kMap) {
            if (m.ch == u)
                b = cp == Cp::Cp1252 ? std::uint8_t(u) : cp == Cp::Cp850 ? m.cp850 : m.cp437;
        }
        if (b == 0) {
            std::fprintf(stderr, "test data: character U+%04X not in the test map\n", unsigned(u));
            std::abort();
        }
        out.append(char(b));
    }
    return out;
}

QString decode(Cp cp, const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const std::uint8_t b = std::uint8_t(ch);
        // Windows 1252 bytes are taken as Latin-1 without a look at the map, so this path can't
        // abort.
        if (b < 0x80 || cp == Cp::Cp1252) {
            out.append(QChar(char16_t(b)));
            continue;
        }
        char16_t u = 0;
        for (const Mapping& m : kMap)
            if ((cp == Cp::Cp850 ? m.cp850 : m.cp437) == b)
                u = m.ch;
        if (u == 0) {
            std::fprintf(stderr, "test data: byte 0x%02X not in the test map\n", unsigned(b));
            std::abort();
        }
        out.append(QChar(u));
    }
    return out;
}

QByteArray textField(Cp cp, const QString& text, int width)
{
    // The cut comes after encoding and so counts bytes. It also keeps the padding length below
    // from going negative.
    QByteArray b = encode(cp, text).left(width);
    b.append(QByteArray(width - b.size(), ' '));
    return b;
}

QByteArray numberField(std::optional<double> value, int width, int decimals)
{
    if (!value)
        return QByteArray(width, ' ');
    // Rounds to the given decimals before the width is checked. For width 5 and 2 decimals, 1234.5
    // becomes "1234.50", seven characters, and the field is filled with asterisks instead of being
    // cut to a wrong number.
    QByteArray b = QByteArray::number(*value, 'f', decimals);
    if (b.size() > width)
        return QByteArray(width, '*');
    return QByteArray(width - b.size(), ' ') + b;
}

QByteArray logicalField(std::optional<bool> value) { return value ? QByteArray(*value ? "T" : "F") : QByteArray(" "); }

int RawTable::recordLength() const
{
    // The 1 is the deletion flag, which belongs to the record but not to any field.
    int len = 1;
    for (const RawField& f : fields)
        len += f.width;
    return len;
}

int RawTable::fieldOffset(const QByteArray& name) const
{
    int off = 1;
    for (const RawField& f : fields) {
        if (f.name == name)
            return off;
        off += f.width;
    }
    throw std::logic_error("no such field " + name.toStdString());
}

int RawTable::fieldWidth(const QByteArray& name) const
{
    for (const RawField& f : fields)
        if (f.name == name)
            return f.width;
    throw std::logic_error("no such field " + name.toStdString());
}

QByteArray RawTable::field(std::size_t index, const QByteArray& name) const
{
    return records.at(index).mid(fieldOffset(name), fieldWidth(name));
}

// The record is put together apart and appended last, so a wrong count or width throws and leaves
// the table as it was.
void RawTable::add(const QList<QByteArray>& values, bool isDeleted)
{
    if (values.size() != fields.size())
        throw std::logic_error("value count differs from field count");
    QByteArray rec(1, isDeleted ? '*' : ' ');
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].size() != fields[i].width)
            throw std::logic_error("value width differs for " + fields[i].name.toStdString());
        rec += values[i];
    }
    records.push_back(rec);
}

QByteArray RawTable::bytes() const
{
    // The terminator counts as part of the header, so this must agree with what is appended after
    // the descriptors, or readers would look for the first record at the wrong byte. Seven fields
    // with a plain terminator give 32 + 224 + 1 = 257, stored low byte first as 01 01.
    const int headerLen = 32 + 32 * int(fields.size()) + (clipperTerminator ? 2 : 1);
    const int recLen = recordLength();
    QByteArray out;
    out.reserve(headerLen + recLen * qsizetype(records.size()) + 1);
    QByteArray h(32, '\0');
    h[0] = char(version);
    h[1] = char(yearByte);
    // Month and day are constants and the year comes from yearByte, not from the clock, so equal
    // tables give equal bytes on any day.
    h[2] = 12;
    h[3] = 18;
    const std::uint32_t n = std::uint32_t(records.size());
    // Low byte first whatever the host's byte order: 3000 is stored as B8 0B 00 00. Deleted
    // records are counted too.
    for (int i = 0; i < 4; ++i)
        h[4 + i] = char((n >> (8 * i)) & 0xFF);
    h[8] = char(headerLen & 0xFF);
    h[9] = char(headerLen >> 8);
    h[10] = char(recLen & 0xFF);
    h[11] = char(recLen >> 8);
    h[29] = char(language);
    out += h;
    int offset = 1;
    for (const RawField& f : fields) {
        QByteArray d(32, '\0');
        // Stopping at 10 bytes leaves the eleventh zero, so the name stays terminated ahead of the
        // type byte.
        for (int i = 0; i < f.name.size() && i < 10; ++i)
            d[i] = f.name[i];
        d[11] = f.type;
        d[12] = char(offset & 0xFF);
        d[13] = char(offset >> 8);
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        out += d;
        offset += f.width;
    }
    out += '\x0D';
    if (clipperTerminator)
        out += '\0';
    for (const QByteArray& r : records)
        out += r;
    if (eofMarker)
        out += '\x1A';
    return out;
}

void RawTable::write(const QString& path) const
{
    QFile f(path);
    const QByteArray b = bytes();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace testdata
