/*
 * Defines the station's tables as data: field names, types, widths and index keys, from which
 * other code creates and indexes the files. Each function under layouts builds its table once, on
 * the first call, and returns a reference to that same constant object, valid until the program
 * ends. The weekday names come from weekdayColumns() alone, from which branches() derives both its
 * text and its tour columns.
 */
#include "station/TableLayouts.h"

namespace station {

QString IndexLayout::key() const { return fields.join(u'+'); }

QString IndexLayout::keyIn(const QString& alias) const
{
    QStringList qualified;
    for (const QString& field : fields)
        qualified.append(alias + QStringLiteral("->") + field);
    return qualified.join(u'+');
}

QStringList TableLayout::fieldNames() const
{
    QStringList names;
    for (const tables::FieldDef& field : fields)
        names.append(field.name);
    return names;
}

// Returns a copy found without regard to case; the empty layout for an unknown name also has an
// empty key().
IndexLayout TableLayout::index(const QString& indexName) const
{
    for (const IndexLayout& index : indexes)
        if (index.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return index;
    return {};
}

namespace layouts {

namespace {

// CCC is one character wide, so an 'N' setting holds a single digit, at most 9.
TableLayout setting(const char* name, char type)
{
    return {QString::fromLatin1(name), {{QStringLiteral("CCC"), type, 1, 0}}, {}};
}

} // namespace

// branches() appends its columns in this order, so reordering the list changes the field order of
// newly created tables.
const QStringList& weekdayColumns()
{
    static const QStringList days = {QStringLiteral("MO"), QStringLiteral("DI"), QStringLiteral("MI"),
                                     QStringLiteral("DO"), QStringLiteral("FR"), QStringLiteral("SA"),
                                     QStringLiteral("SO")};
    return days;
}

// KUNR is numeric here but text in FILIALE, so a branch's value must become a number before it is
// sought in KU1. LANGFINR has one digit, which limits a short branch number to 9 characters.
const TableLayout& customers()
{
    static const TableLayout layout = {
        QStringLiteral("KUNDEN"),
        {
            {QStringLiteral("KUNR"), 'N', 10, 0},
            {QStringLiteral("NAME"), 'C', 20, 0},
            {QStringLiteral("STRASSE"), 'C', 20, 0},
            {QStringLiteral("PLZ"), 'C', 6, 0},
            {QStringLiteral("ORT"), 'C', 20, 0},
            {QStringLiteral("LANGFINR"), 'N', 1, 0},
            {QStringLiteral("KURZ"), 'C', 15, 0},
        },
        {{QStringLiteral("KU1"), {QStringLiteral("KUNR")}}},
    };
    return layout;
}

const TableLayout& branches()
{
    // The lambda lets the weekday loops finish the layout before it becomes constant. The result
    // has 7 + 7 + 7 = 21 fields and a record of 416 bytes: the deletion mark, 107 for the fixed
    // fields, 7 x 40 and 7 x 4.
    static const TableLayout layout = [] {
        TableLayout l = {
            QStringLiteral("FILIALE"),
            {
                {QStringLiteral("DRU"), 'L', 1, 0},
                {QStringLiteral("KUNR"), 'C', 10, 0},
                {QStringLiteral("FINR"), 'C', 10, 0},
                {QStringLiteral("NAME"), 'C', 30, 0},
                {QStringLiteral("STRASSE"), 'C', 30, 0},
                {QStringLiteral("PLZ"), 'C', 6, 0},
                {QStringLiteral("ORT"), 'C', 20, 0},
            },
            {
                {QStringLiteral("FI1"), {QStringLiteral("KUNR"), QStringLiteral("FINR")}},
                {QStringLiteral("FI2"), {QStringLiteral("NAME")}},
                {QStringLiteral("FI3"), {QStringLiteral("PLZ")}},
                {QStringLiteral("FI4"), {QStringLiteral("ORT")}},
                {QStringLiteral("FI5"), {QStringLiteral("FINR")}},
            },
        };
        for (const QString& day : weekdayColumns())
            l.fields.append({day, 'C', 40, 0});
        // A loop of its own keeps the seven tours behind the seven texts; a shared one would
        // alternate MO, TMO, DI, TDI.
        for (const QString& day : weekdayColumns())
            l.fields.append({u'T' + day, 'C', 4, 0});
        return l;
    }();
    return layout;
}

const TableLayout& port()
{
    static const TableLayout layout = setting("EINST", 'C');
    return layout;
}

const TableLayout& waitTime()
{
    static const TableLayout layout = setting("EINST2", 'N');
    return layout;
}

const TableLayout& scaleType()
{
    static const TableLayout layout = setting("EINST3", 'N');
    return layout;
}

// The name is only the stem: ParcelJournal::fileName() adds the year. The widths fit their
// contents: "Donnerstag" fills LIEFERTAG's 10 characters, and TOUR is as wide as the tour columns
// of FILIALE.
const TableLayout& journal()
{
    static const TableLayout layout = {
        QStringLiteral("JOUR"),
        {
            {QStringLiteral("DATUM"), 'C', 10, 0},
            {QStringLiteral("ZEIT"), 'C', 8, 0},
            {QStringLiteral("LIEFERTAG"), 'C', 10, 0},
            {QStringLiteral("FINR"), 'C', 10, 0},
            {QStringLiteral("KUNR"), 'N', 10, 0},
            {QStringLiteral("TOUR"), 'C', 4, 0},
            {QStringLiteral("GEWICHT"), 'C', 12, 0},
            {QStringLiteral("DRUCKER"), 'C', 40, 0},
            {QStringLiteral("ERGEBNIS"), 'C', 20, 0},
        },
        {},
    };
    return layout;
}

} // namespace layouts

} // namespace station
