/*
 * Condenses one day's journal entries into sums per tour and writes them out as CSV or PDF. The
 * constructor does all the counting and sorting once, and the other methods only read the result.
 * Both outputs take their cells from row and their headings from columnTitles, so the two must
 * keep the same order. Weights are summed as whole grams and rounded only when shown. Each file is
 * built completely in memory and then handed to save.
 */
#include "station/DayList.h"

#include "files/Replace.h"
#include "files/SystemError.h"

#include <QBuffer>
#include <QCollator>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>

namespace station {

namespace {

QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Quotes inside a quoted field are doubled: a"b becomes "a""b".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields)
        out << csvField(f);
    return out.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

// The list replaces a file of that name in one step, on the disk before it
// is said to be saved: the operator may switch the station off next.
bool save(const QString& path, const QByteArray& bytes, QString* error)
{
    files::Replacement file(path, files::Durability::PowerCut);
    // The chain stops at the first step that fails, and failedStep then tells a file that could
    // not be created from one that could not be written.
    if (file.isOpen() && file.write(bytes) && file.commit())
        return true;
    if (error)
        *error = (file.failedStep() == files::Replacement::Step::Create
                      ? QStringLiteral("%1 konnte nicht angelegt werden: %2")
                      : QStringLiteral("%1 konnte nicht geschrieben werden: %2"))
                     .arg(path, files::systemErrorText(file.error()));
    return false;
}

} // namespace

DayList::DayList(QDate date, QList<JournalEntry> entries) : m_date(date), m_entries(std::move(entries))
{
    for (const JournalEntry& e : m_entries) {
        // Counted ahead of the parcel test, which would otherwise decide whether a dropped scan is
        // seen at all.
        if (e.ergebnis == ParcelJournal::kDiscarded)
            ++m_discarded;
        if (!isParcel(e))
            continue;
        // Tours are grouped by their exact text, so a difference in case or blanks makes a
        // separate group.
        auto it = std::find_if(m_tours.begin(), m_tours.end(), [&](const Tour& t) { return t.tour == e.tour; });
        if (it == m_tours.end()) {
            m_tours.append(Tour{e.tour});
            // The search left the iterator at the end, and append may move the storage, so it is
            // taken anew.
            it = m_tours.end() - 1;
        }
        ++it->parcels;
        // A parcel without a readable weight still counts as a parcel; unweighed records that its
        // tour's gram sum is incomplete.
        if (const auto g = grams(e.gewicht))
            it->grams += *g;
        else
            ++it->unweighed;
    }
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Exactly one empty name puts that one last. Names the collator holds equal, such as "t1" and
    // "T1", stay in the order of their first parcel.
    std::stable_sort(m_tours.begin(), m_tours.end(), [&](const Tour& a, const Tour& b) {
        if (a.tour.isEmpty() != b.tour.isEmpty())
            return b.tour.isEmpty();
        return collator.compare(a.tour, b.tour) < 0;
    });
}

bool DayList::isParcel(const JournalEntry& entry)
{
    return entry.ergebnis == ParcelJournal::kPrinted || entry.ergebnis == ParcelJournal::kPdf;
}

std::optional<qint64> DayList::grams(const QString& weightText)
{
    // The new scale shows "001,25 kg" (points turned to commas), the old one
    // "1.25 kg"; both may carry a sign and leading zeros.
    static const QRegularExpression form(QStringLiteral("^\\s*([+-]?)\\s*(\\d*)(?:[.,](\\d*))?\\s*kg\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(weightText);
    // The form allows both digit groups to be empty, so " kg" matches it and has to be turned away
    // here; "5 kg" and ",5 kg" pass.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return std::nullopt;
    const qint64 kilos = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
    // The fraction is brought to exactly three digits: "5" becomes "500", and "2345" is cut to
    // "234". "12,5 kg" thus gives 12 * 1000 + 500 = 12500.
    const QString fraction = (m.captured(3) + QStringLiteral("000")).left(3);
    const qint64 g = kilos * 1000 + fraction.toLongLong();
    // The sign is applied to the whole amount; on the kilos alone it would be lost for "-0,250
    // kg", whose kilos are 0.
    return m.captured(1) == QLatin1String("-") ? -g : g;
}

QString DayList::weightText(qint64 grams)
{
    const bool negative = grams < 0;
    // Rounds the magnitude half up to hundredths of a kilogram, so both signs round alike: 12345 g
    // gives 1235 and "12,35 kg", -12345 g gives "-12,35 kg".
    const qint64 hundredths = ((negative ? -grams : grams) + 5) / 10;
    return QStringLiteral("%1%2,%3 kg")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString DayList::tourName(const QString& tour)
{
    return tour.trimmed().isEmpty() ? QStringLiteral("ohne Tour") : tour.trimmed();
}

QString DayList::discardedTitle() { return ParcelJournal::kDiscarded; }

QString DayList::baseName() const { return QStringLiteral("Tagesliste_") + m_date.toString(Qt::ISODate); }

QStringList DayList::columnTitles()
{
    return {QStringLiteral("Zeit"), QStringLiteral("Filiale"), QStringLiteral("Kunde"),
            QStringLiteral("Tour"), QStringLiteral("Gewicht"), QStringLiteral("Ergebnis")};
}

QStringList DayList::row(const JournalEntry& e)
{
    // Customer number 0 becomes an empty cell.
    return {e.zeit, e.finr, e.kunr != 0 ? QString::number(e.kunr) : QString(), e.tour, e.gewicht.trimmed(), e.ergebnis};
}

bool DayList::writeCsv(const QString& path, QString* error) const
{
    // The + binds before the <<, so the date stands in front of the six shared columns and the
    // printer behind them. The rows below are put together the same way and must stay so, or
    // header and data no longer line up.
    QString text = csvLine(QStringList{QStringLiteral("Datum")} + columnTitles() << QStringLiteral("Drucker"));
    for (const JournalEntry& e : m_entries)
        text += csvLine(QStringList{e.datum} + row(e) << e.drucker);
    // The byte-order mark tells spreadsheet programs that it is UTF-8.
    return save(path, QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8(), error);
}

QString DayList::html() const
{
    // Journal texts may contain "<" or "&", which would otherwise be read as markup.
    auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QString h;
    h += QStringLiteral("<h2>Tagesliste %1</h2>").arg(m_date.toString(QStringLiteral("dd.MM.yyyy")));
    h += QStringLiteral("<h3>Touren</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
                        "<tr><th>Tour</th><th>Pakete</th><th>Gewicht</th></tr>");
    int parcels = 0;
    // The total adds grams, not the rounded figures of the rows, and may differ from their sum:
    // two tours of 4 g each show "0,00 kg", their total of 8 g "0,01 kg".
    qint64 total = 0;
    for (const Tour& t : m_tours) {
        h += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td></tr>")
                 .arg(esc(tourName(t.tour)))
                 .arg(t.parcels)
                 .arg(weightText(t.grams));
        parcels += t.parcels;
        total += t.grams;
    }
    h += QStringLiteral("<tr><td><b>Summe</b></td><td align=\"right\"><b>%1</b></td>"
                        "<td align=\"right\"><b>%2</b></td></tr>")
             .arg(parcels)
             .arg(weightText(total));
    // Stands below the sum because dropped scans are not part of it, and is left out when there
    // are none.
    if (m_discarded > 0)
        h += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td><td></td></tr>")
                 .arg(esc(discardedTitle()))
                 .arg(m_discarded);
    h += QStringLiteral("</table>");
    h += QStringLiteral("<h3>Etiketten</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>");
    for (const QString& title : columnTitles())
        h += QStringLiteral("<th>%1</th>").arg(esc(title));
    h += QStringLiteral("</tr>");
    for (const JournalEntry& e : m_entries) {
        h += QStringLiteral("<tr>");
        for (const QString& cell : row(e))
            h += QStringLiteral("<td>%1</td>").arg(esc(cell));
        h += QStringLiteral("</tr>");
    }
    h += QStringLiteral("</table>");
    return h;
}

bool DayList::writePdf(const QString& path, QString* error) const
{
    QByteArray bytes;
    {
        // The inner block destroys document, writer and buffer, in that order, before bytes is
        // saved, so nothing still refers to the array by then.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Tagesliste %1").arg(m_date.toString(QStringLiteral("dd.MM.yyyy"))));
        writer.setCreator(QStringLiteral("Etikettendruck"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        QTextDocument doc;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(10);
        doc.setDefaultFont(font);
        doc.setHtml(html());
        doc.print(&writer);
    }
    return save(path, bytes, error);
}

} // namespace station
