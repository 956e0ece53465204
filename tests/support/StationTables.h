#pragma once

// The station's customer and branch tables for tests and benchmarks, in the
// station's layouts (station/TableLayouts.h, as the first start creates
// them): records appended with the fields a test names (every other field
// stays blank), and the indexes built over the filled tables.

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace fixture {

// One KUNDEN record. A text left null and an unset LANGFINR stay blank.
struct CustomerRecord {
    qint64 kunr = 0;
    QString name{};
    QString strasse{};
    QString plz{};
    QString ort{};
    std::optional<qint64> langfinr{};
    QString kurz{};
    bool deleted = false;
};

// One FILIALE record; further fields (the weekday texts MO to SO, the tours
// TMO to TSO) by name, in the order given.
struct BranchRecord {
    QString kunr{}; // as text, as FILIALE keeps it
    QString finr{};
    QString name{};
    QString strasse{};
    QString plz{};
    QString ort{};
    QList<QPair<QString, QString>> more{};
    bool deleted = false;
};

// Appends the records to an existing table, marking deleted ones.
void appendCustomers(const QString& tablePath, const QList<CustomerRecord>& records);
void appendBranches(const QString& tablePath, const QList<BranchRecord>& records);

// In the working directory dir: KU1 and FI5, the two indexes the label cycle
// seeks by; or all six with the first start's keys, from the layouts.
void indexForLookup(const QString& dir);
void indexAsFirstStart(const QString& dir);

} // namespace fixture
