/*
 * Maps four Windows face names to Liberation Sans and builds fonts only once that mapping is in
 * place.
 */
#include "resources/Fonts.h"

namespace resources {

void installFontSubstitutes()
{
    // A static's initialiser runs once, even when threads race here.
    static const bool done = [] {
        for (const char* face : {"Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif"})
            QFont::insertSubstitution(QString::fromLatin1(face), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)done;
}

QFont fontOf(const QString& face, int points)
{
    installFontSubstitutes();
    QFont f(face);
    f.setPointSize(points);
    return f;
}

} // namespace resources
