/*
 * Checks where a station keeps its files and how that directory is made ready at the start of the
 * program. choose() turns a set of facts (option, program place, install prefix, XDG and home
 * directories) into a path, and prepare() then makes that directory and puts a label template into
 * it from the first source that exists. Most tests are tables of cases run in a temporary
 * directory, and the last one goes through both steps as a first and a second start would. A
 * template already in the directory has to stay as it is throughout.
 */
#include "station/StationDirectory.h"

#include "packaging/BuildInfo.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// "%T" in a case stands for the test's own temporary directory.
QString at(const TempDir& t, const char* text)
{
    // Text without "%T" comes back unchanged, so one table can mix fixed paths with paths below
    // the temporary directory.
    return QString::fromUtf8(text).replace(QStringLiteral("%T"), t.path());
}

// A file that cannot be opened gives the same empty result as an empty one, so a comparison of two
// results needs a separate check that there was content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(StationDirectory, ChoosesByOptionProgramPlaceAndXdg)
{
    struct Case {
        const char* name;
        const char* option;
        const char* programDir;
        const char* prefix;
        const char* xdg;
        const char* expected;
    };
    // The order of choice is the option, then the program's own directory if it lies outside the
    // prefix, then an absolute XDG_DATA_HOME, then the home directory. "Under the prefix" goes by
    // whole path parts: /usr2/bin starts with the text "/usr" but is not below it.
    const Case cases[] = {
        {"the option wins over an installed program", "/srv/station", "/usr/bin", "/usr", "/data/op", "/srv/station"},
        {"a relative option is taken from the current directory", "st/../station2", "/usr/bin", "/usr", "",
         "/home/op/station2"},
        {"a program outside the prefix keeps its own directory", "", "/work/build/station", "/usr", "/data/op",
         "/work/build/station"},
        {"an installed program with XDG_DATA_HOME", "", "/usr/bin", "/usr", "/data/op", "/data/op/etikettendruck"},
        {"an installed program without XDG_DATA_HOME", "", "/usr/bin", "/usr", "",
         "/home/op/.local/share/etikettendruck"},
        {"a relative XDG_DATA_HOME is ignored", "", "/usr/bin", "/usr", "rel/data",
         "/home/op/.local/share/etikettendruck"},
        {"a sibling of the prefix is not under it", "", "/usr2/bin", "/usr", "/data/op", "/usr2/bin"},
        {"a prefix written with a trailing separator", "", "/opt/etk/bin", "/opt/etk/", "/data/op",
         "/data/op/etikettendruck"},
        {"a program in the prefix itself", "", "/opt/etk", "/opt/etk", "", "/home/op/.local/share/etikettendruck"},
        {"a linked bin directory (/bin -> /usr/bin)", "", "%T/bin", "%T/usr", "/data/op", "/data/op/etikettendruck"},
        {"a prefix reached through a link", "", "%T/usr/bin", "%T/linkusr", "", "/home/op/.local/share/etikettendruck"},
        {"a linked directory outside the prefix", "", "%T/elsewhere", "%T/usr", "/data/op", "%T/elsewhere"},
    };
    TempDir t;
    ASSERT_TRUE(QDir().mkpath(t.file("usr/bin")));
    ASSERT_TRUE(QDir().mkpath(t.file("other")));
    // Stands for a system where /bin is a link to /usr/bin: the program's path must be resolved
    // before it is compared with the prefix, or it would seem to lie outside.
    ASSERT_TRUE(QFile::link(t.file("usr/bin"), t.file("bin")));
    ASSERT_TRUE(QFile::link(t.file("usr"), t.file("linkusr")));
    // The link leads to a place outside the prefix. The expected answer is the path as given,
    // %T/elsewhere, and not the resolved %T/other.
    ASSERT_TRUE(QFile::link(t.file("other"), t.file("elsewhere")));
    for (const Case& c : cases) {
        station::StationDirectory::Facts facts;
        facts.option = at(t, c.option);
        facts.programDir = at(t, c.programDir);
        facts.installPrefix = at(t, c.prefix);
        facts.xdgDataHome = at(t, c.xdg);
        // Home and current directory are the same here, so the relative option "st/../station2"
        // becomes /home/op/station2.
        facts.home = QStringLiteral("/home/op");
        facts.currentDir = QStringLiteral("/home/op");
        EXPECT_EQ(station::StationDirectory::choose(facts), at(t, c.expected)) << c.name;
    }
}

