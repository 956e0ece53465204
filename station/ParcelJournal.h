#pragma once

#include "tables/FieldDef.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace station {

// One line of the parcel journal: what one label cycle (or reprint) did.
struct JournalEntry {
    QString datum; // DD.MM.YYYY
    QString zeit; // HH:MM:SS
    QString liefertag; // the delivery weekday chosen at start
    QString finr; // the branch number as typed
    qint64 kunr = 0; // the customer number, 0 when none was found
    QString tour;
    QString gewicht; // the weight text as printed
    QString drucker; // the printer's name, or "REPORT.PRN"
    QString ergebnis; // one of the outcomes below
};

// The journal of the labels printed at this station: one dBASE table per
// year, JOURyyyy.DBF in the station directory (code page 1252, like
// ARTP.DBF), created at its first record. Every label cycle that reaches the
// printing step, every cycle that finds no branch or customer, every
// reprint and every scan the station dropped appends one record. Appends are whole or not at all (see
// tables::AppendWhole); table failures raise tables::DbError.
class ParcelJournal {
public:
    // The outcomes in ERGEBNIS.
    static const QString kPrinted; // "gedruckt": the printer took the label
    static const QString kPdf; // "PDF": no printer, kept in REPORT.PRN
    static const QString kBrokenTemplate; // "Vorlage fehlerhaft": nothing printed
    static const QString kReprint; // "Nachdruck": the last label once more
    static const QString kNotFound; // "nicht gefunden": no branch or customer
    static const QString kNotWritten; // "nicht gedruckt": no printer, REPORT.PRN not writable
    static const QString kDiscarded; // "verworfen": a scan dropped unprinted (FINR: its first 10 characters)
    static const QString kPrinterStopped; // "Drucker angehalten": the printer was not ready, no label
    static const QString kReportFile; // "REPORT.PRN" in DRUCKER

    using Clock = std::function<QDateTime()>;

    // clock: the moment of each record (the system's local time unless given).
    explicit ParcelJournal(QString stationDirectory, Clock clock = {});

    static QString fileName(int year); // "JOUR2026.DBF"
    static tables::FieldList fields();
    // The journal file of a year as it lies on disk (any case of its name).
    QString path(int year) const;

    // Appends entry with this moment's date and time (its datum and zeit
    // are ignored) to the journal of this year, creating the table first
    // when there is none. Returns the record as written.
    JournalEntry append(JournalEntry entry) const;

    // Every record of that day, in the order they were written. A year
    // without a journal gives none.
    QList<JournalEntry> day(const QDate& date) const;

private:
    QString m_dir;
    Clock m_clock;
};

} // namespace station
