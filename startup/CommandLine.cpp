/*
 * Splits argv in one pass into the program's own options, which are acted on here, and the rest,
 * which is gathered for Qt. Help, version and a bad --workdir end the pass at once, with the text
 * to print. The Qt argument list is therefore complete only when action is Run. It holds the
 * caller's own pointers, so argv must outlive the result.
 */
#include "startup/CommandLine.h"

#include "packaging/BuildInfo.h"

#include <cstring>

namespace startup {

QString CommandLine::helpText()
{
    return QStringLiteral("Aufruf: etikettendruck [--workdir VERZEICHNIS]\n"
                          "\n"
                          "Etikettendruck für die Snack-Kommissionierung: wiegt das Paket an der Waage,\n"
                          "sucht Filiale und Kunde und druckt das Paketetikett.\n"
                          "\n"
                          "Optionen:\n"
                          "  --workdir VERZEICHNIS  das Stationsverzeichnis: Tabellen, Label.RPT,\n"
                          "                         Com1 ... Com7, FEHLER.LOG (wird angelegt, wenn es fehlt)\n"
                          "  -h, --help             diese Hilfe zeigen\n"
                          "  -v, --version          die Version zeigen\n"
                          "\n"
                          "Ohne --workdir ist das Stationsverzeichnis das Verzeichnis der Programmdatei;\n"
                          "für ein installiertes Programm (unter %1) ist es $XDG_DATA_HOME/etikettendruck,\n"
                          "meist ~/.local/share/etikettendruck.\n")
        .arg(QStringLiteral(ETK_INSTALL_PREFIX));
}

QString CommandLine::versionText() { return QStringLiteral("etikettendruck " ETK_VERSION "\n"); }

CommandLine CommandLine::parse(int argc, char** argv)
{
    CommandLine result;
    if (argc > 0)
        result.m_qtArgv.push_back(argv[0]);
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Behind "--" nothing is interpreted, so even --help goes on to Qt.
        if (optionsEnded) {
            result.m_qtArgv.push_back(argv[i]);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            result.m_qtArgv.push_back(argv[i]);
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-?") == 0) {
            result.action = Action::Help;
            result.text = helpText();
            return result;
        } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            result.action = Action::Version;
            result.text = versionText();
            return result;
        } else if (std::strcmp(arg, "--workdir") == 0 || std::strncmp(arg, "--workdir=", 10) == 0) {
            const char* value = nullptr;
            // "--workdir" has nine characters, so arg[9] is either '=' or the closing null. In
            // --workdir=data the value starts at index 10; otherwise it is the next argument, and
            // ++i keeps that from reaching Qt.
            if (arg[9] == '=')
                value = arg + 10;
            else if (i + 1 < argc)
                value = argv[++i];
            // A last --workdir with nothing after it leaves null, --workdir= leaves an empty
            // string; both are errors.
            if (value == nullptr || *value == '\0') {
                result.action = Action::Error;
                result.text = QStringLiteral("etikettendruck: --workdir braucht ein Verzeichnis (siehe --help)\n");
                return result;
            }
            result.workDir = QString::fromLocal8Bit(value);
        } else {
            result.m_qtArgv.push_back(argv[i]);
        }
    }
    // The count is taken before the null is added: a program name and two Qt arguments give 3,
    // with four entries stored.
    result.m_qtArgc = int(result.m_qtArgv.size());
    result.m_qtArgv.push_back(nullptr);
    return result;
}

} // namespace startup
