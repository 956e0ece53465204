/*
 * Turns an import entry and a table name into a path, with text work first and the disk asked
 * afterwards. table() joins the two, lets driveFolder() put a folder in place of a leading drive
 * letter, and passes the cleaned path to the resolver for the name as found on disk. driveFolder()
 * looks in the working directory before the mount table, which removableVolumes() reads again on
 * each call, so a stick mounted later is found by the same object.
 */
#include "maintenance/SourcePath.h"

#include "files/Lookup.h"
#include "tables/DbError.h"
#include "tables/Engine.h"
#include "tables/TextTools.h"

#include <QDir>
#include <QFile>

namespace maintenance {

namespace {

const QString kOperation = QStringLiteral("Import");

// Mount points in /proc/self/mounts write blanks, tabs, newlines and
// backslashes as three octal digits after a backslash.
QString unescapeMountPoint(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A blank arrives as \040: base 8 gives 32, i moves to the last digit and the loop steps
        // past it. A backslash without three octal digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

bool isDriveEntry(const QString& entry)
{
    // isLetter() also accepts letters such as Ä; the limit of 128 leaves A to Z in either case.
    return entry.size() >= 2 && entry.at(1) == QLatin1Char(':') && entry.at(0).isLetter() &&
           entry.at(0).unicode() < 128;
}

} // namespace

SourcePath::SourcePath(QString workDir, QString mountTable, QStringList mediaRoots)
    : m_workDir(std::move(workDir)), m_mountTable(std::move(mountTable)), m_mediaRoots(std::move(mediaRoots))
{}

QStringList SourcePath::removableVolumes() const
{
    QStringList found;
    QFile table(m_mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return found;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Splitting comes before unescaping: blanks inside a mount point are still octal here and
        // cannot break the field apart.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const QString mountPoint = unescapeMountPoint(fields[1]);
        for (const QString& root : m_mediaRoots) {
            // The added slash keeps out the root itself and neighbours such as /media2. A mount
            // point listed twice counts once, or one stick would make the drive letter ambiguous.
            if (mountPoint.startsWith(root + QLatin1Char('/')) && !found.contains(mountPoint)) {
                found.append(mountPoint);
                break;
            }
        }
    }
    return found;
}

QString SourcePath::driveFolder(const QString& entry, QChar letter) const
{
    const QString drive = QString(letter) + QLatin1Char(':');
    // This comes first so that an entry decides even when several sticks are mounted.
    if (const QString name = files::findEntry(m_workDir, drive); !name.isEmpty())
        return m_workDir + QLatin1Char('/') + name;
    const QStringList volumes = removableVolumes();
    if (volumes.size() == 1)
        return volumes.first();
    const QString roots = m_mediaRoots.join(QStringLiteral(" oder "));
    if (volumes.isEmpty()) {
        throw tables::DbError(kOperation, entry,
                              QStringLiteral("Laufwerk %1 nicht gefunden: kein Eintrag \u201E%1\u201C im "
                                             "Arbeitsverzeichnis %2 und kein Wechseldatentr\u00E4ger unter %3 "
                                             "eingeh\u00E4ngt")
                                  .arg(drive, m_workDir, roots));
    }
    throw tables::DbError(kOperation, entry,
                          QStringLiteral("Laufwerk %1 ist nicht eindeutig: mehrere Wechseldatentr\u00E4ger "
                                         "eingeh\u00E4ngt (%2); ein Eintrag \u201E%1\u201C im "
                                         "Arbeitsverzeichnis %3 muss auf den richtigen zeigen")
                              .arg(drive, volumes.join(QStringLiteral(", ")), m_workDir));
}

QString SourcePath::table(const QString& entry, const QString& name) const
{
    // The entry without trailing blanks, one backslash, the table name: the
    // form an administrator types on the import dialog ("F:\DATEN").
    QString path = tables::withoutTrailingBlanks(entry) + QLatin1Char('\\') + name;
    QString base;
    if (isDriveEntry(path)) {
        base = driveFolder(entry, path.at(0).toUpper());
        path = path.mid(2);
    } else if (!path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('\\'))) {
        // An entry that starts with a slash or backslash leaves base empty and counts from the
        // root.
        base = m_workDir;
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With F: standing for /media/stick, "F:\DATEN" and KUNDEN give /media/stick//DATEN/KUNDEN,
    // and cleanPath() folds the doubled slash.
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + path);
    return tables::resolvePath(full, QStringLiteral(".DBF"));
}

} // namespace maintenance
