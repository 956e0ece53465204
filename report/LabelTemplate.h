#pragma once

#include "report/Millimetres.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace report {

// A parsed "Label.RPT": the label's size, the shift of the printer, and the
// elements in drawing order. Positions are from the label's top left corner.

enum class TextAlign { Left, Centre, Right };

// How a text that is wider than its box is made to fit.
enum class TextFit {
    Cut, // one line at its size, cut off at the box's edge
    Shrink, // one line, the largest size down to minPointSize; below that whole words only
    Wrap, // lines broken between words, then shrunk down to minPointSize
};

// A quarter turn clockwise per step; what an element draws turns inside its
// box (the box stays where x, y, width and height put it), a line turns
// about its midpoint.
enum class Rotation { None = 0, Quarter = 90, Half = 180, ThreeQuarters = 270 };

struct TextElement {
    Millimetres x, y, width, height;
    QString font = QStringLiteral("Liberation Sans");
    double pointSize = 10.0;
    int weight = 400; // CSS-style 100 to 900; 400 normal, 700 bold
    bool italic = false;
    TextAlign align = TextAlign::Left;
    TextFit fit = TextFit::Cut;
    double minPointSize = 6.0; // for Shrink and Wrap
    Rotation rotation = Rotation::None;
    QString text; // may hold placeholders
};

struct BarcodeElement {
    Millimetres x, y, width, height;
    int symbology = 0; // zint's number
    bool showText = true; // the human-readable line under linear codes
    std::optional<Millimetres> module; // the narrowest bar; none: the widest that fits
    Rotation rotation = Rotation::None;
    QString data; // may hold placeholders
};

struct LineElement {
    Millimetres x1, y1, x2, y2;
    Millimetres thickness{0.3};
    Rotation rotation = Rotation::None;
};

struct BoxElement {
    Millimetres x, y, width, height;
    Millimetres thickness{0.3};
    bool filled = false;
    Rotation rotation = Rotation::None;
};

struct ImageElement {
    Millimetres x, y, width, height;
    QString file; // in the working directory
    Rotation rotation = Rotation::None;
};

// Every kind of element. Code that does something per kind visits it
// (std::visit with Overloaded), so that a kind added here does not compile
// where it is not handled.
using LabelElement = std::variant<TextElement, BarcodeElement, LineElement, BoxElement, ImageElement>;

// One callable of several lambdas, one per kind, for std::visit.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// How a label reaches a printer queue (docs/label-format.md): auto sends
// ZPL II to a queue without a driver and the label through the driver
// otherwise; pdf always a PDF; zpl always ZPL II.
enum class LabelOutputKind { Auto, Pdf, Zpl };

struct LabelTemplate {
    Millimetres width, height;
    Millimetres offsetX, offsetY; // added to every position when printing
    QList<LabelElement> elements;
    // The resolution of a queue without a driver (ZPL); a queue with a
    // driver tells its own.
    int dotsPerInch = 203;
    LabelOutputKind output = LabelOutputKind::Auto;
};

} // namespace report
