// Both programs of the station read their options the same way.
#include "station/CommandLine.h"

#include "packaging/BuildInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using station::CommandLine;

namespace {

// A row of the table below: one command line and the outcome it must give. The last field defaults
// to false, so rows without --check may leave it out.
struct CommandCase {
    const char* name;
    bool designer; // etikettendesigner, else etikettendruck
    std::vector<std::string> args; // after the program name
    CommandLine::Action action;
    const char* text; // a part of the printed text; "" for none
    const char* workDir;
    const char* file;
    bool maximized;
    std::vector<std::string> forQt; // what is left for QApplication
    bool check = false; // --check
};

// GoogleTest finds this by the argument's type and prints the row's name in a failure instead of
// its raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, ReadsTheProgramsOptions)
{
    const CommandCase& c = GetParam();
    // The strings own the characters that argv points into, so the vector must be complete before
    // the first pointer is taken; a later insertion could move them.
    std::vector<std::string> storage{c.designer ? "etikettendesigner" : "etikettendruck"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    // The closing null is left out of the count passed to parse, as it is with main's argc.
    argv.push_back(nullptr);

    const CommandLine::Program& program = c.designer ? CommandLine::labelDesigner() : CommandLine::labelStation();
    CommandLine command = CommandLine::parse(int(storage.size()), argv.data(), program);

    EXPECT_EQ(command.action, c.action);
    EXPECT_TRUE(command.text.contains(QString::fromUtf8(c.text))) << command.text.toStdString();
    // Rows for Help, Version and Error end here; nothing compares their remaining columns.
    if (c.action != CommandLine::Action::Run)
        return;
    EXPECT_EQ(command.workDir, QString::fromUtf8(c.workDir));
    EXPECT_EQ(command.file, QString::fromUtf8(c.file));
    EXPECT_EQ(command.maximized, c.maximized);
    EXPECT_EQ(command.check, c.check);
    std::vector<std::string> forQt;
    // Entry 0 is the program name, which the expected lists leave out.
    for (int i = 1; i < command.qtArgc(); ++i)
        forQt.emplace_back(command.qtArgv()[i]);
    EXPECT_EQ(forQt, c.forQt);
    // With two leftovers, -platform and offscreen, qtArgc is 3 and index 3 must hold the null.
    EXPECT_EQ(command.qtArgv()[command.qtArgc()], nullptr);
}

using A = CommandLine::Action;

// A second file or a missing directory is an error from parse itself, but an option the program
// does not know gives Run and stays among Qt's arguments. So the station's row with Label.RPT has
// an empty file and the word in its last list, while the designer takes the same word as its file.
const CommandCase kCommands[] = {
    {"StationCheck", false, {"--check", "--workdir", "/srv/st"}, A::Run, "", "/srv/st", "", false, {}, true},
    // The designer has no check: the word is left over and refused.
    {"DesignerHasNoCheck", true, {"--check"}, A::Run, "", "", "", false, {"--check"}, false},
    {"StationHelpNamesTheCheck", false, {"--help"}, A::Help, "--check", "", "", false, {}},
    {"StationVersionShort", false, {"-v"}, A::Version, "etikettendruck " ETK_VERSION "\n", "", "", false, {}},
    {"DesignerVersionShort", true, {"-v"}, A::Version, "etikettendesigner " ETK_VERSION "\n", "", "", false, {}},
    {"DesignerVersionLong", true, {"--version"}, A::Version, "etikettendesigner " ETK_VERSION, "", "", false, {}},
    {"DesignerHelp",
     true,
     {"-h"},
     A::Help,
     "Aufruf: etikettendesigner [--workdir VERZEICHNIS] [DATEI]",
     "",
     "",
     false,
     {}},
    {"StationHelpNamesTheRule", false, {"--help"}, A::Help, "$XDG_DATA_HOME/etikettendruck", "", "", false, {}},
    {"DesignerFileAndOptions",
     true,
     {"--maximized", "--workdir=/srv/st", "/srv/st/Label.RPT"},
     A::Run,
     "",
     "/srv/st",
     "/srv/st/Label.RPT",
     true,
     {}},
    {"QtOptionValueIsNoFile",
     true,
     {"-platform", "offscreen", "Label.RPT"},
     A::Run,
     "",
     "",
     "Label.RPT",
     false,
     {"-platform", "offscreen"}},
    {"DesignerTwoFilesRefused", true, {"a.RPT", "b.RPT"}, A::Error, "nur eine Datei", "", "", false, {}},
    {"StationTakesNoFile", false, {"Label.RPT"}, A::Run, "", "", "", false, {"Label.RPT"}},
    {"StationTakesNoMaximized", false, {"--maximized"}, A::Run, "", "", "", false, {"--maximized"}},
    {"WorkdirNeedsAValue",
     true,
     {"--workdir"},
     A::Error,
     "etikettendesigner: --workdir braucht ein Verzeichnis",
     "",
     "",
     false,
     {}},
    {"EmptyWorkdirRefused", false, {"--workdir="}, A::Error, "--workdir braucht ein Verzeichnis", "", "", false, {}},
    {"AfterTheEndOfOptions", true, {"--", "-seltsam.RPT"}, A::Run, "", "", "-seltsam.RPT", false, {}},
};

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Commands, CommandLineTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
