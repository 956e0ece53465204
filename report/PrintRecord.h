#pragma once

#include <QHash>
#include <QString>

namespace report {

// The one record of ARTP.DBF, the branch whose label is being printed, as
// the template sees it: field name -> text as stored (numbers right-aligned
// in their width, logicals "T" or "F").
class PrintRecord {
public:
    static QString fileName(); // "ARTP.DBF"

    // Reads the first visible record of ARTP.DBF in the working directory.
    // found is false (and the result empty) when the file does not exist or
    // holds no visible record. A damaged file raises tables::DbError.
    static QHash<QString, QString> read(const QString& workingDirectory, bool* found);
};

} // namespace report
