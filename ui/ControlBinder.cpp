/*
 * Formats the fatal message; qFatal() does not return, as [[noreturn]] promises.
 */
#include "ui/ControlBinder.h"

#include <QtGlobal>

namespace ui {

void ControlBinder::missing(int id, const char* type) const
{
    qFatal("%s: the template has no %s numbered %d", qPrintable(m_window), type, id);
}

} // namespace ui
