#pragma once

#include "Millimetres.h"

#include <QList>
#include <QString>

#include <variant>

namespace report {

// A parsed "Label.RPT": the label's size, the shift of the printer, and the
// elements in drawing order. Positions are from the label's top left corner.

enum class TextAlign { Left, Centre, Right };

struct TextElement {
    Millimetres x, y, width, height;
    QString font = QStringLiteral("Liberation Sans");
    double pointSize = 10.0;
    int weight = 400;                // CSS-style 100 to 900; 400 normal, 700 bold
    bool italic = false;
    TextAlign align = TextAlign::Left;
    QString text;                    // may hold placeholders
};

struct BarcodeElement {
    Millimetres x, y, width, height;
    int symbology = 0;               // zint's number
    bool showText = true;            // the human-readable line under linear codes
    QString data;                    // may hold placeholders
};

struct LineElement {
    Millimetres x1, y1, x2, y2;
    Millimetres thickness{0.3};
};

struct BoxElement {
    Millimetres x, y, width, height;
    Millimetres thickness{0.3};
    bool filled = false;
};

struct ImageElement {
    Millimetres x, y, width, height;
    QString file;                    // in the working directory
};

using LabelElement = std::variant<TextElement, BarcodeElement, LineElement, BoxElement, ImageElement>;

struct LabelTemplate {
    Millimetres width, height;
    Millimetres offsetX, offsetY;    // added to every position when printing
    QList<LabelElement> elements;
};

} // namespace report
