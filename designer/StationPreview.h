#pragma once

#include "report/LabelFields.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace designer {

// The data a label would be printed with for one branch of the station: the
// label cycle's own lookup in FILIALE and KUNDEN, its ten variables and its
// copy of the branch record. The copy goes into a directory of the
// preview's own, never into the station's ARTP.DBF; the tables are only read.
class StationPreview {
public:
    explicit StationPreview(QString stationDirectory);
    ~StationPreview();

    struct Data {
        bool found = false;
        QString message; // for the status bar
        QList<QPair<QString, QString>> variables; // the ten, in the cycle's order
        QHash<QString, QString> record; // ARTP field -> text as stored
        QDateTime moment = QDateTime::currentDateTime(); // {Datum} and {Uhrzeit}
        report::LabelFields fields() const;
    };

    // The label for branch as typed, weighing weight, on delivery weekday
    // liefertag ("Montag" ... or empty). Not found, or no branch given: the
    // placeholders stand for the station's data, the weight is as given.
    Data lookup(const QString& branch, const QString& weight, const QString& liefertag);

    // The placeholders themselves: "{VNAME}" for VNAME, "{ARTP.ORT}" for ORT.
    Data placeholders(const QString& weight) const;

    // The branches of the station in the order of FI5 (the branch number),
    // deleted ones left out, each as its number without trailing blanks.
    // None when the table or its index cannot be read.
    QStringList branches() const;
    // The branch before (step < 0) or after (step > 0) branch in that order;
    // empty at either end. A branch that is not in the table stands where
    // its number would.
    QString neighbour(const QString& branch, int step) const;

    // The fields of the branch table (FILIALE.DBF of the station, or the
    // layout the first start creates when there is none).
    QStringList branchFields() const;

private:
    QString m_station;
    std::unique_ptr<QTemporaryDir> m_scratch;
};

} // namespace designer
