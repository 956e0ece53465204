/*
 * Keeps the record of label cycles in one DBF table per calendar year. append() stamps an entry
 * with the clock's date and time and adds it to that year's table, creating the table when it is
 * missing. day() goes through the table of the asked year and collects the records whose date text
 * matches. Both take the file from path() and the date format from one constant, which is what
 * lets day() find what append() wrote.
 */
#include "station/ParcelJournal.h"

#include "files/Replace.h"
#include "station/TableLayouts.h"
#include "tables/AppendWhole.h"
#include "tables/DbfFile.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>

namespace station {

const QString ParcelJournal::kPrinted = QStringLiteral("gedruckt");
const QString ParcelJournal::kPdf = QStringLiteral("PDF");
const QString ParcelJournal::kBrokenTemplate = QStringLiteral("Vorlage fehlerhaft");
const QString ParcelJournal::kReprint = QStringLiteral("Nachdruck");
const QString ParcelJournal::kNotFound = QStringLiteral("nicht gefunden");
const QString ParcelJournal::kNotWritten = QStringLiteral("nicht gedruckt");
const QString ParcelJournal::kDiscarded = QStringLiteral("verworfen");
const QString ParcelJournal::kPrinterStopped = QStringLiteral("Drucker angehalten");
const QString ParcelJournal::kReportFile = QStringLiteral("REPORT.PRN");

namespace {

// Stored in DATUM and compared as text by day(): with another format, records already written
// would no longer be found.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// Trims both sides, so it does not serve for FINR and GEWICHT, whose leading blanks count.
QString text(const tables::DBServer& t, const char* field)
{
    return t.FieldGet(QString::fromLatin1(field)).toString().trimmed();
}

} // namespace

// Without a clock the system's local time is used.
ParcelJournal::ParcelJournal(QString stationDirectory, Clock clock)
    : m_dir(std::move(stationDirectory)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{}

// The year is filled with zeros to four digits: 2026 gives JOUR2026.DBF.
QString ParcelJournal::fileName(int year) { return QStringLiteral("JOUR%1.DBF").arg(year, 4, 10, QLatin1Char('0')); }

tables::FieldList ParcelJournal::fields() { return layouts::journal().fields; }

QString ParcelJournal::path(int year) const
{
    return tables::resolvePath(QDir(m_dir).filePath(fileName(year)), QStringLiteral(".DBF"));
}

JournalEntry ParcelJournal::append(JournalEntry entry) const
{
    // Read once, so that date, time and the year's file agree even when midnight on New Year's Eve
    // passes during the call. A date or time the caller had set is overwritten.
    const QDateTime now = m_clock();
    entry.datum = now.date().toString(kDateFormat);
    entry.zeit = now.time().toString(kTimeFormat);
    const QString file = path(now.date().year());
    // A new year's journal is on the disk under its name before its first
    // record: the appends sync the file's data, never its folder.
    if (!tables::File(file))
        tables::DbfFile::create(file, fields(), tables::CodePage::Cp1252, files::Durability::PowerCut);
    tables::AppendWhole(file, {
                                  {QStringLiteral("DATUM"), entry.datum},
                                  {QStringLiteral("ZEIT"), entry.zeit},
                                  {QStringLiteral("LIEFERTAG"), entry.liefertag},
                                  {QStringLiteral("FINR"), entry.finr},
                                  {QStringLiteral("KUNR"), entry.kunr},
                                  {QStringLiteral("TOUR"), entry.tour},
                                  {QStringLiteral("GEWICHT"), entry.gewicht},
                                  {QStringLiteral("DRUCKER"), entry.drucker},
                                  {QStringLiteral("ERGEBNIS"), entry.ergebnis},
                              });
    // Returned with its stamp, so the caller has the date and time that were stored.
    return entry;
}

QList<JournalEntry> ParcelJournal::day(const QDate& date) const
{
    QList<JournalEntry> entries;
    const QString file = path(date.year());
    // A year without a journal is an empty day, not a failure, and reading creates no file.
    if (!tables::File(file))
        return entries;
    const QString wanted = date.toString(kDateFormat);
    tables::DBServer t(file);
    // No index is set, so the whole year is read and the day's entries come in the order they were
    // appended.
    for (t.GoTop(); !t.Eof(); t.Skip()) {
        if (text(t, "DATUM") != wanted)
            continue;
        JournalEntry e;
        e.datum = wanted;
        e.zeit = text(t, "ZEIT");
        e.liefertag = text(t, "LIEFERTAG");
        // The number as typed: its leading blanks are part of it.
        e.finr = t.FieldGet(QStringLiteral("FINR")).toString();
        // Only the field's filling goes: " 4711     " becomes " 4711".
        while (e.finr.endsWith(QLatin1Char(' ')))
            e.finr.chop(1);
        e.kunr = t.FieldGet(QStringLiteral("KUNR")).toLongLong();
        e.tour = text(t, "TOUR");
        // The weight exactly as printed, leading blanks included (" kg").
        e.gewicht = t.FieldGet(QStringLiteral("GEWICHT")).toString();
        // trimmed() would turn " kg", a label without a weight, into "kg".
        while (e.gewicht.endsWith(QLatin1Char(' ')))
            e.gewicht.chop(1);
        e.drucker = text(t, "DRUCKER");
        e.ergebnis = text(t, "ERGEBNIS");
        entries.append(e);
    }
    t.Close();
    return entries;
}

} // namespace station
