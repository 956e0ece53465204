#include "Liefertag.h"

namespace {
QString& value()
{
    static QString day;
    return day;
}
} // namespace

QString Liefertag() { return value(); }
void setLiefertag(const QString& weekday) { value() = weekday; }
