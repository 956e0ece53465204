#pragma once

#include "report/LabelTemplate.h"

#include <QString>

#include <optional>

namespace report {

// Reads the text form of a label template (docs/label-format.md). Anything
// it does not understand is refused with the line and the reason: a label
// printed from a half-understood template would be worse than none.
class TemplateParser {
public:
    static std::optional<LabelTemplate> parse(const QString& text, QString* reason);
    // Reads the file (UTF-8) and parses it; a missing or unreadable file is
    // refused as well.
    static std::optional<LabelTemplate> load(const QString& path, QString* reason);
};

} // namespace report
