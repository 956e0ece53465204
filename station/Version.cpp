/*
 * Returns the version text that the build configuration compiled in.
 */
#include "station/Version.h"

#include "packaging/BuildInfo.h"

namespace station {

QString version() { return QStringLiteral(ETK_VERSION); }

} // namespace station
