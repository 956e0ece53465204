#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace report {

// The values a label's texts and barcodes may show, and the placeholder
// syntax that names them:
//   {VNAME}         one of the ten report variables, as set
//   {ARTP.NAME}     a field of the one ARTP.DBF record, as stored
//   {Datum}         the day of printing, DD.MM.YYYY
//   {Uhrzeit}       the time of printing, HH:MM
//   {{ and }}       a literal brace
// Any placeholder may carry options, applied left to right:
//   :trim           blanks removed on both sides
//   :upper          in capitals
//   :left=N         left-aligned in N characters (blanks added, or cut)
//   :right=N        right-aligned in N characters (blanks added, or cut)
//   :default=TEXT   TEXT in place of an empty value
class LabelFields {
public:
    // VKUNR, VNAME, VSTRASSE, VPLZ, VORT, VLANGFINR, VKURZ, VBE, VTOUR, Gewicht.
    static const QStringList& variableNames();

    // True when every placeholder of text is well formed and names a known
    // variable or an ARTP field; otherwise false with the reason.
    static bool check(const QString& text, QString* reason);
    static bool usesArtp(const QString& text);

    void setVariable(const QString& name, const QString& value);
    // Field name (upper case) -> value as stored; empty when there is no
    // record (its fields then print empty without being reported missing).
    void setArtpRecord(const QHash<QString, QString>& record);
    // The moment {Datum} and {Uhrzeit} show; the time of expand() while unset.
    void setMoment(const QDateTime& moment);

    // The text with every placeholder replaced. An unset variable gives an
    // empty text; an ARTP field the record lacks gives an empty text and is
    // added to missing. Expects a text that passed check().
    QString expand(const QString& text, QStringList* missing = nullptr) const;

private:
    QHash<QString, QString> m_variables;
    QHash<QString, QString> m_artp;
    bool m_haveArtp = false;
    QDateTime m_moment;
};

} // namespace report
