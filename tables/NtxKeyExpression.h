#pragma once

#include "tables/DbfFile.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tables {

// A key expression over the fields of one table: FIELD, FIELD+FIELD, with or
// without ALIAS-> in front of each field. All parts text (C), or one numeric
// (N) or logical (L) field.
class KeyExpression {
public:
    enum class Kind { Text, Numeric, Logical };

    // Throws DbError(operation, file, ...) when the expression names an
    // unknown field or mixes types.
    KeyExpression(const QString& expression, const DbfFile& table, const QString& operation, const QString& file);

    const QString& text() const { return m_text; }
    Kind kind() const { return m_kind; }
    int keySize() const { return m_keySize; }
    int decimals() const { return m_decimals; }

    // The key of one record (its raw bytes, deletion flag first).
    void keyOf(const char* record, char* out) const;

    // Clipper's text form of a number: zero-filled, negatives complemented.
    static QByteArray numericKey(double value, int size, int decimals);

private:
    bool integerKey(const char* field, char* out) const;
    QString m_text;
    Kind m_kind = Kind::Text;
    int m_keySize = 0;
    int m_decimals = 0;
    struct Part {
        int offset;
        int width;
    };
    std::vector<Part> m_parts;
    int m_numWidth = 0;
};

} // namespace tables
