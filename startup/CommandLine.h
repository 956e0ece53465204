#pragma once

#include <QString>

#include <vector>

namespace startup {

// The program's own options, read from argv before any window system is
// touched, so that --help and --version work without a display:
//   --workdir DIR (or --workdir=DIR)  the station directory
//   -h, --help                         usage, exit 0
//   -v, --version                      "etikettendruck VERSION", exit 0
// Every other argument is left for QApplication (-platform, -style ...).
class CommandLine {
public:
    enum class Action { Run, Help, Version, Error };

    static CommandLine parse(int argc, char** argv);

    Action action = Action::Run;
    QString text; // what to print for Help, Version and Error
    QString workDir; // the --workdir value; empty when not given

    // argv without the options above, ending in a null pointer, and its count.
    int& qtArgc() { return m_qtArgc; }
    char** qtArgv() { return m_qtArgv.data(); }

    static QString helpText();
    static QString versionText();

private:
    int m_qtArgc = 0;
    std::vector<char*> m_qtArgv;
};

} // namespace startup
