#include "ElementModel.h"

#include "LabelFields.h"
#include "ZintBarcode.h"

#include <algorithm>
#include <cmath>

namespace designer {

using report::BarcodeElement;
using report::BoxElement;
using report::ImageElement;
using report::LabelElement;
using report::LineElement;
using report::Millimetres;
using report::TextElement;

namespace {

Millimetres mm(double value)
{
    return Millimetres(roundMm(value));
}

// Calls f with the element's x, y, width, height when it has them.
template <typename F>
bool withBox(LabelElement& element, F f)
{
    return std::visit(
        [&](auto& e) {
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
    return withBox(const_cast<LabelElement&>(element), f);
}

// d turned clockwise on the label (y downwards) as the renderer turns a
// line's half about its midpoint.
QPointF turn(QPointF d, report::Rotation r)
{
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
    const QPointF mid = (first + second) / 2.0;
    const QPointF half = turn(first - mid, backwards(l.rotation));
    l.x1 = mm(mid.x() + half.x());
    l.y1 = mm(mid.y() + half.y());
    l.x2 = mm(mid.x() - half.x());
    l.y2 = mm(mid.y() - half.y());
}

using Get = std::function<QVariant(const LabelElement&)>;
using Set = std::function<QString(LabelElement&, const QVariant&)>;

// A property of one element type T reached through a member pointer.
template <typename T, typename M>
ElementProperty member(const QString& key, const QString& label, const QString& action, PropertyType type,
                       M T::*field)
{
    ElementProperty p{key, label, action, type, {}, {}};
    p.get = [field](const LabelElement& e) -> QVariant {
        const T& t = std::get<T>(e);
        if constexpr (std::is_same_v<M, Millimetres>)
            return (t.*field).value();
        else if constexpr (std::is_same_v<M, report::TextAlign> || std::is_same_v<M, report::TextFit> ||
                           std::is_same_v<M, report::Rotation>)
            return int(t.*field);
        else if constexpr (std::is_same_v<M, std::optional<Millimetres>>)
            return (t.*field) ? (t.*field)->value() : 0.0;
        else
            return QVariant::fromValue(t.*field);
    };
    p.set = [field, type, key](LabelElement& e, const QVariant& value) -> QString {
        T& t = std::get<T>(e);
        if constexpr (std::is_same_v<M, Millimetres>) {
            const double v = roundMm(value.toDouble());
            if (type == PropertyType::PositiveLength && !(v > 0))
                return QStringLiteral("%1 muss größer als 0 sein").arg(key);
            t.*field = Millimetres(v);
        } else if constexpr (std::is_same_v<M, report::TextAlign> || std::is_same_v<M, report::TextFit>) {
            t.*field = M(value.toInt());
        } else if constexpr (std::is_same_v<M, report::Rotation>) {
            const int degrees = value.toInt();
            if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
                return QStringLiteral("Drehung 0, 90, 180 oder 270 Grad");
            t.*field = report::Rotation(degrees);
        } else if constexpr (std::is_same_v<M, std::optional<Millimetres>>) {
            const double v = roundMm(value.toDouble());
            if (v < 0)
                return QStringLiteral("%1 darf nicht negativ sein").arg(key);
            t.*field = v > 0 ? std::optional<Millimetres>(Millimetres(v)) : std::nullopt;
        } else {
            t.*field = value.value<M>();
        }
        return {};
    };
    return p;
}

template <typename T>
QList<ElementProperty> boxProperties()
{
    const QString moved = QStringLiteral("Position ändern");
    const QString sized = QStringLiteral("Größe ändern");
    return {
        member(QStringLiteral("x"), QStringLiteral("X (mm):"), moved, PropertyType::Length, &T::x),
        member(QStringLiteral("y"), QStringLiteral("Y (mm):"), moved, PropertyType::Length, &T::y),
        member(QStringLiteral("width"), QStringLiteral("Breite (mm):"), sized, PropertyType::PositiveLength, &T::width),
        member(QStringLiteral("height"), QStringLiteral("Höhe (mm):"), sized, PropertyType::PositiveLength, &T::height),
    };
}

template <typename T>
ElementProperty rotationProperty()
{
    return member(QStringLiteral("rotate"), QStringLiteral("Drehung:"), QStringLiteral("Drehung ändern"),
                  PropertyType::Rotation, &T::rotation);
}

template <typename T>
ElementProperty contentProperty(QString T::*field)
{
    ElementProperty p = member(QStringLiteral("value"), QStringLiteral("Inhalt:"), QStringLiteral("Inhalt ändern"),
                               PropertyType::Content, field);
    const Set plain = p.set;
    p.set = [plain](LabelElement& e, const QVariant& value) -> QString {
        QString why;
        if (!report::LabelFields::check(value.toString(), &why))
            return why;
        return plain(e, value);
    };
    return p;
}

QList<ElementProperty> textProperties()
{
    QList<ElementProperty> list = boxProperties<TextElement>();
    list.append(contentProperty(&TextElement::text));
    ElementProperty font = member(QStringLiteral("font"), QStringLiteral("Schriftart:"),
                                  QStringLiteral("Schriftart ändern"), PropertyType::Font, &TextElement::font);
    const Set setFont = font.set;
    font.set = [setFont](LabelElement& e, const QVariant& value) -> QString {
        if (value.toString().trimmed().isEmpty())
            return QStringLiteral("Die Schriftart darf nicht leer sein");
        return setFont(e, value.toString().trimmed());
    };
    list.append(font);
    ElementProperty size = member(QStringLiteral("size"), QStringLiteral("Schriftgröße (pt):"),
                                  QStringLiteral("Schriftgröße ändern"), PropertyType::PointSize,
                                  &TextElement::pointSize);
    const Set setSize = size.set;
    size.set = [setSize](LabelElement& e, const QVariant& value) -> QString {
        const double v = value.toDouble();
        if (!(v > 0 && v <= 500))
            return QStringLiteral("Schriftgröße in Punkt, größer als 0 bis 500");
        const QString refused = setSize(e, std::round(v * 10) / 10);
        // The smallest size follows a size set below it.
        auto& t = std::get<TextElement>(e);
        t.minPointSize = std::min(t.minPointSize, t.pointSize);
        return refused;
    };
    list.append(size);
    ElementProperty weight = member(QStringLiteral("weight"), QStringLiteral("Schriftstärke:"),
                                    QStringLiteral("Schriftstärke ändern"), PropertyType::Weight,
                                    &TextElement::weight);
    const Set setWeight = weight.set;
    weight.set = [setWeight](LabelElement& e, const QVariant& value) -> QString {
        const int v = value.toInt();
        if (v < 100 || v > 900 || v % 100 != 0)
            return QStringLiteral("Schriftstärke 100 bis 900 in Schritten von 100");
        return setWeight(e, v);
    };
    list.append(weight);
    list.append(member(QStringLiteral("italic"), QStringLiteral("Kursiv"), QStringLiteral("Kursiv ändern"),
                       PropertyType::Flag, &TextElement::italic));
    list.append(member(QStringLiteral("align"), QStringLiteral("Ausrichtung:"), QStringLiteral("Ausrichtung ändern"),
                       PropertyType::Align, &TextElement::align));
    list.append(member(QStringLiteral("fit"), QStringLiteral("Zu langer Text:"), QStringLiteral("Anpassung ändern"),
                       PropertyType::Fit, &TextElement::fit));
    ElementProperty smallest = member(QStringLiteral("min-size"), QStringLiteral("Kleinste Schriftgröße (pt):"),
                                      QStringLiteral("Kleinste Schriftgröße ändern"), PropertyType::PointSize,
                                      &TextElement::minPointSize);
    const Set setSmallest = smallest.set;
    smallest.set = [setSmallest](LabelElement& e, const QVariant& value) -> QString {
        const auto& t = std::get<TextElement>(e);
        const double v = std::round(value.toDouble() * 10) / 10;
        if (t.fit == report::TextFit::Cut)
            return QStringLiteral("Die kleinste Schriftgröße gilt nur beim Verkleinern oder Umbrechen");
        if (!(v > 0) || v > t.pointSize)
            return QStringLiteral("Die kleinste Schriftgröße liegt zwischen 0 und der Schriftgröße");
        return setSmallest(e, v);
    };
    list.append(smallest);
    list.append(rotationProperty<TextElement>());
    return list;
}

QList<ElementProperty> barcodeProperties()
{
    QList<ElementProperty> list = boxProperties<BarcodeElement>();
    list.append(contentProperty(&BarcodeElement::data));
    ElementProperty symbology = member(QStringLiteral("symbology"), QStringLiteral("Symbologie:"),
                                       QStringLiteral("Symbologie ändern"), PropertyType::Symbology,
                                       &BarcodeElement::symbology);
    const Set setSymbology = symbology.set;
    symbology.set = [setSymbology](LabelElement& e, const QVariant& value) -> QString {
        if (report::ZintBarcode::symbologyName(value.toInt()).isEmpty())
            return QStringLiteral("Diese Symbologie kennt zint nicht");
        return setSymbology(e, value);
    };
    list.append(symbology);
    list.append(member(QStringLiteral("hrt"), QStringLiteral("Klartext unter dem Strichcode"),
                       QStringLiteral("Klartext ändern"), PropertyType::Flag, &BarcodeElement::showText));
    list.append(member(QStringLiteral("module"), QStringLiteral("Modulbreite (mm):"),
                       QStringLiteral("Modulbreite ändern"), PropertyType::OptionalLength, &BarcodeElement::module));
    list.append(rotationProperty<BarcodeElement>());
    return list;
}

QList<ElementProperty> lineProperties()
{
    const QString end = QStringLiteral("Endpunkt ändern");
    return {
        member(QStringLiteral("x1"), QStringLiteral("X1 (mm):"), end, PropertyType::Length, &LineElement::x1),
        member(QStringLiteral("y1"), QStringLiteral("Y1 (mm):"), end, PropertyType::Length, &LineElement::y1),
        member(QStringLiteral("x2"), QStringLiteral("X2 (mm):"), end, PropertyType::Length, &LineElement::x2),
        member(QStringLiteral("y2"), QStringLiteral("Y2 (mm):"), end, PropertyType::Length, &LineElement::y2),
        member(QStringLiteral("thickness"), QStringLiteral("Linienstärke (mm):"), QStringLiteral("Linienstärke ändern"),
               PropertyType::PositiveLength, &LineElement::thickness),
        rotationProperty<LineElement>(),
    };
}

QList<ElementProperty> boxFrameProperties()
{
    QList<ElementProperty> list = boxProperties<BoxElement>();
    list.append(member(QStringLiteral("thickness"), QStringLiteral("Linienstärke (mm):"),
                       QStringLiteral("Linienstärke ändern"), PropertyType::PositiveLength, &BoxElement::thickness));
    list.append(member(QStringLiteral("fill"), QStringLiteral("Schwarz gefüllt"), QStringLiteral("Füllung ändern"),
                       PropertyType::Flag, &BoxElement::filled));
    list.append(rotationProperty<BoxElement>());
    return list;
}

QList<ElementProperty> imageProperties()
{
    QList<ElementProperty> list = boxProperties<ImageElement>();
    ElementProperty file = member(QStringLiteral("file"), QStringLiteral("Bilddatei:"),
                                  QStringLiteral("Bilddatei ändern"), PropertyType::File, &ImageElement::file);
    const Set setFile = file.set;
    file.set = [setFile](LabelElement& e, const QVariant& value) -> QString {
        const QString name = value.toString().trimmed();
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
            return QStringLiteral("Nur ein Dateiname im Arbeitsverzeichnis");
        return setFile(e, name);
    };
    list.append(file);
    list.append(rotationProperty<ImageElement>());
    return list;
}

} // namespace

double roundMm(double value)
{
    const double r = std::round(value * 100.0) / 100.0;
    return r == 0.0 ? 0.0 : r; // no "-0"
}

ElementKind kindOf(const LabelElement& element)
{
    return ElementKind(element.index());
}

QString kindName(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Text: return QStringLiteral("Text");
    case ElementKind::Barcode: return QStringLiteral("Strichcode");
    case ElementKind::Line: return QStringLiteral("Linie");
    case ElementKind::Box: return QStringLiteral("Rahmen");
    case ElementKind::Image: return QStringLiteral("Bild");
    }
    return {};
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
    return TextElement{};
}

bool isLine(const LabelElement& element)
{
    return std::holds_alternative<LineElement>(element);
}

QRectF boundsMm(const LabelElement& element)
{
    QRectF r;
    if (withBox(element, [&](Millimetres& x, Millimetres& y, Millimetres& w, Millimetres& h) {
            r = QRectF(x.value(), y.value(), w.value(), h.value());
        }))
        return r;
    return QRectF(lineEnd(element, 0), lineEnd(element, 1)).normalized();
}

void moveBy(LabelElement& element, double dx, double dy)
{
    if (withBox(element, [&](Millimetres& x, Millimetres& y, Millimetres&, Millimetres&) {
            x = mm(x.value() + dx);
            y = mm(y.value() + dy);
        }))
        return;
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
            w = mm(qMax(0.5, r.width()));
            h = mm(qMax(0.5, r.height()));
        }))
        return;
    // A line keeps which end lies where inside its box.
    const QRectF old = boundsMm(element);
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
    const QPointF turned = turn(a - mid, l.rotation);
    return end == 0 ? mid + turned : mid - turned;
}

void setLineEnd(LabelElement& element, int end, QPointF p)
{
    const QPointF other = lineEnd(element, 1 - end);
    auto& l = std::get<LineElement>(element);
    if (end == 0)
        setDrawnEnds(l, p, other);
    else
        setDrawnEnds(l, other, p);
}

const QList<ElementProperty>& propertiesOf(ElementKind kind)
{
    static const QList<ElementProperty> all[] = {textProperties(), barcodeProperties(), lineProperties(),
                                                 boxFrameProperties(), imageProperties()};
    return all[int(kind)];
}

bool hasContent(const LabelElement& element)
{
    return std::holds_alternative<TextElement>(element) || std::holds_alternative<BarcodeElement>(element);
}

QString contentOf(const LabelElement& element)
{
    if (const auto* t = std::get_if<TextElement>(&element))
        return t->text;
    if (const auto* b = std::get_if<BarcodeElement>(&element))
        return b->data;
    return {};
}

void setContent(LabelElement& element, const QString& content)
{
    if (auto* t = std::get_if<TextElement>(&element))
        t->text = content;
    else if (auto* b = std::get_if<BarcodeElement>(&element))
        b->data = content;
}

} // namespace designer
