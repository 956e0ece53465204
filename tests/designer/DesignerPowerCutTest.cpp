// A template saved in the designer, under a simulated power cut
// (tests/files/PowerTrace.h, tests/files/CrashStates.h): every state a cut
// can leave has the old Label.RPT or the new one, and the new one once the
// save has returned; its .bak is the old one or none. With one of the save's
// syncs left out of the trace, some state must break.

#include "designer/DesignerWindow.h"
#include "designer/TextEditor.h"
#include "tests/designer/DesignerStation.h"
#include "tests/files/CrashStates.h"
#include "tests/files/PowerTrace.h"
#include "tests/support/TempDir.h"
#include "ui/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace designer;
using powertrace::Op;

namespace {

std::string bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

struct Save {
    const char* name;
    std::function<bool(const Op&)> leaveOut; // a sync left out of the trace; none: every sync in it
};

void PrintTo(const Save& s, std::ostream* out) { *out << s.name; }

const Save kSaves[] = {
    {"WithEverySync", {}},
    {"WithoutSyncingTheNewData",
     [](const Op& op) { return op.kind == Op::Kind::SyncFile && op.path.rfind(".Label.RPT.neu-", 0) == 0; }},
    {"WithoutSyncingTheFolder", [](const Op& op) { return op.kind == Op::Kind::SyncFolder; }},
};

class DesignerPowerCut : public ::testing::TestWithParam<Save> {};

TEST_P(DesignerPowerCut, LeavesTheOldOrTheNewTemplate)
{
    const Save& save = GetParam();
    ui::MessageBox::clearShown();
    designerSettings().clear();
    DesignerStation station;
    const QString path = station.file(QStringLiteral("Label.RPT"));
    const std::string oldText = bytesOf(path);
    auto window = std::make_unique<DesignerWindow>(station.path());
    ASSERT_TRUE(window->openFile(path));
    window->editor()->setSelection({19});
    ASSERT_TRUE(window->editor()->move(0, -2));

    powertrace::leaveOut(save.leaveOut);
    powertrace::start(station.path().toStdString());
    const bool saved = window->save();
    powertrace::mark("saved");
    const powertrace::Trace trace = powertrace::stop();
    const int leftOut = powertrace::leftOut();
    powertrace::leaveOut({});
    ASSERT_TRUE(saved);
    const std::string newText = bytesOf(path);
    ASSERT_NE(newText, oldText);
    EXPECT_TRUE(crashstates::listing(crashstates::everything(trace)) ==
                crashstates::listing(station.path().toStdString()))
        << "the trace does not account for every change of the save";

    int states = 0;
    int broken = 0;
    std::string first;
    for (const crashstates::State& state : crashstates::build(trace)) {
        ++states;
        const auto files = crashstates::listing(state.tree);
        const auto rpt = files.find("Label.RPT");
        const auto bak = files.find("Label.RPT.bak");
        const bool done = !state.marks.empty();
        std::string problem;
        if (rpt == files.end())
            problem = "no Label.RPT";
        else if (rpt->second != "F" + newText && (done || rpt->second != "F" + oldText))
            problem = done ? "not the saved Label.RPT after the save" : "Label.RPT neither old nor new";
        else if (bak != files.end() && bak->second != "F" + oldText)
            problem = "a .bak that is not the old template";
        else if (done && bak == files.end())
            problem = "no .bak after the save";
        if (problem.empty())
            continue;
        if (++broken == 1)
            first = state.name + ": " + problem;
    }
    EXPECT_GT(states, 10);
    if (!save.leaveOut) {
        EXPECT_EQ(broken, 0) << first;
    } else {
        ASSERT_GT(leftOut, 0) << "no such sync in the save";
        EXPECT_GT(broken, 0) << "of " << states << " states";
        std::cout << save.name << ": " << broken << " of " << states << " states broken, e.g. " << first << '\n';
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, DesignerPowerCut, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
