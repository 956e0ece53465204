#pragma once

#include <QString>

#include <vector>

namespace station {

// The options of the station's programs, read from argv before any window
// system is touched, so that --help and --version work without a display:
//   --workdir DIR (or --workdir=DIR)  the station directory
//   -h, --help                         usage, exit 0
//   -v, --version                      "PROGRAM VERSION", exit 0
// and, for a program that takes them, --maximized, --check and one FILE. Every other
// argument is left for QApplication (-platform, -style ...); what Qt does not
// take either is refused by the program (unknownArgument).
class CommandLine {
public:
    enum class Action { Run, Help, Version, Error };

    // What a program of the station takes besides the common options.
    struct Program {
        const char* name; // "etikettendruck"
        QString usage; // the help text
        bool takesFile = false; // one template or other file
        bool takesMaximized = false; // --maximized
        bool takesCheck = false; // --check
    };
    static const Program& labelStation(); // etikettendruck
    static const Program& labelDesigner(); // etikettendesigner

    static CommandLine parse(int argc, char** argv, const Program& program);

    Action action = Action::Run;
    QString text; // what to print for Help, Version and Error
    QString workDir; // the --workdir value; empty when not given
    QString file; // the FILE, for a program that takes one
    bool maximized = false;
    bool check = false; // --check: the station check alone

    // argv without the options above, ending in a null pointer, and its count.
    int& qtArgc() { return m_qtArgc; }
    char** qtArgv() { return m_qtArgv.data(); }

    static QString versionText(const Program& program);
    // The message for an argument that neither the program nor Qt took.
    static QString unknownArgument(const Program& program, const QString& argument);

private:
    int m_qtArgc = 0;
    std::vector<char*> m_qtArgv;
};

} // namespace station
