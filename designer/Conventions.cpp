/*
 * Applies the station's own conventions first, then installs its font substitutes.
 */
#include "designer/Conventions.h"

#include "resources/Fonts.h"
#include "station/Conventions.h"

namespace designer {

void applyConventions()
{
    station::applyConventions();
    resources::installFontSubstitutes();
}

} // namespace designer
