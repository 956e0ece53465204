#pragma once

#include <QList>
#include <QString>

namespace tables {

// One column of a dBASE III table: C (text), N (number) or L (logical).
struct FieldDef {
    QString name; // upper case, at most 10 characters
    char type = 'C'; // 'C', 'N' or 'L'
    int width = 1;
    int decimals = 0;

    bool operator==(const FieldDef&) const = default;
};

using FieldList = QList<FieldDef>;

} // namespace tables
