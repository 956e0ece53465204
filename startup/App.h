#pragma once

#include "workstation/TagOpen.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace maintenance {
class StationCheck;
class StationLock;
} // namespace maintenance
namespace ui {
class DialogKeyGuard;
}
namespace shell {
class StandardShellWindow;
}

namespace startup {

// App:Start, the program's main function: the process-wide conventions, the
// missing base tables, the delivery weekday, the shell window, the loop.
class App {
public:
    // workDir: the directory that holds the program file.
    explicit App(QString workDir);
    ~App();

    // Runs the whole start and then the event loop; returns its exit code
    // (1 when the operator ended the program from an error report at start,
    // when another Etikettendruck already runs on the directory, or when an
    // unfinished replacement of the customer files cannot be finished).
    int Start();

    // The station check alone (--check): the conventions and the station's
    // lock, as the start takes them (refused with the same message while
    // the station runs), then the window "Stationsprüfung" and nothing else:
    // no first start, no weekday, no recovery of an unfinished replacement,
    // so that no table changes. Returns 1 when refused, else 0.
    int Check();

    // The first thing the start does, before any table is opened: takes the
    // working directory for this program alone, then completes or undoes a
    // replacement of the customer files that a killed import or
    // reorganisation left half done, and removes what such runs left behind.
    // False, after telling the operator, when another Etikettendruck holds
    // the directory (no file touched), when the replacement can be neither
    // completed nor undone ("Datenbestand unvollständig ersetzt – bitte
    // Import oder Reorganisation wiederholen"; its files and journal stay for
    // the next start), or when the operator ended the program from the error
    // report. The directory stays held while the App lives.
    bool claimWorkDir();

    // The process-wide conventions: those of every program of the station
    // (station::applyConventions: the C locale, Qt's German texts, the table
    // engine's ANSI mode and shared opens), the font substitutes, FEHLER.LOG
    // in the working directory, the port's message boxes. Idempotent.
    void applyConventions();

    // Test seams: the weekday dialog's clock; a hook run once the shell is
    // shown, before the loop starts (a test drives the program from there).
    void setToday(workstation::TagOpen::Today today) { m_today = std::move(today); }
    void setShellShown(std::function<void(shell::StandardShellWindow*)> hook) { m_shellShown = std::move(hook); }
    // Test seam: run once the check's window is shown, before its loop.
    void setCheckShown(std::function<void(maintenance::StationCheck*)> hook) { m_checkShown = std::move(hook); }

private:
    QString m_workDir;
    std::unique_ptr<maintenance::StationLock> m_lock;
    std::unique_ptr<ui::DialogKeyGuard> m_dialogKeys;
    workstation::TagOpen::Today m_today;
    std::function<void(shell::StandardShellWindow*)> m_shellShown;
    std::function<void(maintenance::StationCheck*)> m_checkShown;
};

} // namespace startup
