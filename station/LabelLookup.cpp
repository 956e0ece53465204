/*
 * Turns a typed or scanned branch number into everything a label shows. run() seeks the branch in
 * FILIALE, follows its KUNR to the customer in KUNDEN, and lets the delivery weekday choose which
 * day-text and tour columns of the branch are read. The static helpers hold the text and number
 * rules for these steps and touch no table. Both tables are opened and closed within one call, so
 * only the directory is kept between calls. The report variables and the print record are made
 * only when both records were found; otherwise the result carries a failure text.
 */
#include "station/LabelLookup.h"

#include "station/TableLayouts.h"
#include "tables/DBServer.h"
#include "tables/TextTools.h"

#include <QDir>

#include <limits>

namespace station {

namespace {

// Hands the field's text on untrimmed; each caller decides which blanks may go.
QString text(const tables::DBServer& table, const QString& field) { return table.FieldGet(field).toString(); }

// FILIALE.FINR and the index FI5 over it.
constexpr qsizetype kBranchKeyLength = 10;

} // namespace

QList<QPair<QString, QString>> LabelLookupResult::reportVariables(const QString& weightText) const
{
    // Works on a copy, so the same result can be asked again with another weight. A result that
    // found nothing yields "Gewicht" alone.
    QList<QPair<QString, QString>> all = variables;
    all.append({QStringLiteral("Gewicht"), weightText});
    return all;
}

LabelLookup::LabelLookup(QString workingDirectory) : m_dir(std::move(workingDirectory)) {}

QString LabelLookup::path(const QString& name) const { return QDir(m_dir).filePath(name); }

QString LabelLookup::branchKey(const QString& typed)
{
    // The last argument cuts longer text, so the key has exactly 10 characters: "4711" gets six
    // blanks, " 4711" keeps its leading one and gets five.
    return tables::withoutTrailingBlanks(typed).leftJustified(kBranchKeyLength, u' ', true);
}

qint64 LabelLookup::customerNumber(const QString& kunr)
{
    // "  815/2" gives 815: two blanks are skipped and the slash ends the number.
    qsizetype i = 0;
    while (i < kunr.size() && kunr.at(i) == u' ')
        ++i;
    qint64 value = 0;
    for (; i < kunr.size(); ++i) {
        const QChar c = kunr.at(i);
        if (c < u'0' || c > u'9')
            break;
        // Tested before multiplying: up to this bound, value * 10 + 9 still fits into 64 bits.
        // Beyond it the digits read so far stand as the result.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break; // far beyond the field's 10 digits
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<QPair<QString, QString>> LabelLookup::dayColumns(const QString& liefertag)
{
    // Monday first, as FILIALE's columns stand (station/TableLayouts.h).
    static const char* const weekdays[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                           "Freitag", "Samstag",  "Sonntag"};
    // The position links the two lists: weekdays[0] "Montag" goes with the first column, MO, and
    // gives MO and TMO. The columns must therefore stay in this order and be no more than the
    // seven names. The comparison is exact, so "montag" selects nothing.
    const QStringList& columns = layouts::weekdayColumns();
    for (int day = 0; day < columns.size(); ++day) {
        if (liefertag == QLatin1String(weekdays[day]))
            return QPair<QString, QString>(columns.at(day), u'T' + columns.at(day));
    }
    return std::nullopt;
}

QString LabelLookup::shortBranchNumber(const QString& key, qint64 langfinr)
{
    const QString number = tables::withoutTrailingBlanks(key);
    // A negative count would make QString::right() return the whole number, so zero and below are
    // answered here. For "0004711", 4 gives "4711" and 7 or more gives all of it.
    if (langfinr <= 0)
        return {};
    return langfinr >= number.size() ? number : number.right(langfinr);
}

LabelLookupResult LabelLookup::run(const QString& typed, const QString& liefertag, const QString& printRecordPath) const
{
    LabelLookupResult r;
    r.branchKey = branchKey(typed);

    tables::DBServer kunden(path(QStringLiteral("KUNDEN.DBF")));
    kunden.SetIndex(path(QStringLiteral("KU1")));
    tables::DBServer filiale(path(QStringLiteral("FILIALE.DBF")));
    filiale.SetIndex(path(QStringLiteral("FI5")));

    // Every regular return goes through here so that both tables are closed. The result is copied
    // as it stands at the call, so its fields must be set before.
    auto finish = [&] {
        filiale.Close();
        kunden.Close();
        return r;
    };

    // No branch number is longer than the key: a longer entry (a product
    // code scanned by mistake) is no branch, whatever its first ten
    // characters would find.
    const QString entered = tables::withoutTrailingBlanks(typed);
    // The length is measured without trailing blanks: "4711" followed by twenty blanks is still
    // sought.
    if (entered.size() > kBranchKeyLength || !filiale.Seek(r.branchKey) || filiale.Eof()) {
        r.outcome = LabelLookupResult::Outcome::BranchNotFound;
        r.fixedText2 = QStringLiteral("Fehler");
        r.fixedTextKKurz = QStringLiteral("Filialnummer ") + entered + QStringLiteral(" nicht gefunden!");
        return finish();
    }

    // FILIALE holds KUNR as text while KU1 is sought with a number. A KUNR without digits seeks
    // customer 0.
    const qint64 number = customerNumber(text(filiale, QStringLiteral("KUNR")));
    r.customerNumber = number;
    if (!kunden.Seek(QVariant::fromValue<qint64>(number)) || kunden.Eof()) {
        r.outcome = LabelLookupResult::Outcome::CustomerNotFound;
        r.fixedText2 = QStringLiteral("Fehler");
        r.fixedTextKKurz = QStringLiteral("Kundennummer ") + QString::number(number).rightJustified(10, u' ') +
                           QStringLiteral(" nicht gefunden!");
        return finish();
    }

    r.outcome = LabelLookupResult::Outcome::Found;
    const qint64 langfinr = kunden.FieldGet(QStringLiteral("LANGFINR")).toLongLong();
    const QString kurz = text(kunden, QStringLiteral("KURZ"));
    // Both stay empty for an unknown weekday. The outcome is still Found, and fixedText2 then ends
    // with its slash, as in "4711/".
    QString dayText;
    QString tour;
    if (const auto columns = dayColumns(liefertag)) {
        dayText = text(filiale, columns->first);
        tour = text(filiale, columns->second);
    }

    const qint64 kunr = kunden.FieldGet(QStringLiteral("KUNR")).toLongLong();
    const QString name = text(kunden, QStringLiteral("NAME"));
    const QString strasse = text(kunden, QStringLiteral("STRASSE"));
    const QString plz = text(kunden, QStringLiteral("PLZ"));
    const QString ort = text(kunden, QStringLiteral("ORT"));

    r.tour = tour.trimmed();
    // Key "0004711", LANGFINR 4 and tour "T1 " give "4711/T1".
    r.fixedText2 = shortBranchNumber(r.branchKey, langfinr) + u'/' + tour.trimmed();
    r.fixedTextKKurz = tables::withoutTrailingBlanks(kurz);
    r.fixedTextKNummer = QString::number(kunr);
    r.fixedTextKName = tables::withoutTrailingBlanks(name);
    r.fixedTextKStrasse = tables::withoutTrailingBlanks(strasse);
    r.fixedTextKPLZ = tables::withoutTrailingBlanks(plz);
    r.fixedTextKOrt = tables::withoutTrailingBlanks(ort);
    r.fixedTextFNummer = text(filiale, QStringLiteral("FINR")).trimmed();
    r.fixedTextFName = tables::withoutTrailingBlanks(text(filiale, QStringLiteral("NAME")));
    r.fixedTextFStrasse = tables::withoutTrailingBlanks(text(filiale, QStringLiteral("STRASSE")));
    r.fixedTextFPLZ = tables::withoutTrailingBlanks(text(filiale, QStringLiteral("PLZ")));
    r.fixedTextFOrt = tables::withoutTrailingBlanks(text(filiale, QStringLiteral("ORT")));
    r.fixedText15 = tables::withoutTrailingBlanks(dayText);

    // The report gets the texts as read from the fields, unlike the display texts above, which
    // lose their trailing blanks; only the tour is trimmed here too. VKUNR is filled to 10
    // characters from the left, so 815 gets seven blanks.
    r.variables = {
        {QStringLiteral("VKUNR"), QString::number(kunr).rightJustified(10, u' ')},
        {QStringLiteral("VNAME"), name},
        {QStringLiteral("VSTRASSE"), strasse},
        {QStringLiteral("VPLZ"), plz},
        {QStringLiteral("VORT"), ort},
        {QStringLiteral("VLANGFINR"), QString::number(langfinr)},
        {QStringLiteral("VKURZ"), kurz},
        {QStringLiteral("VBE"), dayText},
        {QStringLiteral("VTOUR"), tour.trimmed()},
    };

    // The print record: a new ARTP.DBF holding the branch record only.
    filiale.CopyDB(printRecordPath.isEmpty() ? path(QStringLiteral("ARTP.DBF")) : printRecordPath, 1);
    // Closing comes after the copy, which needs FILIALE open and still standing on the branch that
    // Seek found.
    return finish();
}

QStringList LabelLookup::branches() const
{
    QStringList out;
    tables::DBServer filiale(path(QStringLiteral("FILIALE.DBF")));
    // Set before GoTop, so that the walk follows the branch numbers and not the order of the
    // records.
    filiale.SetIndex(path(QStringLiteral("FI5")));
    for (filiale.GoTop(); !filiale.Eof(); filiale.Skip())
        out.append(tables::withoutTrailingBlanks(text(filiale, QStringLiteral("FINR"))));
    filiale.Close();
    return out;
}

} // namespace station
