#include "station/TestBranch.h"

#include "report/PrintRecord.h"
#include "station/LabelLookup.h"
#include "tables/DbError.h"
#include "tables/TextTools.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace station {

TestBranch TestBranch::choose(const QString& workingDirectory, const QString& typed, const QString& liefertag,
                              const QString& weight)
{
    TestBranch t;
    const LabelLookup lookup(workingDirectory);
    try {
        QString number = typed;
        if (number.trimmed().isEmpty()) {
            const QStringList all = lookup.branches();
            if (all.isEmpty()) {
                t.message = QStringLiteral("Keine Filiale in FILIALE.DBF.");
                return t;
            }
            number = all.first();
        }
        // The branch record goes into a directory of its own.
        const QTemporaryDir scratch;
        if (!scratch.isValid()) {
            t.message = QStringLiteral("Kein Platz für den Datensatz der Filiale: %1").arg(scratch.errorString());
            return t;
        }
        const QString target = QDir(scratch.path()).filePath(report::PrintRecord::fileName());
        const LabelLookupResult result = lookup.run(number, liefertag, target);
        if (!result.found()) {
            t.message = result.fixedTextKKurz;
            return t;
        }
        bool haveRecord = false;
        t.record = report::PrintRecord::read(scratch.path(), &haveRecord);
        t.variables = result.reportVariables(weight);
        t.branch = tables::withoutTrailingBlanks(result.branchKey);
        t.found = true;
    } catch (const tables::DbError& e) {
        const QString file = QFileInfo(e.file()).fileName();
        t.message = file.isEmpty() ? e.description() : QStringLiteral("%1 nicht lesbar: %2").arg(file, e.description());
    }
    return t;
}

} // namespace station
