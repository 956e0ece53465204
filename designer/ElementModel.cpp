/*
 * Gives the designer one way to create, name, measure, move, resize and edit label elements,
 * whichever kind the LabelElement variant holds. Geometry takes one of two paths: kinds with a
 * width go through withBox, while lines are handled by their two ends. A line's stored ends are
 * those before its rotation, so callers read and set the drawn ends, and lineEnd and setDrawnEnds
 * convert between the two. Properties and content come from the report format tables, so they
 * follow the same keywords as the template text. Nothing is cached apart from one property list
 * per kind.
 */
#include "designer/ElementModel.h"

#include "report/LabelFormat.h"
#include "report/ZintBarcode.h"

#include <QLineF>
#include <QRegularExpression>
#include <QStringList>

namespace designer {

using report::BarcodeElement;
using report::BoxElement;
using report::ImageElement;
using report::LabelElement;
using report::LineElement;
using report::Millimetres;
using report::TextElement;

namespace {

// Coordinates computed here pass through this rounding before they are stored, so an element holds
// values at the format's precision.
Millimetres mm(double value) { return Millimetres(roundMm(value)); }

// Calls f with the element's x, y, width, height when it has them.
template <typename F>
bool withBox(LabelElement& element, F f)
{
    return std::visit(
        [&](auto& e) {
            // Chosen at compile time by whether the kind has a width member. False tells the
            // caller that f was not called and that the element needs the line handling.
            if constexpr (requires { e.width; }) {
                f(e.x, e.y, e.width, e.height);
                return true;
            } else {
                return false;
            }
        },
        element);
}

template <typename F>
bool withBox(const LabelElement& element, F f)
{
    // The cast only saves a second visit; f still receives writable references, so a callback
    // given a const element must do no more than read them.
    return withBox(const_cast<LabelElement&>(element), f);
}

// d turned clockwise on the label (y downwards) as the renderer turns a
// line's half about its midpoint.
QPointF turn(QPointF d, report::Rotation r)
{
    // With y downwards, a quarter turn takes (10, 0), pointing right, to (0, 10), pointing down.
    switch (r) {
    case report::Rotation::None: break;
    case report::Rotation::Quarter: return QPointF(-d.y(), d.x());
    case report::Rotation::Half: return -d;
    case report::Rotation::ThreeQuarters: return QPointF(d.y(), -d.x());
    }
    return d;
}

report::Rotation backwards(report::Rotation r)
{
    // None and Half are their own inverse, so only the two quarter turns swap.
    switch (r) {
    case report::Rotation::Quarter: return report::Rotation::ThreeQuarters;
    case report::Rotation::ThreeQuarters: return report::Rotation::Quarter;
    case report::Rotation::None:
    case report::Rotation::Half: break;
    }
    return r;
}

// Stores the line whose drawn ends are first and second, its turn kept.
void setDrawnEnds(LineElement& l, QPointF first, QPointF second)
{
    // Turning about the midpoint leaves the midpoint in place, so drawn and stored line share it
    // and only the half vector is turned back. For a Quarter line drawn from (10, 0) to (10, 20),
    // the midpoint is (10, 10) and the half (0, -10) becomes (-10, 0), which stores (0, 10) and
    // (20, 10).
    const QPointF mid = (first + second) / 2.0;
    const QPointF half = turn(first - mid, backwards(l.rotation));
    l.x1 = mm(mid.x() + half.x());
    l.y1 = mm(mid.y() + half.y());
    l.x2 = mm(mid.x() - half.x());
    l.y2 = mm(mid.y() - half.y());
}

// The rows of the element's table as the panel edits them: reading and
// setting through the table, so that the designer refuses what the parser
// refuses.
template <typename T>
QList<ElementProperty> propertiesOfKind()
{
    const report::StatementFormat<T>& format = report::formatOf<T>();
    QList<ElementProperty> list;
    for (const report::Keyword<T>& k : format.keywords) {
        ElementProperty p{k.name, k.label, k.action, k.type, {}, {}};
        // std::get throws for another kind, so a property may only be used on elements of the kind
        // whose list it came from.
        p.get = [k](const LabelElement& e) { return k.get(std::get<T>(e)); };
        // The keyword is copied into the closure but the format is held by reference, so the
        // format table must outlive the list, which propertiesOf keeps for the rest of the
        // program.
        p.set = [&format, k](LabelElement& e, const QVariant& value) {
            return report::assign(format, k, std::get<T>(e), value);
        };
        list.append(p);
    }
    return list;
}

} // namespace

double roundMm(double value) { return report::roundValue(report::ValueType::Length, value).toDouble(); }

ElementKind kindOf(const LabelElement& element)
{
    // There is no catch-all, so a kind added to the variant does not compile until it is mapped
    // here.
    return std::visit(report::Overloaded{
                          [](const TextElement&) { return ElementKind::Text; },
                          [](const BarcodeElement&) { return ElementKind::Barcode; },
                          [](const LineElement&) { return ElementKind::Line; },
                          [](const BoxElement&) { return ElementKind::Box; },
                          [](const ImageElement&) { return ElementKind::Image; },
                      },
                      element);
}

QString kindName(ElementKind kind)
{
    // The format is picked by an element's type, so a throwaway element of that kind is built just
    // to reach it.
    return report::withFormat(newElement(kind, {}), [](const auto&, const auto& format) { return format.name; });
}

QString elementName(const LabelElement& element)
{
    QString content;
    if (const auto* t = std::get_if<TextElement>(&element))
        content = t->text;
    else if (const auto* b = std::get_if<BarcodeElement>(&element))
        content = b->data;
    else if (const auto* i = std::get_if<ImageElement>(&element))
        content = i->file;
    const QString kind = kindName(kindOf(element));
    if (std::holds_alternative<LineElement>(element) || std::holds_alternative<BoxElement>(element))
        return kind;
    constexpr int kLongest = 32;
    // Line breaks and runs of spaces collapse first, so the name stays on one line and the limit
    // counts visible text.
    content = content.simplified();
    // A longer content keeps at most 31 characters plus the ellipsis, 32 in all; trimming avoids a
    // space before the ellipsis.
    if (content.size() > kLongest)
        content = content.left(kLongest - 1).trimmed() + QStringLiteral("…");
    return QStringLiteral("%1 „%2“").arg(kind, content);
}

QString elementsName(const QList<LabelElement>& elements)
{
    if (elements.size() == 1)
        return elementName(elements.first());
    if (elements.isEmpty())
        return {};
    // A list longer than this reads worse than the number.
    constexpr int kLongestList = 60;
    constexpr int kMostListed = 3;
    if (elements.size() <= kMostListed) {
        QStringList names;
        for (const LabelElement& e : elements)
            names.append(elementName(e));
        // At least two names are present here, so the list reads "A und B" or "A, B und C".
        const QString last = names.takeLast();
        const QString list = names.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
        if (list.size() <= kLongestList)
            return list;
    }
    return QStringLiteral("%1 Elemente").arg(elements.size());
}

QString lineEndStepName(const LabelElement& before, const LabelElement& after)
{
    // Lengths are compared after rounding, so a turn that changes the length by less than the
    // format can store counts as a mere move. Both elements must be lines.
    const auto length = [](const LabelElement& e) { return roundMm(QLineF(lineEnd(e, 0), lineEnd(e, 1)).length()); };
    const double was = length(before);
    const double now = length(after);
    if (now == was)
        return QStringLiteral("Linienende verschieben");
    // The format's two decimals at most, with a German decimal comma.
    const QString mm =
        QString::number(now, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))).replace(u'.', u',');
    // The number was written with two decimals so that only zeros after the point are cut: 40.00
    // gives 40, and 12.50 gives 12,5.
    return QStringLiteral("Linie auf %1 mm %2")
        .arg(mm, now > was ? QStringLiteral("verlängern") : QStringLiteral("verkürzen"));
}

