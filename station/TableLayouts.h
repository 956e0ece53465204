#pragma once

#include "tables/FieldDef.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace station {

// One index of a station table: its name (the file is the name with ".NTX")
// and the fields its key joins.
struct IndexLayout {
    QString name; // "FI1"
    QStringList fields; // KUNR, FINR

    QString fileName() const { return name + QStringLiteral(".NTX"); }
    // The key as the first start writes it: "KUNR+FINR".
    QString key() const;
    // The key with every field named with its table, as the reorganisation
    // writes it: "FILIALE->KUNR+FILIALE->FINR".
    QString keyIn(const QString& alias) const;
};

// The layout of one station table: its name (the file is the name with
// ".DBF", found in any case), its fields in order and its indexes.
struct TableLayout {
    QString name; // "FILIALE"
    tables::FieldList fields;
    QList<IndexLayout> indexes;

    QString fileName() const { return name + QStringLiteral(".DBF"); }
    // The field names in order, as the header of a table in this layout
    // lists them.
    QStringList fieldNames() const;
    // The index of that name; an empty one (no fields) when there is none.
    IndexLayout index(const QString& indexName) const;
};

// Every table of the station, in one place: the first start creates them in
// these layouts, the label designer's preview shows the branch fields of this
// layout when the station has no readable FILIALE.DBF, the reorganisation
// builds these indexes, and the tests build their tables from here.
namespace layouts {

// KUNDEN.DBF, indexed by KU1 (KUNR).
const TableLayout& customers();
// FILIALE.DBF, indexed by FI1 (KUNR+FINR), FI2 (NAME), FI3 (PLZ), FI4 (ORT)
// and FI5 (FINR); its weekday texts MO ... SO and tours TMO ... TSO follow
// the address. ARTP.DBF, the copy of one branch for the label, has this
// layout too (without the indexes).
const TableLayout& branches();
// The settings: EINST.DBF (the port, one text character, blank for COM 1),
// EINST2.DBF (the wait time in seconds) and EINST3.DBF (the scale type),
// one record each in the field CCC.
const TableLayout& port();
const TableLayout& waitTime();
const TableLayout& scaleType();
// The parcel journal of one year (JOURyyyy.DBF): date, time, delivery
// weekday, branch, customer, tour, weight, printer and outcome.
const TableLayout& journal();

// The delivery weekdays' columns of FILIALE, Monday first: "MO" ... "SO";
// the tour of a day is its column with a leading "T".
const QStringList& weekdayColumns();

} // namespace layouts

} // namespace station
