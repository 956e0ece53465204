/*
 * Supplies the data that a label preview is filled with, either a branch's values found by the
 * station's own LabelLookup or placeholders when there is no such branch. lookup lets the station
 * code write its print record into a temporary directory and reads it back from there;
 * Data::fields then hands variables, record and moment to the renderer's LabelFields. Database
 * errors do not leave these methods: they end in an empty list, the default layout or a message
 * beside the placeholders.
 */
#include "designer/StationPreview.h"

#include "report/PrintRecord.h"
#include "station/LabelLookup.h"
#include "station/TableLayouts.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>

namespace designer {

StationPreview::StationPreview(QString stationDirectory)
    : m_station(std::move(stationDirectory)), m_scratch(std::make_unique<QTemporaryDir>())
{}

StationPreview::~StationPreview() = default;

report::LabelFields StationPreview::Data::fields() const
{
    report::LabelFields f;
    for (const auto& [name, value] : variables)
        f.setVariable(name, value);
    f.setArtpRecord(record);
    f.setMoment(moment);
    return f;
}

QStringList StationPreview::branchFields() const
{
    const QString path =
        tables::resolvePath(QDir(m_station).filePath(QStringLiteral("FILIALE.DBF")), QStringLiteral(".DBF"));
    if (tables::File(path)) {
        try {
            tables::DBServer filiale(path);
            QStringList names;
            for (const tables::FieldDef& field : filiale.fields())
                names.append(field.name.toUpper());
            filiale.Close();
            return names;
        } catch (const tables::DbError&) {
            // An unreadable table: the layout the station creates.
        }
    }
    // Reached when the table is missing as well as when it cannot be read, so placeholders has
    // field names in either case.
    return station::layouts::branches().fieldNames();
}

QStringList StationPreview::branches() const
{
    const QString path =
        tables::resolvePath(QDir(m_station).filePath(QStringLiteral("FILIALE.DBF")), QStringLiteral(".DBF"));
    if (!tables::File(path))
        return {};
    try {
        return station::LabelLookup(m_station).branches();
    } catch (const tables::DbError&) {
        return {};
    }
}

// Only the sign of step counts, and 0 gives nothing. The branch need not exist: with 10, 20 and
// 30, going up from 25 gives 30 and down gives 20. The first hit is the nearest only as long as
// branches() ascends by branchKey; past either end the result is empty.
QString StationPreview::neighbour(const QString& branch, int step) const
{
    const QStringList all = branches();
    const QString key = station::LabelLookup::branchKey(branch);
    if (step > 0) {
        for (const QString& b : all)
            if (station::LabelLookup::branchKey(b) > key)
                return b;
    } else if (step < 0) {
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (station::LabelLookup::branchKey(*it) < key)
                return *it;
    }
    return {};
}

StationPreview::Data StationPreview::placeholders(const QString& weight) const
{
    Data d;
    // The weight is shown as given because it does not depend on a branch; other variables show
    // their own name in braces, and a field ORT would show {ARTP.ORT}.
    for (const QString& name : report::LabelFields::variableNames())
        d.variables.append({name, name == u"Gewicht" ? weight : u'{' + name + u'}'});
    for (const QString& field : branchFields())
        d.record.insert(field, QStringLiteral("{ARTP.%1}").arg(field));
    return d;
}

StationPreview::Data StationPreview::lookup(const QString& branch, const QString& weight, const QString& liefertag)
{
    if (branch.trimmed().isEmpty()) {
        Data d = placeholders(weight);
        d.message = QStringLiteral("Keine Filiale gewählt: die Vorschau zeigt die Platzhalter.");
        return d;
    }
    const QString target = QDir(m_scratch->path()).filePath(report::PrintRecord::fileName());
    // A record left by an earlier lookup would otherwise be read as this branch's if the new run
    // wrote none.
    QFile::remove(target);
    try {
        const station::LabelLookupResult result = station::LabelLookup(m_station).run(branch, liefertag, target);
        if (!result.found()) {
            Data d = placeholders(weight);
            d.message = result.fixedTextKKurz + QStringLiteral(" Die Vorschau zeigt die Platzhalter.");
            return d;
        }
        Data d;
        d.found = true;
        d.variables = result.reportVariables(weight);
        bool haveRecord = false;
        d.record = report::PrintRecord::read(m_scratch->path(), &haveRecord);
        d.message = QStringLiteral("Vorschau für Filiale %1 (%2)").arg(result.fixedTextFNummer, result.fixedTextKKurz);
        return d;
    } catch (const tables::DbError& e) {
        // Built afresh, so nothing read before the error gets into the preview; this also covers
        // an error while the record is read back.
        Data d = placeholders(weight);
        d.message = QStringLiteral("Filiale %1 nicht lesbar: %2. Die Vorschau zeigt die Platzhalter.")
                        .arg(branch.trimmed(), e.description());
        return d;
    }
}

} // namespace designer
