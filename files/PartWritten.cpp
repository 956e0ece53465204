/*
 * Builds and recognises part-written names; the suffix and its six characters must match in both
 * directions.
 */
#include "files/PartWritten.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace files {

namespace {

// Compiled once, on first use. The greedy group runs to the last suffix:
// ".A.neu-111111.neu-Qw3rTy" gives "A.neu-111111".
const QRegularExpression& pattern()
{
    static const QRegularExpression partWritten(QStringLiteral("^\\.(.+)\\.neu-[A-Za-z0-9_-]{6}$"));
    return partWritten;
}

} // namespace

QString partWrittenPattern(const QString& target)
{
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".neu-XXXXXX");
}

bool isPartWritten(const QString& fileName) { return pattern().match(fileName).hasMatch(); }

QString partWrittenTarget(const QString& fileName)
{
    const QRegularExpressionMatch match = pattern().match(fileName);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace files
