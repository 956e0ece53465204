#include "tests/designer/DesignerStation.h"

#include "startup/FirstStart.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>
#include <QFile>

DesignerStation::DesignerStation()
{
    startup::FirstStart(m_dir.path()).run();
    struct Customer {
        qint64 kunr;
        const char* name;
        const char* strasse;
        const char* plz;
        const char* ort;
        qint64 langfinr;
        const char* kurz;
    };
    const Customer customers[] = {
        {42, "Snack Müller", "Hauptstraße 5", "50667", "Köln", 3, "MÜLLER"},
        {77, "Kiosk Weber", "Ring 1", "40210", "Düsseldorf", 2, "WEBER"},
    };
    struct Branch {
        const char* kunr;
        const char* finr;
        const char* name;
        const char* strasse;
        const char* ort;
        const char* tmi;
    };
    const Branch branches[] = {
        {"42", "4711", "Kiosk am Dom", "Domplatz 1", "Köln", "T7"},
        {"77", "5200", "Bahnhofskiosk", "Gleis 3", "Neuss", "W2"},
        {"99", "6000", "Ohne Kunde", "Weg 9", "Bonn", ""},
    };
    {
        tables::DBServer kunden(m_dir.file(QStringLiteral("KUNDEN.DBF")));
        for (const Customer& c : customers) {
            kunden.Append();
            kunden.FieldPut(QStringLiteral("KUNR"), QVariant::fromValue<qint64>(c.kunr));
            kunden.FieldPut(QStringLiteral("NAME"), QString::fromUtf8(c.name));
            kunden.FieldPut(QStringLiteral("STRASSE"), QString::fromUtf8(c.strasse));
            kunden.FieldPut(QStringLiteral("PLZ"), QString::fromUtf8(c.plz));
            kunden.FieldPut(QStringLiteral("ORT"), QString::fromUtf8(c.ort));
            kunden.FieldPut(QStringLiteral("LANGFINR"), QVariant::fromValue<qint64>(c.langfinr));
            kunden.FieldPut(QStringLiteral("KURZ"), QString::fromUtf8(c.kurz));
        }
        kunden.Close();
        tables::DBServer filiale(m_dir.file(QStringLiteral("FILIALE.DBF")));
        for (const Branch& b : branches) {
            filiale.Append();
            filiale.FieldPut(QStringLiteral("KUNR"), QString::fromUtf8(b.kunr));
            filiale.FieldPut(QStringLiteral("FINR"), QString::fromUtf8(b.finr));
            filiale.FieldPut(QStringLiteral("NAME"), QString::fromUtf8(b.name));
            filiale.FieldPut(QStringLiteral("STRASSE"), QString::fromUtf8(b.strasse));
            filiale.FieldPut(QStringLiteral("PLZ"), QStringLiteral("12345"));
            filiale.FieldPut(QStringLiteral("ORT"), QString::fromUtf8(b.ort));
            filiale.FieldPut(QStringLiteral("MI"), QStringLiteral("Mittwoch ab 6 Uhr"));
            filiale.FieldPut(QStringLiteral("TMI"), QString::fromUtf8(b.tmi));
        }
        filiale.Close();
    }
    tables::DBUseArea(m_dir.file(QStringLiteral("KUNDEN.DBF")));
    tables::DBCreateIndex(m_dir.file(QStringLiteral("KU1")), QStringLiteral("KUNR"));
    tables::DBCloseArea();
    tables::DBUseArea(m_dir.file(QStringLiteral("FILIALE.DBF")));
    tables::DBCreateIndex(m_dir.file(QStringLiteral("FI5")), QStringLiteral("FINR"));
    tables::DBCloseArea();
    QFile::copy(QStringLiteral(REPORT_SOURCE_DIR "/Label.RPT"), m_dir.file(QStringLiteral("Label.RPT")));
    QFile::setPermissions(m_dir.file(QStringLiteral("Label.RPT")), QFile::ReadOwner | QFile::WriteOwner);
}

QMap<QString, QByteArray> DesignerStation::snapshot() const
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, m_dir.read(name));
    return files;
}
