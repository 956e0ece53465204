#include "tests/designer/DesignerStation.h"

#include "startup/FirstStart.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/StationTables.h"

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
    QList<fixture::CustomerRecord> kunden;
    for (const Customer& c : customers)
        kunden.append({c.kunr, QString::fromUtf8(c.name), QString::fromUtf8(c.strasse), QString::fromUtf8(c.plz),
                       QString::fromUtf8(c.ort), c.langfinr, QString::fromUtf8(c.kurz)});
    fixture::appendCustomers(m_dir.file(QStringLiteral("KUNDEN.DBF")), kunden);
    QList<fixture::BranchRecord> filialen;
    for (const Branch& b : branches) {
        fixture::BranchRecord r{QString::fromUtf8(b.kunr),    QString::fromUtf8(b.finr), QString::fromUtf8(b.name),
                                QString::fromUtf8(b.strasse), QStringLiteral("12345"),   QString::fromUtf8(b.ort)};
        r.more = {{QStringLiteral("MI"), QStringLiteral("Mittwoch ab 6 Uhr")},
                  {QStringLiteral("TMI"), QString::fromUtf8(b.tmi)}};
        filialen.append(r);
    }
    fixture::appendBranches(m_dir.file(QStringLiteral("FILIALE.DBF")), filialen);
    fixture::indexForLookup(m_dir.path());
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
