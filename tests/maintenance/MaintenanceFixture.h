#pragma once

// Small tables for the maintenance tests: customer and branch tables in the
// station's layouts (station/TableLayouts.h), records marked deleted where
// asked, the first start's indexes, and a byte snapshot of a working
// directory.

#include "tables/FieldDef.h"
#include "tests/support/StationTables.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace fixture {

struct Customer {
    qint64 kunr;
    QString name;
    bool deleted = false;
};

struct Branch {
    QString kunr; // as text, as FILIALE keeps it
    QString finr;
    QString name;
    QString plz;
    QString ort;
    bool deleted = false;
};

// Creates the tables (OEM when oem is set, like the first start does).
void writeCustomers(const QString& path, const QList<Customer>& rows, bool oem = true);
void writeBranches(const QString& path, const QList<Branch>& rows, bool oem = true);
// KU1 and FI1 to FI5 with the first start's keys (no alias).
void writeFirstStartIndexes(const QString& dir);
// A working directory as the first start leaves it, with some records.
void writeStation(const QString& dir, const QList<Customer>& customers, const QList<Branch>& branches);

// Every visible record's value of one field, in physical order, blanks cut.
QStringList column(const QString& tablePath, const QString& field);
// The key expression stored in an NTX header.
QString keyExpression(const QString& indexPath);

// What is wrong between the six indexes and their tables in dir: each index
// walked from top to bottom gives every visible record once, in key order,
// and a seek of every visible record's key lands on a record with that key.
// Empty when all six match.
QStringList indexMismatches(const QString& dir);

// Names (recursively, with "/" for folders) and bytes of everything in dir.
using Snapshot = QMap<QString, QByteArray>;
Snapshot snapshot(const QString& dir);

// The eight customer files in dir by name, each table's header date masked
// (two runs may straddle midnight); "(missing)" for one not there.
Snapshot customerSet(const QString& dir);

// The names directly in dir, hidden ones included, sorted: what an
// operation left beside the files shows here.
QStringList entries(const QString& dir);

} // namespace fixture
