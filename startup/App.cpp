#include "startup/App.h"

#include "maintenance/StagingArea.h"
#include "maintenance/StationCheck.h"
#include "maintenance/StationLock.h"
#include "resources/Fonts.h"
#include "scale/SerialMessageHook.h"
#include "shell/StandardShellWindow.h"
#include "station/Conventions.h"
#include "station/FirstStart.h"
#include "tables/DbError.h"
#include "ui/DialogKeyGuard.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QApplication>

namespace startup {

App::App(QString workDir) : m_workDir(std::move(workDir)) {}

App::~App() = default;

void App::applyConventions()
{
    station::applyConventions();
    resources::installFontSubstitutes();
    ui::ErrorReport::setWorkingDirectory(m_workDir);
    scale::SerialMessageHook::install();
}

namespace {

bool refusedElsewhere(const maintenance::StationLock& lock)
{
    if (lock.state() != maintenance::StationLock::State::HeldElsewhere)
        return false;
    ui::MessageBox::information(nullptr, QStringLiteral("Etikettendruck"),
                                QStringLiteral("Etikettendruck l\u00E4uft bereits in diesem Verzeichnis."));
    return true;
}

} // namespace

bool App::claimWorkDir()
{
    if (!m_lock)
        m_lock = std::make_unique<maintenance::StationLock>(m_workDir);
    if (refusedElsewhere(*m_lock))
        return false;
    // Only the one program on this directory may finish or clear away what
    // another one left: an import cut short, part-written files.
    if (m_lock->held()) {
        try {
            maintenance::StagingArea::recover(m_workDir);
            maintenance::StagingArea::removeLeftovers(m_workDir);
        } catch (const tables::FatalDbError& e) {
            // A replacement that cannot be finished either way: no label
            // from a set that may be mixed. Everything stays for the next
            // start.
            ui::ErrorReport::reportFatal(e);
            return false;
        } catch (const tables::DbError& e) {
            if (!ui::ErrorReport::report(e))
                return false;
        }
    }
    return true;
}

int App::Start()
{
    applyConventions();
    // From the first box on, a scanner answers no box and no dialog (the
    // weekday dialog below, the error report); what it drops is said by the
    // main window once it has the keyboard.
    if (!m_dialogKeys)
        m_dialogKeys = std::make_unique<ui::DialogKeyGuard>();
    if (!claimWorkDir())
        return 1;

    // Missing base tables are created silently; an engine failure goes to
    // the error report, where the operator may end the program or go on
    // with the next step.
    station::FirstStart first(m_workDir, [](const tables::DbError& e) { return ui::ErrorReport::report(e); });
    first.run();
    if (first.stopped())
        return 1;

    // The weekday comes first, before any other window exists.
    {
        workstation::TagOpen dialog(nullptr, m_today);
        dialog.exec();
    }

    shell::StandardShellWindow shell(m_workDir);
    shell.showNormal();
    if (m_shellShown)
        m_shellShown(&shell);
    return QApplication::exec();
}

int App::Check()
{
    applyConventions();
    if (!m_dialogKeys)
        m_dialogKeys = std::make_unique<ui::DialogKeyGuard>();
    if (!m_lock)
        m_lock = std::make_unique<maintenance::StationLock>(m_workDir);
    if (refusedElsewhere(*m_lock))
        return 1;
    maintenance::StationCheck check(nullptr, m_workDir);
    // No weekday is asked: the test print shows the day the weekday dialog
    // would propose.
    check.setDeliveryDay(workstation::TagOpen::proposal(m_today ? m_today() : QDate::currentDate()));
    check.show();
    if (m_checkShown)
        m_checkShown(&check);
    check.exec();
    return 0;
}

} // namespace startup
