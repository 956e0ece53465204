/*
 * Builds a working directory for the designer's tests. The first start lays down the tables,
 * records are appended to them, and the lookup indexes are built once the records are in; this
 * order has to stay, since each step works on what the one before left. snapshot() reads the
 * directory back, so that a test can compare before and after.
 */
#include "tests/designer/DesignerStation.h"

#include "station/FirstStart.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/StationTables.h"

#include <QDir>
#include <QFile>

DesignerStation::DesignerStation()
{
    station::FirstStart(m_dir.path()).run();
    fixture::appendCustomers(m_dir.file(QStringLiteral("KUNDEN.DBF")),
                             {
                                 {42, "Snack Müller", "Hauptstraße 5", "50667", "Köln", 3, "MÜLLER"},
                                 {77, "Kiosk Weber", "Ring 1", "40210", "Düsseldorf", 2, "WEBER"},
                             });
    struct Branch {
        const char* kunr;
        const char* finr;
        const char* name;
        const char* strasse;
        const char* ort;
        const char* tmi;
    };
    // Branch 6000 belongs to customer 99, who is not among the customers appended above: the case
    // of a branch without its customer.
    const Branch branches[] = {
        {"42", "4711", "Kiosk am Dom", "Domplatz 1", "Köln", "T7"},
        {"77", "5200", "Bahnhofskiosk", "Gleis 3", "Neuss", "W2"},
        {"99", "6000", "Ohne Kunde", "Weg 9", "Bonn", ""},
    };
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
    // A copy takes over the rights of its source; tests save over this file, so the owner must be
    // able to write.
    QFile::setPermissions(m_dir.file(QStringLiteral("Label.RPT")), QFile::ReadOwner | QFile::WriteOwner);
}

QMap<QString, QByteArray> DesignerStation::snapshot() const
{
    QMap<QString, QByteArray> files;
    // Hidden files count too, subdirectories do not.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, m_dir.read(name));
    return files;
}
