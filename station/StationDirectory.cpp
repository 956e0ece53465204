/*
 * Decides which directory the station works in and makes it ready for use. fromEnvironment()
 * gathers the process's facts, choose() turns them into one absolute path with the help of
 * liesUnder(), and prepare() creates that directory and puts a template from
 * defaultTemplateSources() into it. choose() takes its settings from the Facts alone, so it can be
 * run with made-up ones; the disk is consulted only to resolve symbolic links.
 */
#include "station/StationDirectory.h"

#include "files/Lookup.h"
#include "files/Replace.h"
#include "packaging/BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace station {

namespace {

// Follows symbolic links as far as the path exists, so that /bin/x and
// /usr/bin/x compare equal on a merged /usr.
QString canonical(const QString& path)
{
    QString head = QDir::cleanPath(path);
    QStringList tail;
    for (;;) {
        // Empty while head does not exist; its last component then moves to tail and the parent is
        // tried. With /bin -> /usr/bin and no "new" there, /bin/new/x resolves to /usr/bin and
        // returns as /usr/bin/new/x.
        const QString real = QFileInfo(head).canonicalFilePath();
        if (!real.isEmpty()) {
            tail.prepend(real);
            return QDir::cleanPath(tail.join(QLatin1Char('/')));
        }
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        // Nothing is left to shorten: the path is returned cleaned but unresolved, which also ends
        // the loop.
        if (slash <= 0)
            return QDir::cleanPath(path);
        tail.prepend(head.mid(slash + 1));
        head = head.left(slash);
    }
}

} // namespace

StationDirectory::Facts StationDirectory::fromEnvironment(const QString& option, const QString& programDir)
{
    Facts facts;
    facts.option = option;
    facts.programDir = programDir;
    facts.installPrefix = QStringLiteral(ETK_INSTALL_PREFIX);
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = qEnvironmentVariable("HOME");
    if (facts.home.isEmpty())
        facts.home = QDir::homePath();
    facts.currentDir = QDir::currentPath();
    return facts;
}

bool StationDirectory::liesUnder(const QString& path, const QString& prefix)
{
    // An empty prefix contains nothing, so choose() then stays with the program's directory.
    if (path.isEmpty() || prefix.isEmpty())
        return false;
    const QString p = canonical(path);
    const QString root = canonical(prefix);
    // Needed apart, since "/" plus the slash added below would be "//", which starts no cleaned
    // path.
    if (root == QLatin1String("/"))
        return true;
    // The added slash keeps /usrlocal from counting as below /usr.
    return p == root || p.startsWith(root + QLatin1Char('/'));
}

QString StationDirectory::choose(const Facts& facts)
{
    // An absolute option passes unchanged; "../st" taken from /home/a becomes /home/st.
    if (!facts.option.isEmpty())
        return QDir::cleanPath(QDir(facts.currentDir).absoluteFilePath(facts.option));
    const QString programDir = QDir::cleanPath(QDir(facts.currentDir).absoluteFilePath(facts.programDir));
    if (!liesUnder(programDir, facts.installPrefix))
        return programDir;
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    const QString dataHome =
        QDir::isAbsolutePath(facts.xdgDataHome) ? facts.xdgDataHome : facts.home + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/etikettendruck"));
}

QStringList StationDirectory::defaultTemplateSources(const QString& programDir)
{
    // The data directory as seen from the program's own directory, so that an
    // unpacked but not installed package finds its own copy too.
    const QString prefix = QStringLiteral(ETK_INSTALL_PREFIX);
    const QString bin = QDir(prefix).filePath(QStringLiteral(ETK_INSTALL_BINDIR));
    const QString data = QDir(prefix).filePath(QStringLiteral(ETK_INSTALL_DATADIR));
    // Only the step from the program's directory to the data directory is taken from the build:
    // with bin and share/x under /usr it is ../share/x, so a program in /tmp/p/usr/bin looks in
    // /tmp/p/usr/share/x.
    const QString shared = QDir(programDir).filePath(QDir(bin).relativeFilePath(data));
    return {QDir::cleanPath(shared + QStringLiteral("/Label.RPT")), builtInTemplate()};
}

QString StationDirectory::builtInTemplate() { return QStringLiteral(":/station/Label.RPT"); }

StationDirectory::Prepared StationDirectory::prepare(const QString& dir, const QStringList& templateSources)
{
    Prepared result;
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        result.problem = QStringLiteral("Das Stationsverzeichnis %1 ist eine Datei, kein Verzeichnis.").arg(dir);
        return result;
    }
    if (!info.exists() && !QDir().mkpath(dir)) {
        result.problem = QStringLiteral("Das Stationsverzeichnis %1 kann nicht angelegt werden.").arg(dir);
        return result;
    }
    // From here on the directory counts as ready; later failures only fill in the problem text.
    result.ready = true;

    // Searched by entry and not by exact name, so an existing label.rpt is kept and gets no second
    // template beside it.
    if (!files::findEntry(dir, QStringLiteral("Label.RPT"), QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        return result;
    const QString target = QDir(dir).filePath(QStringLiteral("Label.RPT"));
    // Missing sources are passed over, but the first existing one decides: when its copy fails,
    // the next is not tried.
    for (const QString& source : templateSources) {
        if (!QFileInfo::exists(source))
            continue;
        // A new file of the station: what the umask gives, whatever the
        // source's permissions (the built-in one is read-only).
        if (files::copyFile(source, target, files::Durability::PowerCut)) {
            result.templateCopied = true;
            return result;
        }
        result.problem = QStringLiteral("Die Etikettenvorlage Label.RPT kann nicht nach %1 kopiert werden.").arg(dir);
        return result;
    }
    result.problem = QStringLiteral("Keine Etikettenvorlage Label.RPT zum Kopieren nach %1 gefunden.").arg(dir);
    return result;
}

} // namespace station
