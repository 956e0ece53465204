#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace maintenance {

// The station's two tables and their six indexes looked at without changing
// a byte: each table's record count, its records marked deleted and its code
// page, and for each index whether it walks its table in key order, holds
// every record once and finds each record by its key. Tables are opened
// shared, one at a time, and closed again before the check returns, so that
// a reorganisation can start right after it.
class TableCheck {
public:
    struct TableFacts {
        QString name; // "KUNDEN.DBF"
        bool opened = false;
        QString problem; // why it could not be read
        quint32 records = 0;
        quint32 deleted = 0;
        QString codePage; // "850 (DOS Westeuropa)"
    };
    struct IndexResult {
        QString table; // "FILIALE.DBF"
        QString name; // "FI5.NTX"
        QString expression; // as the index holds it
        quint32 entries = 0; // the walk's entries
        QStringList problems; // empty: in order; the first kMaxProblems
        int problemCount = 0; // all of them
        bool cancelled = false; // not checked to its end
        bool ok() const { return problems.isEmpty() && !cancelled; }
        // "in Ordnung", or the first problem and how many more there are.
        QString verdict() const;
    };
    struct Result {
        std::vector<TableFacts> tables;
        std::vector<IndexResult> indexes;
        bool cancelled = false;
        // Some index is wrong: the reorganisation builds all six anew.
        bool needsReorganisation() const;
    };

    // One step done of total; false asks the check to stop (the indexes not
    // yet checked then say so).
    using Progress = std::function<bool(quint64 done, quint64 total)>;

    explicit TableCheck(QString workDir);

    // The two tables and the six indexes with the keys the reorganisation
    // gives them.
    Result run(const Progress& progress = {}) const;

    // One index over one table (paths as they are).
    static IndexResult checkIndex(const QString& tablePath, const QString& indexPath, const Progress& progress = {});
    static TableFacts facts(const QString& tablePath);

    // At most this many problems are listed per index; the count says the rest.
    static constexpr int kMaxProblems = 20;

private:
    QString m_workDir;
};

} // namespace maintenance
