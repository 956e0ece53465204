#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace station {

// What one label cycle found, ready for the main window: the text of each
// display control (named after the control) and the report variables.
struct LabelLookupResult {
    enum class Outcome { Found, BranchNotFound, CustomerNotFound };
    Outcome outcome = Outcome::BranchNotFound;

    QString branchKey; // the 10 characters sought in FI5 (the journal's FINR)
    qint64 customerNumber = 0; // the number sought in KU1 (0 when no branch was found)
    QString tour; // the weekday's tour, blanks removed on both sides

    QString fixedText2; // "4711/T1", or "Fehler"
    QString fixedTextKKurz; // KURZ, or the failure text
    QString fixedTextKNummer;
    QString fixedTextKName;
    QString fixedTextKStrasse;
    QString fixedTextKPLZ;
    QString fixedTextKOrt;
    QString fixedTextFNummer;
    QString fixedTextFName;
    QString fixedTextFStrasse;
    QString fixedTextFPLZ;
    QString fixedTextFOrt;
    QString fixedText15; // the day text

    // VKUNR to VTOUR, in the order the report gets them (empty unless found).
    QList<QPair<QString, QString>> variables;

    bool found() const { return outcome == Outcome::Found; }
    // All ten report variables in order: the nine above, then "Gewicht"
    // with the weight display's text at the moment the report is made.
    QList<QPair<QString, QString>> reportVariables(const QString& weightText) const;
};

// The label cycle's steps that need no window: the branch key, the seeks in
// FILIALE (FI5) and KUNDEN (KU1), the display texts, and ARTP.DBF replaced
// by the found branch. Tables are opened and closed within run(); failures of
// the table engine leave it as tables::DbError for the run-time error report.
class LabelLookup {
public:
    explicit LabelLookup(QString workingDirectory);

    // Typed text with trailing blanks removed, then blank-filled or cut to
    // 10 characters; leading blanks stay. run() seeks it only when nothing
    // was cut: an entry longer than 10 characters finds no branch.
    static QString branchKey(const QString& typed);
    // FILIALE.KUNR as a whole number: leading blanks skipped, digits up to
    // the first other character, 0 without digits. 64 bits wide, so a number
    // beyond 2,147,483,647 never wraps onto another customer.
    static qint64 customerNumber(const QString& kunr);
    // The FILIALE day-text and tour columns that a delivery weekday selects
    // ("Montag" -> MO, TMO ... "Sonntag" -> SO, TSO); none for any other text.
    static std::optional<QPair<QString, QString>> dayColumns(const QString& liefertag);
    // The last langfinr characters of the key without its trailing blanks.
    static QString shortBranchNumber(const QString& key, qint64 langfinr);

    // Seeks the branch for the typed text and its customer, and when both are
    // found replaces ARTP.DBF by a copy of the branch record. printRecordPath
    // puts that copy elsewhere (the label designer's preview leaves the
    // station's ARTP.DBF alone); empty means the working directory's.
    LabelLookupResult run(const QString& typed, const QString& liefertag,
                          const QString& printRecordPath = QString()) const;

    // The branch numbers of FILIALE in the order of FI5, records marked
    // deleted left out, each without its trailing blanks. The table is only
    // read; its failures leave as tables::DbError.
    QStringList branches() const;

private:
    QString path(const QString& name) const;
    QString m_dir;
};

} // namespace station
