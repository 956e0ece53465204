#pragma once

#include "maintenance/SourcePath.h"
#include "maintenance/TableLocks.h"

#include <QString>

#include <functional>

namespace maintenance {

// The import of the customer and branch tables from a removable drive or a
// folder. Both source tables are copied (visible records only, field layout as
// the source has it) into a folder inside the working directory, packed and
// indexed there, and only when all of that succeeded do KUNDEN, FILIALE and
// KU1, FI1 to FI5 replace the old files, together. A missing or damaged
// source, a stick pulled during the copy or a full disk leaves every old file
// as it was. SSICH.DBF is not touched here. The local KUNDEN and FILIALE are
// locked exclusively before anything else happens and stay locked until the
// new files are in place; when another program has one of them open, the
// import is refused.
class DataImport {
public:
    enum class Step { Customers, Branches, Rebuild };
    using Status = std::function<void(Step)>;

    DataImport(QString workDir, SourcePath source);
    explicit DataImport(const QString& workDir);

    // entry: the dialog's text, as typed. Throws tables::DbError.
    Outcome run(const QString& entry, const Status& status = {});

private:
    QString m_workDir;
    SourcePath m_source;
};

} // namespace maintenance
