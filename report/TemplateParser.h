#pragma once

#include "report/LabelTemplate.h"

#include <QList>
#include <QString>

#include <optional>

namespace report {

// Why a line of a template is refused, as data: the line (1-based; 0 for
// the file as a whole), the statement's keyword ("text"), the name of the
// value refused ("size"; empty when the line as such is refused) and the
// reason in the administrator's words.
struct TemplateFinding {
    int line = 0;
    QString statement;
    QString keyword;
    QString reason;

    // "Zeile 4: width=0 muss größer als 0 sein", or the reason alone for the file.
    QString text() const;
    bool operator==(const TemplateFinding&) const = default;
};

// One statement of a template as read: its line and what it is.
struct TemplateStatement {
    enum class Kind { Label, Offset, Element };
    int line = 0; // 1-based
    Kind kind = Kind::Element;
};

struct TemplateReading {
    LabelTemplate label; // whole only when findings is empty
    QList<TemplateStatement> statements; // in file order; elements in the order of label.elements
    QList<TemplateFinding> findings; // every refused line, then the file's own problems

    bool valid() const { return findings.isEmpty(); }
};

// Reads the text form of a label template (docs/label-format.md) by the
// tables of LabelFormat.h. Anything it does not understand is refused with
// the line and the reason: a label printed from a half-understood template
// would be worse than none. Every line is read on its own, so that a
// damaged file names each refused line, not only the first.
class TemplateParser {
public:
    static TemplateReading read(const QString& text);
    // Statements of elements alone ("text ...", "box ..."), as the designer's
    // clipboard holds them, without a label line; none when a line is refused.
    static std::optional<QList<LabelElement>> readElements(const QString& text,
                                                           QList<TemplateFinding>* findings = nullptr);

    // The template, or none and the first finding's text.
    static std::optional<LabelTemplate> parse(const QString& text, QString* reason);
    // The file's text (UTF-8); a missing, unreadable or binary file is refused.
    static std::optional<QString> readText(const QString& path, TemplateFinding* finding);
    // Reads the file and parses it.
    static std::optional<LabelTemplate> load(const QString& path, QString* reason);
};

} // namespace report
