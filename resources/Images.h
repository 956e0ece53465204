#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPalette;

namespace resources {

// The application icon (64 x 64) for the frame's large and small icon.
QIcon applicationIcon();

// A toolbar picture by its resource name ("BeendenX", "ReorgX", "Ex",
// "DatumX", "BestX"), 20 x 20. The standard greys of the bitmaps take the
// palette's 3-D colours, and the colour of the first pixel becomes
// transparent so the button background shows.
// A null pixmap for an unknown name.
QPixmap toolbarImage(const QString& name, const QPalette& palette);

} // namespace resources
