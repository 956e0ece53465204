#pragma once

#include "report/LabelFormat.h"
#include "report/LabelTemplate.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <functional>

namespace designer {

// What the designer needs to know about each kind of element: its box in
// millimetres, how it moves and resizes, and the keywords a property panel
// shows for it, taken from the format's tables (report/LabelFormat.h).

enum class ElementKind { Text, Barcode, Line, Box, Image };

ElementKind kindOf(const report::LabelElement& element);
QString kindName(ElementKind kind); // "Text", "Strichcode", ...
// The element named by what it shows: Text „Tour {VTOUR}“, Strichcode
// „{ARTP.FINR}“, Bild „LOGO.BMP“; a line or a box by its kind. A long
// content ends with "…".
QString elementName(const report::LabelElement& element);
// Several elements named at once, for an undo step that acts on them all:
// up to three listed by name while that stays short ("Text „Kunde“, Linie
// und Text „Gewicht“"), more as their number ("5 Elemente"); one element
// by elementName, none as an empty text.
QString elementsName(const QList<report::LabelElement>& elements);
// A line whose end was dragged from before to after, by its new length:
// "Linie auf 60 mm verlängern", "Linie auf 40,5 mm verkürzen", and
// "Linienende verschieben" when the length stays.
QString lineEndStepName(const report::LabelElement& before, const report::LabelElement& after);
report::LabelElement newElement(ElementKind kind, QPointF topLeftMm);

// Lengths the designer sets are kept to the format's 0.01 mm, so that moves
// and snaps write short numbers.
double roundMm(double mm);

// Everything here is the element as it is drawn. A turned text, barcode,
// picture or box keeps its box and is laid out inside it; a turned line
// turns about its midpoint, so its drawn ends are not x1/y1 and x2/y2.

// The element's box (a line's box spans its two drawn ends).
QRectF boundsMm(const report::LabelElement& element);
void moveBy(report::LabelElement& element, double dxMm, double dyMm);
// Gives the element a new box; a line is stretched with it.
void setBounds(report::LabelElement& element, const QRectF& mm);
bool isLine(const report::LabelElement& element);
// A line's ends where they are drawn (first: the one x1/y1 turns into).
QPointF lineEnd(const report::LabelElement& element, int end);
// Puts that drawn end at mm; the other drawn end stays where it is.
void setLineEnd(report::LabelElement& element, int end, QPointF mm);

// A keyword of the element's table (report/LabelFormat.h) for the panel.
struct ElementProperty {
    QString key; // the keyword's name in the template ("size")
    QString label; // "Schriftgröße (pt):"
    QString action; // the undo step's name, "Schriftgröße ändern"
    report::ValueType type;
    std::function<QVariant(const report::LabelElement&)> get;
    // Sets the value, rounded to the format's precision and checked as the
    // parser checks it; returns why it is refused, empty when taken.
    std::function<QString(report::LabelElement&, const QVariant&)> set;
};

const QList<ElementProperty>& propertiesOf(ElementKind kind);
const QList<ElementProperty>& propertiesOf(const report::LabelElement& element);

// The value of a text or barcode (with placeholders); empty for others.
bool hasContent(const report::LabelElement& element);
QString contentOf(const report::LabelElement& element);
void setContent(report::LabelElement& element, const QString& content);

} // namespace designer
