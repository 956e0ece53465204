/*
 * Creates the base tables whose files are not there, with their indexes or their one default
 * record. run picks the missing ones, and each engine call then goes through step, which passes a
 * failure to the error handler. If the handler declines to go on, m_stopped turns all later steps
 * into no-ops. Cleanup therefore goes through closeQuietly, which works outside step.
 */
#include "startup/FirstStart.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>

namespace startup {

using namespace tables;

namespace {

// The mode goes back to ANSI whatever happens.
class OemCreation {
public:
    // Lives only around DBCreate. It ends by setting ANSI, not the mode found before, so ANSI must
    // be the mode in force outside it.
    OemCreation() { SetCharSet(CharSet::Oem); }
    ~OemCreation() { SetCharSet(CharSet::Ansi); }
};

// Closes the current area whatever state a failed step left it in.
void closeQuietly()
{
    try {
        DBCloseArea();
    } catch (const DbError&) {
    }
}

FieldList kundenFields()
{
    return {
        {QStringLiteral("KUNR"), 'N', 10, 0},    {QStringLiteral("NAME"), 'C', 20, 0},
        {QStringLiteral("STRASSE"), 'C', 20, 0}, {QStringLiteral("PLZ"), 'C', 6, 0},
        {QStringLiteral("ORT"), 'C', 20, 0},     {QStringLiteral("LANGFINR"), 'N', 1, 0},
        {QStringLiteral("KURZ"), 'C', 15, 0},
    };
}

// KUNR and FINR are both character fields here, so the index key KUNR+FINR joins them as text, 20
// characters long. In Kunden, KUNR is numeric.
FieldList filialeFields()
{
    FieldList fields = {
        {QStringLiteral("DRU"), 'L', 1, 0},      {QStringLiteral("KUNR"), 'C', 10, 0},
        {QStringLiteral("FINR"), 'C', 10, 0},    {QStringLiteral("NAME"), 'C', 30, 0},
        {QStringLiteral("STRASSE"), 'C', 30, 0}, {QStringLiteral("PLZ"), 'C', 6, 0},
        {QStringLiteral("ORT"), 'C', 20, 0},
    };
    static const char* days[] = {"MO", "DI", "MI", "DO", "FR", "SA", "SO"};
    // Two loops keep the groups together: MO to SO first, then TMO to TSO, which makes 21 fields
    // in all.
    for (const char* d : days)
        fields.append({QString::fromLatin1(d), 'C', 40, 0});
    for (const char* d : days)
        fields.append({QStringLiteral("T") + QString::fromLatin1(d), 'C', 4, 0});
    return fields;
}

} // namespace

FirstStart::FirstStart(QString workDir, OnError onError) : m_dir(std::move(workDir)), m_onError(std::move(onError)) {}

QString FirstStart::path(const QString& name) const { return QDir(m_dir).filePath(name); }

// True only if the action ran without a DbError. False does not mean stopped: the handler may have
// chosen to go on, and the caller then decides what still makes sense.
bool FirstStart::step(const std::function<void()>& action)
{
    if (m_stopped)
        return false;
    try {
        action();
        return true;
    } catch (const DbError& e) {
        if (!m_onError) {
            // The exception skips the caller's own cleanup, so the area is closed here before it
            // travels on.
            closeQuietly();
            throw;
        }
        if (!m_onError(e))
            m_stopped = true;
        return false;
    }
}

QStringList FirstStart::run()
{
    struct Row {
        const char* tested;
        void (FirstStart::*create)();
        const char* name;
    };
    static const Row rows[] = {
        {"Kunden.dbf", &FirstStart::KundenAuf, "KUNDEN"}, {"Filiale.dbf", &FirstStart::FilialeAuf, "FILIALE"},
        {"Einst.dbf", &FirstStart::ComAuf, "EINST"},      {"Einst2.dbf", &FirstStart::WarteAuf, "EINST2"},
        {"Einst3.dbf", &FirstStart::WaagenTyp, "EINST3"},
    };
    QStringList created;
    for (const Row& r : rows) {
        if (m_stopped)
            break;
        // Only the table file's existence counts, in any case; its content and
        // its indexes are not looked at.
        if (!File(path(QString::fromLatin1(r.tested)))) {
            (this->*r.create)();
            created << QString::fromLatin1(r.name);
        }
    }
    return created;
}

// indexes and keys are paired by position and must be equally long.
void FirstStart::createTable(const QString& name, const QStringList& indexes, const QStringList& keys)
{
    const FieldList fields = name == QLatin1String("Kunden") ? kundenFields() : filialeFields();
    // The OEM guard ends with the lambda, even on a throw, so the error handler and the steps
    // below run in ANSI mode.
    if (!step([&] {
            OemCreation oem;
            DBCreate(path(name), fields);
        }))
        return;
    if (!step([&] { DBUseArea(path(name)); }))
        return closeQuietly();
    // A failed index does not keep the next one from being tried, unless the operator stopped the
    // program.
    for (int i = 0; i < indexes.size(); ++i)
        step([&] { DBCreateIndex(path(indexes[i]), keys[i]); });
    // After a stop, step returns false without closing anything, so closeQuietly has to do it.
    if (!step([] { DBCloseArea(); }))
        closeQuietly();
}

void FirstStart::createOneRecordTable(const QString& name, char type, const QVariant& value)
{
    if (!step([&] {
            OemCreation oem;
            DBCreate(path(name), {{QStringLiteral("CCC"), type, 1, 0}});
        }))
        return;
    if (!step([&] { DBUseArea(path(name)); }))
        return closeQuietly();
    // The value is written only into a record that was really appended. An invalid QVariant leaves
    // the new record's field unfilled, as for EINST.
    if (step([] { DBAppend(); }) && value.isValid())
        step([&] { FieldPut(QStringLiteral("CCC"), value); });
    if (!step([] { DBCloseArea(); }))
        closeQuietly();
}

void FirstStart::KundenAuf()
{
    createTable(QStringLiteral("Kunden"), {QStringLiteral("KU1")}, {QStringLiteral("KUNR")});
}

void FirstStart::FilialeAuf()
{
    createTable(QStringLiteral("Filiale"),
                {QStringLiteral("FI1"), QStringLiteral("FI2"), QStringLiteral("FI3"), QStringLiteral("FI4"),
                 QStringLiteral("FI5")},
                {QStringLiteral("KUNR+FINR"), QStringLiteral("NAME"), QStringLiteral("PLZ"), QStringLiteral("ORT"),
                 QStringLiteral("FINR")});
}

// A blank CCC means COM 1.
void FirstStart::ComAuf() { createOneRecordTable(QStringLiteral("EINST"), 'C', QVariant()); }

// The default 2 lies within the 1 to 3 that StationSettings::waitSeconds accepts.
void FirstStart::WarteAuf() { createOneRecordTable(QStringLiteral("EINST2"), 'N', QVariant(2)); }

void FirstStart::WaagenTyp() { createOneRecordTable(QStringLiteral("EINST3"), 'N', QVariant(2)); }

} // namespace startup