LabelElement newElement(ElementKind kind, QPointF at)
{
    const Millimetres x = mm(at.x());
    const Millimetres y = mm(at.y());
    switch (kind) {
    case ElementKind::Text: {
        TextElement t;
        t.x = x;
        t.y = y;
        t.width = Millimetres(40);
        t.height = Millimetres(6);
        t.pointSize = 11;
        t.text = QStringLiteral("Text");
        return t;
    }
    case ElementKind::Barcode: {
        BarcodeElement b;
        b.x = x;
        b.y = y;
        b.width = Millimetres(50);
        b.height = Millimetres(20);
        // If the lookup by name finds nothing, the number 20 is used instead.
        b.symbology = report::ZintBarcode::symbologyByName(QStringLiteral("CODE128")).value_or(20);
        b.data = QStringLiteral("{ARTP.FINR:trim}");
        return b;
    }
    case ElementKind::Line: {
        LineElement l;
        l.x1 = x;
        l.y1 = y;
        l.x2 = x + Millimetres(40);
        l.y2 = y;
        return l;
    }
    case ElementKind::Box: {
        BoxElement b;
        b.x = x;
        b.y = y;
        b.width = Millimetres(40);
        b.height = Millimetres(20);
        return b;
    }
    case ElementKind::Image: {
        ImageElement i;
        i.x = x;
        i.y = y;
        i.width = Millimetres(30);
        i.height = Millimetres(15);
        i.file = QStringLiteral("TORVA2.BMP");
        return i;
    }
    }
    // Reached only by a value outside the enumeration.
    return TextElement{};
}

bool isLine(const LabelElement& element) { return std::holds_alternative<LineElement>(element); }