TEST(StationDirectory, PreparesTheDirectoryAndItsTemplate)
{
    struct Case {
        const char* name;
        const char* dir; // the station directory
        const char* existing; // a file already in it, or empty
        QStringList sources; // template sources, %T-relative
        bool ready;
        bool copied;
        QByteArray expectedTemplate; // content of the template file afterwards (empty: none)
        // Not the opposite of ready: without a template source the directory is usable, yet there
        // is a problem to report.
        bool problem;
    };
    const Case cases[] = {
        {"a missing nested directory is made and gets the template",
         "%T/a/b/station",
         "",
         {"%T/src/Label.RPT"},
         true,
         true,
         "TEMPLATE-1",
         false},
        {"a template under another case is kept",
         "%T/s1",
         "label.rpt",
         {"%T/src/Label.RPT"},
         true,
         false,
         "MINE",
         false},
        {"an existing template is kept", "%T/s2", "Label.RPT", {"%T/src/Label.RPT"}, true, false, "MINE", false},
        {"the first source that exists is copied",
         "%T/s3",
         "",
         {"%T/nowhere/Label.RPT", "%T/src2/Label.RPT"},
         true,
         true,
         "TEMPLATE-2",
         false},
        {"no source: ready, with a problem", "%T/s4", "", {"%T/nowhere/Label.RPT"}, true, false, "", true},
        {"the directory is a file", "%T/src/Label.RPT", "", {"%T/src2/Label.RPT"}, false, false, "", true},
        {"below a file no directory can be made",
         "%T/src/Label.RPT/station",
         "",
         {"%T/src2/Label.RPT"},
         false,
         false,
         "",
         true},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that no template from an earlier case is found in a
        // later one.
        TempDir t;
        ASSERT_TRUE(QDir().mkpath(t.file("src")) && QDir().mkpath(t.file("src2")));
        t.write(QStringLiteral("src/Label.RPT"), "TEMPLATE-1");
        t.write(QStringLiteral("src2/Label.RPT"), "TEMPLATE-2");
        const QString dir = at(t, c.dir);
        QString existing;
        if (*c.existing) {
            ASSERT_TRUE(QDir().mkpath(dir));
            existing = dir + QLatin1Char('/') + QString::fromUtf8(c.existing);
            // Closed at the end of this block, so "MINE" is on disk before prepare() looks at the
            // directory.
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("MINE") == 4);
        }
        QStringList sources;
        // replace() changes the string in place and the case is const, hence the copy.
        for (const QString& s : c.sources)
            sources << QString(s).replace(QStringLiteral("%T"), t.path());

        const station::StationDirectory::Prepared result = station::StationDirectory::prepare(dir, sources);
        EXPECT_EQ(result.ready, c.ready) << c.name;
        EXPECT_EQ(result.templateCopied, c.copied) << c.name;
        EXPECT_EQ(!result.problem.isEmpty(), c.problem) << c.name << ": " << result.problem.toStdString();
        if (c.problem) {
            EXPECT_TRUE(result.problem.contains(dir)) << c.name << ": the text names the directory";
        }
        // In these cases the path is a file or lies below one, so there is no directory to list.
        if (!c.ready)
            continue;
        EXPECT_TRUE(QFileInfo(dir).isDir()) << c.name;
        const QStringList files = QDir(dir).entryList(QDir::Files);
        if (c.expectedTemplate.isEmpty()) {
            EXPECT_TRUE(files.isEmpty()) << c.name;
            continue;
        }
        // Exactly one file: where label.rpt is already present, a Label.RPT beside it would leave
        // the station with two templates.
        ASSERT_EQ(files.size(), 1) << c.name << ": exactly one template, got " << files.join(u' ').toStdString();
        const QString kept = existing.isEmpty() ? dir + QStringLiteral("/Label.RPT") : existing;
        EXPECT_EQ(readFile(kept), c.expectedTemplate) << c.name;
    }
}

TEST(StationDirectory, TheBuiltInTemplateIsTheDefaultAndStaysEditable)
{
    // Built from a tree that has no shared data directory: only the copy
    // inside the program is there to take.
    TempDir t;
    const QStringList sources = station::StationDirectory::defaultTemplateSources(t.file("bin"));
    // The first source is the shared file, absent here, so prepare() has to go on to a later one.
    ASSERT_FALSE(QFileInfo::exists(sources.first()));
    const station::StationDirectory::Prepared result = station::StationDirectory::prepare(t.file("station"), sources);
    ASSERT_TRUE(result.ready && result.templateCopied) << result.problem.toStdString();

    const QString copy = t.file("station/Label.RPT");
    EXPECT_EQ(readFile(copy), readFile(QStringLiteral(ETK_SOURCE_LABEL_RPT)));
    // Without this the comparison above would also hold if neither file could be read.
    EXPECT_FALSE(readFile(copy).isEmpty());
    EXPECT_TRUE(QFileInfo(copy).permissions() & QFile::WriteOwner) << "the designer must be able to save it";
}

