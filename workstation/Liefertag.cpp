/*
 * Getter and setter share one function-local static, constructed empty at the first call.
 */
#include "workstation/Liefertag.h"

namespace workstation {

namespace {
QString& value()
{
    static QString day;
    return day;
}
} // namespace

QString Liefertag() { return value(); }
void setLiefertag(const QString& weekday) { value() = weekday; }

} // namespace workstation
