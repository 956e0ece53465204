#include "FirstStart.h"

#include "DBServer.h"
#include "Engine.h"

#include <QDir>

using namespace tables;

namespace {

// Creates the table as an OEM table and opens it; the mode goes back to
// ANSI whatever happens.
class OemCreation {
public:
    OemCreation() { SetCharSet(CharSet::Oem); }
    ~OemCreation() { SetCharSet(CharSet::Ansi); }
};

void createOneRecordTable(const QString& path, const FieldDef& field, const QVariant& value)
{
    {
        OemCreation oem;
        DBCreate(path, {field});
    }
    DBUseArea(path);
    DBAppend();
    if (value.isValid())
        FieldPut(field.name, value);
    DBCloseArea();
}

} // namespace

FirstStart::FirstStart(QString workDir) : m_dir(std::move(workDir)) {}

QString FirstStart::path(const QString& name) const { return QDir(m_dir).filePath(name); }

QStringList FirstStart::run()
{
    struct Row {
        const char* tested;
        void (FirstStart::*create)();
        const char* name;
    };
    static const Row rows[] = {
        {"Kunden.dbf", &FirstStart::KundenAuf, "KUNDEN"},
        {"Filiale.dbf", &FirstStart::FilialeAuf, "FILIALE"},
        {"Einst.dbf", &FirstStart::ComAuf, "EINST"},
        {"Einst2.dbf", &FirstStart::WarteAuf, "EINST2"},
        {"Einst3.dbf", &FirstStart::WaagenTyp, "EINST3"},
    };
    QStringList created;
    for (const Row& r : rows) {
        // Only the table file's existence counts, in any case; its content and
        // its indexes are not looked at.
        if (!File(path(QString::fromLatin1(r.tested)))) {
            (this->*r.create)();
            created << QString::fromLatin1(r.name);
        }
    }
    return created;
}

void FirstStart::KundenAuf()
{
    const FieldList fields = {
        {QStringLiteral("KUNR"), 'N', 10, 0},     {QStringLiteral("NAME"), 'C', 20, 0},
        {QStringLiteral("STRASSE"), 'C', 20, 0},  {QStringLiteral("PLZ"), 'C', 6, 0},
        {QStringLiteral("ORT"), 'C', 20, 0},      {QStringLiteral("LANGFINR"), 'N', 1, 0},
        {QStringLiteral("KURZ"), 'C', 15, 0},
    };
    {
        OemCreation oem;
        DBCreate(path(QStringLiteral("Kunden")), fields);
    }
    DBUseArea(path(QStringLiteral("Kunden")));
    DBCreateIndex(path(QStringLiteral("KU1")), QStringLiteral("KUNR"));
    DBCloseArea();
}

void FirstStart::FilialeAuf()
{
    FieldList fields = {
        {QStringLiteral("DRU"), 'L', 1, 0},      {QStringLiteral("KUNR"), 'C', 10, 0},
        {QStringLiteral("FINR"), 'C', 10, 0},    {QStringLiteral("NAME"), 'C', 30, 0},
        {QStringLiteral("STRASSE"), 'C', 30, 0}, {QStringLiteral("PLZ"), 'C', 6, 0},
        {QStringLiteral("ORT"), 'C', 20, 0},
    };
    static const char* days[] = {"MO", "DI", "MI", "DO", "FR", "SA", "SO"};
    for (const char* d : days)
        fields.append({QString::fromLatin1(d), 'C', 40, 0});
    for (const char* d : days)
        fields.append({QStringLiteral("T") + QString::fromLatin1(d), 'C', 4, 0});
    {
        OemCreation oem;
        DBCreate(path(QStringLiteral("Filiale")), fields);
    }
    DBUseArea(path(QStringLiteral("Filiale")));
    DBCreateIndex(path(QStringLiteral("FI1")), QStringLiteral("KUNR+FINR"));
    DBCreateIndex(path(QStringLiteral("FI2")), QStringLiteral("NAME"));
    DBCreateIndex(path(QStringLiteral("FI3")), QStringLiteral("PLZ"));
    DBCreateIndex(path(QStringLiteral("FI4")), QStringLiteral("ORT"));
    DBCreateIndex(path(QStringLiteral("FI5")), QStringLiteral("FINR"));
    DBCloseArea();
}

void FirstStart::ComAuf()
{
    // A blank CCC means COM 1.
    createOneRecordTable(path(QStringLiteral("EINST")), {QStringLiteral("CCC"), 'C', 1, 0}, QVariant());
}

void FirstStart::WarteAuf()
{
    createOneRecordTable(path(QStringLiteral("EINST2")), {QStringLiteral("CCC"), 'N', 1, 0}, QVariant(2));
}

void FirstStart::WaagenTyp()
{
    createOneRecordTable(path(QStringLiteral("EINST3")), {QStringLiteral("CCC"), 'N', 1, 0}, QVariant(2));
}