// The template copied in at start is a new file of the station: it takes
// what the umask gives, whatever the permissions of the one it came from
// (the built-in one is read-only, an installed one root's).
TEST(StationDirectory, ATemplateCopiedInAtStartTakesTheUmask)
{
    // The expected mode is 0666 without the umask's bits: 027 gives 0640, 077 gives 0600. The
    // second row shows that the source's mode plays no part: 0444 still becomes 0664 and 0600
    // becomes 0644.
    const struct {
        mode_t umask;
        mode_t sourceMode; // 0: the built-in template
        mode_t expected;
    } cases[] = {
        {022, 0, 0644},    {027, 0, 0640},    {002, 0, 0664},    {077, 0, 0600},
        {002, 0444, 0664}, {027, 0666, 0640}, {022, 0600, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask 0" << c.umask << ", source 0" << c.sourceMode);
        TempDir t;
        QStringList sources = {station::StationDirectory::builtInTemplate()};
        if (c.sourceMode != 0) {
            t.write(QStringLiteral("Label.RPT"), "INSTALLED");
            ASSERT_EQ(::chmod(QFile::encodeName(t.file("Label.RPT")).constData(), c.sourceMode), 0);
            sources = {t.file("Label.RPT")};
        }
        // The umask belongs to the whole process. It is put back right after prepare() and before
        // the assertions, since a failing ASSERT returns at once and would leave it changed for
        // later tests.
        const mode_t before = ::umask(c.umask);
        const station::StationDirectory::Prepared result =
            station::StationDirectory::prepare(t.file("station"), sources);
        ::umask(before);
        ASSERT_TRUE(result.ready && result.templateCopied) << result.problem.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(t.file("station/Label.RPT")).constData(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits, so these must be clear too.
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << "got 0" << (st.st_mode & 07777);
        // Hidden files are listed as well, so a temporary file with a leading dot would be
        // noticed.
        EXPECT_EQ(QDir(t.file("station")).entryList(QDir::Files | QDir::Hidden), QStringList{"Label.RPT"})
            << "nothing left beside it";
    }
}

TEST(StationDirectory, TheInstalledTemplateIsFoundBesideTheProgram)
{
    // As installed, and as unpacked with dpkg -x into a scratch folder.
    const QString prefix = QStringLiteral(ETK_INSTALL_PREFIX);
    const QString shared = QStringLiteral("/" ETK_INSTALL_DATADIR "/Label.RPT");
    EXPECT_EQ(
        station::StationDirectory::defaultTemplateSources(prefix + QStringLiteral("/" ETK_INSTALL_BINDIR)).first(),
        QDir::cleanPath(prefix + shared));
    // The shared template is sought relative to the program's own directory, so the whole tree can
    // be moved below /tmp/x and still finds its own copy.
    EXPECT_EQ(station::StationDirectory::defaultTemplateSources(QStringLiteral("/tmp/x") + prefix +
                                                                QStringLiteral("/" ETK_INSTALL_BINDIR))
                  .first(),
              QDir::cleanPath(QStringLiteral("/tmp/x") + prefix + shared));
}

TEST(StationDirectory, FirstStartOfAnInstalledProgram)
{
    // No station yet: ~/.local/share does not even exist.
    TempDir t;
    t.write(QStringLiteral("Label.RPT"), "SHARED TEMPLATE");
    station::StationDirectory::Facts facts;
    facts.programDir = QStringLiteral("/usr/bin");
    facts.installPrefix = QStringLiteral("/usr");
    // Home lies in the temporary directory, so the test leaves the user's real one alone. The
    // option and XDG_DATA_HOME stay unset, which leads choose() to the fallback below home.
    facts.home = t.file("home/op");
    facts.currentDir = t.path();
    const QString dir = station::StationDirectory::choose(facts);
    ASSERT_EQ(dir, t.file("home/op/.local/share/etikettendruck"));
    const station::StationDirectory::Prepared result = station::StationDirectory::prepare(dir, {t.file("Label.RPT")});
    ASSERT_TRUE(result.ready && result.templateCopied) << result.problem.toStdString();
    EXPECT_EQ(readFile(dir + QStringLiteral("/Label.RPT")), "SHARED TEMPLATE");

    // The second start finds everything in place and copies nothing.
    t.write(QStringLiteral("Label.RPT"), "A NEWER SHARED TEMPLATE");
    const station::StationDirectory::Prepared again = station::StationDirectory::prepare(dir, {t.file("Label.RPT")});
    EXPECT_TRUE(again.ready);
    EXPECT_FALSE(again.templateCopied);
    // The changed shared template must not replace the station's copy, which may have been edited
    // since.
    EXPECT_EQ(readFile(dir + QStringLiteral("/Label.RPT")), "SHARED TEMPLATE");
}
