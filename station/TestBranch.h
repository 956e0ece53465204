#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace station {

// The branch a test print shows, with the data the label cycle would print
// it with: the branch number typed, looked up as the cycle looks it up
// (FILIALE by FI5, its customer by KU1), or, with none typed, the first
// branch of FI5 that is not deleted. The tables are only read: the branch
// record is copied into a directory of its own, never into the station's
// ARTP.DBF.
struct TestBranch {
    bool found = false;
    QString branch; // the branch number as FI5 holds it, trailing blanks cut
    QString message; // without a branch: why, in German
    QList<QPair<QString, QString>> variables; // the ten report variables, in the cycle's order
    QHash<QString, QString> record; // the ARTP record: field -> text as stored

    // typed: the number as typed (blank: the first branch); liefertag: the
    // delivery weekday ("Montag" ...; empty: no day text and tour); weight:
    // the weight display's text.
    static TestBranch choose(const QString& workingDirectory, const QString& typed, const QString& liefertag,
                             const QString& weight);

    // The weight a test print shows when no scale weighed anything.
    static QString sampleWeight() { return QStringLiteral("12.34 kg"); }
};

} // namespace station
