#pragma once

#include "station/ParcelJournal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace station {

// The day's list of the parcel journal: the records of one day and, per
// tour, how many parcels went out and what they weighed together. No
// widgets; the dialog Tagesliste shows it, and it writes itself as PDF and
// as CSV.
class DayList {
public:
    struct Tour {
        QString tour; // as in the journal; empty for labels without a tour
        int parcels = 0;
        qint64 grams = 0; // the weights that could be read, summed
        int unweighed = 0; // parcels whose label carries no readable weight
    };

    DayList(QDate date, QList<JournalEntry> entries);

    const QDate& date() const { return m_date; }
    const QList<JournalEntry>& entries() const { return m_entries; }
    // Tours in natural order ("T2" before "T10"); labels without a tour last.
    const QList<Tour>& tours() const { return m_tours; }
    // The scans the station dropped ("verworfen"): listed under the tours'
    // sums, no parcels.
    int discarded() const { return m_discarded; }
    static QString discardedTitle(); // "verworfen"

    // A parcel is a label that came out, on the printer or as PDF; reprints,
    // failed cycles and numbers not found weigh nothing.
    static bool isParcel(const JournalEntry& entry);

    // The weight a label carries, in grams, from its text in either scale's
    // format ("12,50 kg", "012,50 kg", "12.34 kg", "0.00 kg"); none when the
    // text holds no number (" kg").
    static std::optional<qint64> grams(const QString& weightText);
    // Grams as the list shows them: "12,50 kg".
    static QString weightText(qint64 grams);
    // What the list shows for a tour: "T1", or "ohne Tour".
    static QString tourName(const QString& tour);

    // "Tagesliste_2026-03-14" (the files are that plus ".pdf" / ".csv").
    QString baseName() const;

    // The header row and the journal's lines, as the table and the CSV
    // file have them: time, branch, customer, tour, weight, outcome.
    static QStringList columnTitles();
    static QStringList row(const JournalEntry& entry);

    // Semicolon-separated, UTF-8 with a byte-order mark, a header row,
    // lines ended by CR LF; fields with a semicolon, a quote or a line break
    // are quoted. False (with the reason) when the file cannot be written.
    bool writeCsv(const QString& path, QString* error = nullptr) const;
    // An A4 page (more when the day is long): the day, the tours with their
    // parcels and weights, then every record.
    bool writePdf(const QString& path, QString* error = nullptr) const;

private:
    QString html() const;

    QDate m_date;
    QList<JournalEntry> m_entries;
    QList<Tour> m_tours;
    int m_discarded = 0;
};

} // namespace station
