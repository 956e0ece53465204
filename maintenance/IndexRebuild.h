#pragma once

#include "maintenance/TableLocks.h"
#include "maintenance/WriteThrough.h"

#include <QString>

#include <functional>

namespace maintenance {

// The index rebuild: KUNDEN and FILIALE packed (records marked deleted gone
// for good) and KU1, FI1 to FI5 created anew with keys that name the table:
//   KU1 "KUNDEN->KUNR", FI1 "FILIALE->KUNR+FILIALE->FINR", FI2 "FILIALE->NAME",
//   FI3 "FILIALE->PLZ", FI4 "FILIALE->ORT", FI5 "FILIALE->FINR".
// A pack runs in work area 2 with exclusive opens; afterwards shared opens
// and work area 1 again, also after a failure. The indexes are built without
// a work area.
class IndexRebuild {
public:
    enum class Step { Customers, Branches };
    using Status = std::function<void(Step)>;

    explicit IndexRebuild(QString workDir);

    // The reorganisation. The tables are locked exclusively where they are
    // (when another program has one open, nothing happens and the outcome
    // names it), packed straight into a folder beside them and indexed
    // there, and the two tables and six indexes then replace the old
    // ones together, still under the locks. On any failure (a missing or
    // damaged table, a full disk) the working directory's files stay exactly
    // as they were. Throws tables::DbError.
    Outcome run(const Status& status = {});

    // The rebuild proper on KUNDEN.DBF and FILIALE.DBF in dir, in place.
    // withPack false leaves out the pack, for tables that were just made by
    // copying and so hold no record marked deleted (the pack would rewrite
    // them unchanged).
    static void build(const QString& dir, const Status& status = {}, bool withPack = true);
    // Begins the syncs of the six indexes in dir.
    static void writeIndexesThrough(const QString& dir, WriteThrough& disk);

private:
    QString m_workDir;
};

} // namespace maintenance
