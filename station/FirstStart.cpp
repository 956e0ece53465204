/*
 * Creates each missing base table by a chain of engine calls, each wrapped in step, which turns a
 * DbError into a false result or passes it on. The area opened by one step is the one that the
 * following steps index, fill and close, so their order matters. OEM mode is on only while a table
 * is created. Once onError has chosen to end, step refuses further work, and only the direct call
 * of closeQuietly still runs.
 */
#include "station/FirstStart.h"

#include "station/TableLayouts.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>

namespace station {

using namespace tables;

namespace {

// The mode goes back to ANSI whatever happens.
class OemCreation {
public:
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

} // namespace

FirstStart::FirstStart(QString workDir, OnError onError) : m_dir(std::move(workDir)), m_onError(std::move(onError)) {}

QString FirstStart::path(const QString& name) const { return QDir(m_dir).filePath(name); }

bool FirstStart::step(const std::function<void()>& action)
{
    // After a stop nothing more is executed, and the callers see the same false as for a failed
    // step.
    if (m_stopped)
        return false;
    try {
        action();
        return true;
    } catch (const DbError& e) {
        if (!m_onError) {
            // closeQuietly catches its own errors, so the throw below still passes on the original
            // one.
            closeQuietly();
            throw;
        }
        if (!m_onError(e))
            m_stopped = true;
        // False even when the operator goes on, so the caller can skip whatever depended on this
        // step.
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

void FirstStart::createTable(const QString& name, const TableLayout& layout)
{
    // The mode object lives inside the action, so ANSI mode is back before onError is called.
    if (!step([&] {
            OemCreation oem;
            DBCreate(path(name), layout.fields);
        }))
        return;
    if (!step([&] { DBUseArea(path(name)); }))
        return closeQuietly();
    // The results are ignored on purpose: one index that fails does not keep the next from being
    // tried.
    for (const IndexLayout& index : layout.indexes)
        step([&] { DBCreateIndex(path(index.name), index.key()); });
    // After a stop step does not run the close at all, so this second way is what releases the
    // table.
    if (!step([] { DBCloseArea(); }))
        closeQuietly();
}

void FirstStart::createOneRecordTable(const TableLayout& layout, const QVariant& value)
{
    const QString name = layout.name;
    if (!step([&] {
            OemCreation oem;
            DBCreate(path(name), layout.fields);
        }))
        return;
    if (!step([&] { DBUseArea(path(name)); }))
        return closeQuietly();
    // Without a new record there is nothing to put the value in; an invalid value leaves the
    // record blank, as ComAuf needs it.
    if (step([] { DBAppend(); }) && value.isValid())
        step([&] { FieldPut(layout.fields.first().name, value); });
    if (!step([] { DBCloseArea(); }))
        closeQuietly();
}

// The two data tables are created as "Kunden.DBF" and "Filiale.DBF", the
// settings in capitals.
void FirstStart::KundenAuf() { createTable(QStringLiteral("Kunden"), layouts::customers()); }

void FirstStart::FilialeAuf() { createTable(QStringLiteral("Filiale"), layouts::branches()); }

// A blank CCC means COM 1.
void FirstStart::ComAuf() { createOneRecordTable(layouts::port(), QVariant()); }

void FirstStart::WarteAuf() { createOneRecordTable(layouts::waitTime(), QVariant(2)); }

void FirstStart::WaagenTyp() { createOneRecordTable(layouts::scaleType(), QVariant(2)); }

} // namespace station
