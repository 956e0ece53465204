#pragma once

#include <QString>

namespace station {

// The version of the station's programs, as the build was configured ("1.0"):
// what -v/--version prints and what both programs tell Qt as their
// application version.
QString version();

} // namespace station