QRectF boundsMm(const LabelElement& element)
{
    QRectF r;
    if (withBox(element, [&](Millimetres& x, Millimetres& y, Millimetres& w, Millimetres& h) {
            r = QRectF(x.value(), y.value(), w.value(), h.value());
        }))
        return r;
    // Built from the drawn ends, so the rotation is included. Normalizing allows the ends in
    // either order; a level line yields a height of 0.
    return QRectF(lineEnd(element, 0), lineEnd(element, 1)).normalized();
}

void moveBy(LabelElement& element, double dx, double dy)
{
    if (withBox(element, [&](Millimetres& x, Millimetres& y, Millimetres&, Millimetres&) {
            x = mm(x.value() + dx);
            y = mm(y.value() + dy);
        }))
        return;
    // Shifting both stored ends equally shifts their midpoint too, so the drawn line follows
    // without its rotation being considered.
    auto& l = std::get<LineElement>(element);
    l.x1 = mm(l.x1.value() + dx);
    l.y1 = mm(l.y1.value() + dy);
    l.x2 = mm(l.x2.value() + dx);
    l.y2 = mm(l.y2.value() + dy);
}

void setBounds(LabelElement& element, const QRectF& r)
{
    if (withBox(element, [&](Millimetres& x, Millimetres& y, Millimetres& w, Millimetres& h) {
            x = mm(r.x());
            y = mm(r.y());
            // Width and height are held to at least 0.5 mm, even for an empty or negative
            // rectangle.
            w = mm(qMax(0.5, r.width()));
            h = mm(qMax(0.5, r.height()));
        }))
        return;
    // A line keeps which end lies where inside its box.
    const QRectF old = boundsMm(element);
    // Each end keeps its relative place: in a box from 0 to 20, an end at 20 has fx 1 and lands at
    // 45 when the new box starts at 5 and is 40 wide. A side of zero length would divide by zero,
    // so its ends go to the new left or top edge and an upright line stays upright.
    auto map = [&](QPointF p) {
        const double fx = old.width() > 0 ? (p.x() - old.left()) / old.width() : 0;
        const double fy = old.height() > 0 ? (p.y() - old.top()) / old.height() : 0;
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height());
    };
    setDrawnEnds(std::get<LineElement>(element), map(lineEnd(element, 0)), map(lineEnd(element, 1)));
}

QPointF lineEnd(const LabelElement& element, int end)
{
    const auto& l = std::get<LineElement>(element);
    const QPointF a(l.x1.value(), l.y1.value());
    const QPointF b(l.x2.value(), l.y2.value());
    const QPointF mid = (a + b) / 2.0;
    // The second end lies opposite the first across the midpoint, so one turn gives both.
    const QPointF turned = turn(a - mid, l.rotation);
    return end == 0 ? mid + turned : mid - turned;
}

void setLineEnd(LabelElement& element, int end, QPointF p)
{
    // Read before anything is written, because moving one drawn end of a turned line changes both
    // stored ends. If the Quarter line stored as (0, 10) to (20, 10) has its end 1 dragged from
    // (10, 20) to (10, 40), it is stored as (-10, 20) to (30, 20), and end 0 stays drawn at (10,
    // 0).
    const QPointF other = lineEnd(element, 1 - end);
    auto& l = std::get<LineElement>(element);
    if (end == 0)
        setDrawnEnds(l, p, other);
    else
        setDrawnEnds(l, other, p);
}

const QList<ElementProperty>& propertiesOf(const LabelElement& element)
{
    return std::visit(
        [](const auto& e) -> const QList<ElementProperty>& {
            // Each kind instantiates this lambda separately and so has its own list, built on
            // first use. The explicit reference return type avoids a copy and lets callers keep
            // pointers into the list.
            static const QList<ElementProperty> list = propertiesOfKind<std::decay_t<decltype(e)>>();
            return list;
        },
        element);
}

// The temporary element only selects the list; the returned reference does not depend on it.
const QList<ElementProperty>& propertiesOf(ElementKind kind) { return propertiesOf(newElement(kind, {})); }

namespace {

// The element's content keyword (value=), if its kind has one.
const ElementProperty* contentProperty(const LabelElement& element)
{
    for (const ElementProperty& p : propertiesOf(element)) {
        if (p.type == report::ValueType::Content)
            return &p;
    }
    return nullptr;
}

} // namespace

bool hasContent(const LabelElement& element) { return contentProperty(element) != nullptr; }

QString contentOf(const LabelElement& element)
{
    const ElementProperty* p = contentProperty(element);
    // A kind without content also gives an empty string; hasContent tells the two cases apart.
    return p ? p->get(element).toString() : QString();
}

void setContent(LabelElement& element, const QString& content)
{
    // Unchecked: the editor checks a placeholder before it adds it.
    report::withFormat(element, [&](auto& e, const auto& format) {
        // Writes the field directly instead of through report::assign as a property's set does. A
        // kind without a content keyword is left unchanged.
        for (const auto& k : format.keywords) {
            if (k.type == report::ValueType::Content)
                k.put(e, content);
        }
    });
}

} // namespace designer
