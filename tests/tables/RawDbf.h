#pragma once

// A dBASE III writer of our own for the tests and benchmarks, kept apart from
// the engine so that tables built here are an independent reference: bytes
// are laid out field by field from the format description, text is encoded
// by a small character map of its own.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace testdata {

enum class Cp { Cp850, Cp1252, Cp437 };

std::uint8_t languageByte(Cp cp);
// Encodes the characters the generated data use; anything else aborts the
// test run (the map is deliberately small).
QByteArray encode(Cp cp, const QString& text);
QString decode(Cp cp, const QByteArray& bytes);

struct RawField {
    QByteArray name;
    char type = 'C';
    int width = 1;
    int decimals = 0;
};

QByteArray textField(Cp cp, const QString& text, int width); // left, blank-padded, cut
QByteArray numberField(std::optional<double> value, int width, int decimals); // right-aligned, blank when none
QByteArray logicalField(std::optional<bool> value);

struct RawTable {
    QList<RawField> fields;
    std::vector<QByteArray> records; // each with its deletion flag first
    std::uint8_t version = 0x03;
    std::uint8_t language = 0x02;
    bool clipperTerminator = false; // 0x0D 0x00 instead of 0x0D
    bool eofMarker = true;
    std::uint8_t yearByte = 126;

    int recordLength() const;
    int fieldOffset(const QByteArray& name) const; // inside the record, flag included
    int fieldWidth(const QByteArray& name) const;
    QByteArray field(std::size_t index, const QByteArray& name) const;
    bool deleted(std::size_t index) const { return records[index].at(0) == '*'; }
    // Appends a record from its field values in field order.
    void add(const QList<QByteArray>& values, bool deleted = false);
    QByteArray bytes() const;
    void write(const QString& path) const;
};

} // namespace testdata
