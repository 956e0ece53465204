/*
 * Sorts argv into the options a station program handles itself and the rest, which is kept as a
 * second argument vector for QApplication. The Program records decide which optional arguments
 * parse accepts, and they supply the name and usage text for its messages. parse goes through argv
 * once, left to right; help, version and errors end it at once with a text and an action, while a
 * normal run ends with the Qt vector closed by a null pointer. What Qt leaves over is worded by
 * unknownArgument.
 */
#include "station/CommandLine.h"

#include "packaging/BuildInfo.h"
#include "station/Version.h"

#include <cstring>

namespace station {

namespace {

// Shared by both usage texts, so the rule reads the same in each program; the install prefix is
// fixed when the program is built.
QString stationDirectoryRule()
{
    return QStringLiteral("Ohne --workdir ist das Stationsverzeichnis das Verzeichnis der Programmdatei;\n"
                          "für ein installiertes Programm (unter %1) ist es $XDG_DATA_HOME/etikettendruck,\n"
                          "meist ~/.local/share/etikettendruck.\n")
        .arg(QStringLiteral(ETK_INSTALL_PREFIX));
}

// Qt's options that take the next argument as their value.
bool isQtOptionWithValue(const char* arg)
{
    for (const char* name :
         {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qmljsdebugger", "-qwindowgeometry",
          "-geometry", "-qwindowicon", "-qwindowtitle", "-title", "-session", "-display", "-style", "-stylesheet"}) {
        // The second test skips one dash, so "--style" counts like "-style". Names must match in
        // full: "-style=fusion" is not found here and travels on as a single argument.
        if (!std::strcmp(arg, name) || (arg[0] == '-' && arg[1] == '-' && !std::strcmp(arg + 1, name)))
            return true;
    }
    return false;
}

} // namespace

const CommandLine::Program& CommandLine::labelStation()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The three flags at the end are takesFile, takesMaximized and takesCheck, in that order.
    static const Program program{
        "etikettendruck",
        QStringLiteral("Aufruf: etikettendruck [--workdir VERZEICHNIS] [--check]\n"
                       "\n"
                       "Etikettendruck für die Snack-Kommissionierung: wiegt das Paket an der Waage,\n"
                       "sucht Filiale und Kunde und druckt das Paketetikett.\n"
                       "\n"
                       "Optionen:\n"
                       "  --workdir VERZEICHNIS  das Stationsverzeichnis: Tabellen, Label.RPT,\n"
                       "                         Com1 ... Com7, FEHLER.LOG (wird angelegt, wenn es fehlt)\n"
                       "  --check                nur die Stationsprüfung öffnen (Waage, Drucker,\n"
                       "                         Tabellen), ohne Wochentag und Hauptfenster\n"
                       "  -h, --help             diese Hilfe zeigen\n"
                       "  -v, --version          die Version zeigen\n"
                       "\n") +
            stationDirectoryRule(),
        false, false, true};
    return program;
}

const CommandLine::Program& CommandLine::labelDesigner()
{
    // takesCheck is not given and stays false, so parse does not accept --check here and leaves it
    // in Qt's vector.
    static const Program program{
        "etikettendesigner",
        QStringLiteral("Aufruf: etikettendesigner [--workdir VERZEICHNIS] [DATEI]\n"
                       "\n"
                       "Zeigt und ändert die Etikettenvorlage der Packstation (Label.RPT) und druckt\n"
                       "sie zur Probe, mit den Daten einer Filiale aus dem Stationsverzeichnis.\n"
                       "\n"
                       "Optionen:\n"
                       "  --workdir VERZEICHNIS  das Stationsverzeichnis; seine Tabellen werden nur\n"
                       "                         gelesen\n"
                       "  --maximized            das Fenster maximiert öffnen\n"
                       "  DATEI                  die Vorlage (Vorgabe: Label.RPT im Stationsverzeichnis)\n"
                       "  -h, --help             diese Hilfe zeigen\n"
                       "  -v, --version          die Version zeigen\n"
                       "\n") +
            stationDirectoryRule(),
        true, true};
    return program;
}

QString CommandLine::versionText(const Program& program)
{
    return QString::fromLatin1(program.name) + u' ' + version() + u'\n';
}

QString CommandLine::unknownArgument(const Program& program, const QString& argument)
{
    // Both values are filled in by one arg call, so a "%1" or "%2" inside the user's argument is
    // not replaced in turn.
    return QStringLiteral("%1: unbekanntes Argument %2 (siehe --help)\n")
        .arg(QString::fromLatin1(program.name), argument);
}

CommandLine CommandLine::parse(int argc, char** argv, const Program& program)
{
    CommandLine result;
    // Marks the result as an error and hands back a copy, so a branch can refuse and return in one
    // statement.
    auto refuse = [&](const QString& why) {
        result.action = Action::Error;
        result.text = QStringLiteral("%1: %2 (siehe --help)\n").arg(QString::fromLatin1(program.name), why);
        return result;
    };
    // QApplication expects the program name in the first place. The vector holds argv's own
    // pointers, not copies of the strings.
    if (argc > 0)
        result.m_qtArgv.push_back(argv[0]);
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" is no option and counts as a file name where a file is taken; after "--"
        // nothing is an option any more.
        const bool option = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (option && (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help") || !std::strcmp(arg, "-?"))) {
            // Returns before the rest is read, so "--help --foo" still shows the help. The Qt
            // vector has no count and no closing null pointer yet, so it is usable only after
            // Action::Run.
            result.action = Action::Help;
            result.text = program.usage;
            return result;
        } else if (option && (!std::strcmp(arg, "-v") || !std::strcmp(arg, "--version"))) {
            result.action = Action::Version;
            result.text = versionText(program);
            return result;
        } else if (option && (!std::strcmp(arg, "--workdir") || !std::strncmp(arg, "--workdir=", 10))) {
            const char* value = nullptr;
            // "--workdir" has nine characters, so arg[9] is either "=" or the terminating null.
            // "--workdir=/x" gives "/x"; the separate form takes the next argument whatever it
            // looks like, even one starting with a dash.
            if (arg[9] == '=')
                value = arg + 10;
            else if (i + 1 < argc)
                value = argv[++i];
            // An empty workDir means that the option was not given, so an empty value must not get
            // through.
            if (value == nullptr || *value == '\0')
                return refuse(QStringLiteral("--workdir braucht ein Verzeichnis"));
            // When the option is repeated, the last value wins.
            result.workDir = QString::fromLocal8Bit(value);
        } else if (option && program.takesMaximized && !std::strcmp(arg, "--maximized")) {
            result.maximized = true;
        } else if (option && program.takesCheck && !std::strcmp(arg, "--check")) {
            result.check = true;
        } else if (!option && program.takesFile) {
            if (!result.file.isEmpty())
                return refuse(QStringLiteral("nur eine Datei"));
            result.file = QString::fromLocal8Bit(arg);
        } else if (option && isQtOptionWithValue(arg) && i + 1 < argc) {
            // Option and value move together; otherwise the "fusion" of "-style fusion" would be
            // taken for the FILE. As the last argument such an option has no value and goes on
            // alone.
            result.m_qtArgv.push_back(argv[i]);
            result.m_qtArgv.push_back(argv[++i]);
        } else {
            // Qt's own options (-platform NAME ...) and whatever it leaves,
            // which the program refuses once Qt has taken its share.
            result.m_qtArgv.push_back(argv[i]);
        }
    }
    // Counted before the null pointer is added, since argc does not include it.
    result.m_qtArgc = int(result.m_qtArgv.size());
    result.m_qtArgv.push_back(nullptr);
    return result;
}

} // namespace station
