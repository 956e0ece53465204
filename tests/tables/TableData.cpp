/*
 * Generates pseudo-random customer and branch tables as RawTable objects, with awkward values
 * mixed in: blank and repeated keys, umlauts, texts too long for their field. The field lists come
 * from the station layouts, while the values are listed here by hand in the same order, so a
 * change of a layout's field count or widths makes add() throw until the lists here follow. Each
 * table has its own seeded generator, so one build gives the same table for the same arguments.
 */
#include "tests/tables/TableData.h"

#include "station/TableLayouts.h"

#include <random>

namespace testdata {

tables::FieldList kundenFields() { return station::layouts::customers().fields; }

tables::FieldList filialeFields() { return station::layouts::branches().fields; }

QList<RawField> rawFields(const tables::FieldList& fields)
{
    QList<RawField> out;
    for (const tables::FieldDef& f : fields)
        out.append({f.name.toLatin1(), f.type, f.width, f.decimals});
    return out;
}

namespace {

// Each non-ASCII letter here and in the towns needs a row in the map of encode(), or the run
// aborts. "abc" and "ABC" differ only in case.
const QStringList kWords = {QStringLiteral("Müller"), QStringLiteral("Öztürk"),   QStringLiteral("Bäckerei"),
                            QStringLiteral("Straße"), QStringLiteral("Äpfel"),    QStringLiteral("Zürich"),
                            QStringLiteral("Über"),   QStringLiteral("abc"),      QStringLiteral("ABC"),
                            QStringLiteral("Ärger"),  QStringLiteral("Café"),     QStringLiteral("Kiosk"),
                            QStringLiteral("Snack"),  QStringLiteral("Zeppelin"), QStringLiteral("ölig")};
const QStringList kTowns = {QStringLiteral("München"),
                            QStringLiteral("Köln"),
                            QStringLiteral("Düsseldorf"),
                            QStringLiteral("Nürnberg"),
                            QStringLiteral("Aachen"),
                            QStringLiteral("Zwickau"),
                            QStringLiteral("Öhringen"),
                            QStringLiteral("Überlingen"),
                            QStringLiteral("Bad Tölz"),
                            QStringLiteral("Essen"),
                            QString()};
// The empty entry leaves about one field in six blank, and "01067" has a leading zero that only
// text keeps.
const QStringList kPlz = {QStringLiteral("80331"), QStringLiteral("50667"), QStringLiteral("01067"),
                          QStringLiteral("99999"), QStringLiteral("10115"), QString()};

struct Gen {
    std::mt19937 rng;
    explicit Gen(unsigned seed) : rng(seed) {}
    // Gives 0 to n - 1; n must be above zero. The remainder is used on the raw numbers of mt19937,
    // which the standard fixes, whereas its distributions may differ between libraries.
    int below(int n) { return int(rng() % unsigned(n)); }
    const QString& pick(const QStringList& l) { return l.at(below(int(l.size()))); }
    QString words(int n)
    {
        QStringList w;
        for (int i = 0; i < n; ++i)
            w << pick(kWords);
        return w.join(QLatin1Char(' '));
    }
};

} // namespace

RawTable kunden(int count, unsigned seed, Cp cp, int deletedEvery)
{
    Gen g(seed);
    RawTable t;
    t.fields = rawFields(kundenFields());
    t.language = languageByte(cp);
    for (int i = 0; i < count; ++i) {
        std::optional<double> kunr;
        // About one key in five is a special case. -999999999 takes up all ten characters of the
        // field; one more digit would turn it into asterisks.
        switch (g.below(20)) {
        case 0: break; // blank: key 0
        case 1: kunr = -999999999; break;
        case 2: kunr = 999999999; break;
        case 3: kunr = 0; break;
        default: kunr = g.below(1000) - 500; break; // many equal keys, half negative
        }
        const QString name = g.below(30) == 0 ? QString() : g.words(1 + g.below(4)); // up to full width and cut
        t.add({numberField(kunr, 10, 0), textField(cp, name, 20), textField(cp, g.words(2), 20),
               textField(cp, g.pick(kPlz), 6), textField(cp, g.pick(kTowns), 20),
               numberField(double(g.below(10)), 1, 0), textField(cp, g.words(1), 15)},
              deletedEvery > 0 && g.below(deletedEvery) == 0);
    }
    return t;
}

RawTable filiale(int count, unsigned seed, Cp cp, int deletedEvery)
{
    Gen g(seed);
    RawTable t;
    t.fields = rawFields(filialeFields());
    t.language = languageByte(cp);
    // Half as many numbers as records, so a number occurs about twice on average. The + 1 keeps
    // the range above zero for a count of 1.
    const int finrRange = count / 2 + 1;
    for (int i = 0; i < count; ++i) {
        const int k = g.below(300);
        QString kunr;
        // For 42 these are "42", "42" behind eight blanks and "0000000042": equal as numbers,
        // different as text keys.
        switch (g.below(3)) { // the same customer number written three ways
        case 0: kunr = QString::number(k); break;
        case 1: kunr = QString::number(k).rightJustified(10, QLatin1Char(' ')); break;
        default: kunr = QString::number(k).rightJustified(10, QLatin1Char('0')); break;
        }
        // Written without leading blanks or zeros, so as text "10" sorts before "9".
        const QString finr = g.below(50) == 0 ? QString() : QString::number(g.below(finrRange));
        // Blank, true and false come up about a third of the time each.
        QList<QByteArray> v{logicalField(g.below(3) == 0 ? std::nullopt : std::optional<bool>(g.below(2) == 0)),
                            textField(cp, kunr, 10),
                            textField(cp, finr, 10),
                            textField(cp, g.below(30) == 0 ? QString() : g.words(1 + g.below(5)), 30),
                            textField(cp, g.words(2) + QLatin1Char(' ') + QString::number(g.below(200)), 30),
                            textField(cp, g.pick(kPlz), 6),
                            textField(cp, g.pick(kTowns), 20)};
        // Three words make at most 26 characters, so these fields are never cut, unlike the
        // 30-wide one above, where five words can reach 44.
        for (int d = 0; d < 7; ++d)
            v << textField(cp, g.below(2) ? g.words(3) : QString(), 40);
        for (int d = 0; d < 7; ++d)
            v << textField(cp, QString::number(g.below(40)), 4);
        // The rate is a chance, not a step: 7 marks about one record in seven, not each seventh.
        // With 0 no number is drawn, so from the second record on the same seed gives other values
        // than it does with a rate.
        t.add(v, deletedEvery > 0 && g.below(deletedEvery) == 0);
    }
    return t;
}

} // namespace testdata
