#pragma once

#include "tables/DbError.h"

#include <QString>

#include <functional>

class QWidget;

namespace ui {

// The general run-time error report: a failure of the table engine that
// reaches the top is shown in a modal box (operation, file, description) and
// appended with date and time to FEHLER.LOG in the working directory. The
// operator chooses to continue or to end the program.
class ErrorReport {
public:
    // Set once at start; the log lies there.
    static void setWorkingDirectory(const QString& dir);
    static QString logPath();

    // Appends one line to FEHLER.LOG (also used for reasons that show no box,
    // such as a label template that does not parse). False when the log
    // cannot be written (a folder of that name, no permission, a full disk);
    // the log-failure handler is then told.
    static bool log(const QString& operation, const QString& file, const QString& description);

    // Called with "FEHLER.LOG kann nicht geschrieben werden" whenever a line
    // could not be written, so that the main window can say so in its error
    // line. Empty: nobody is told.
    static void setLogFailureHandler(std::function<void(const QString&)> handler);
    static QString logFailureText();

    // Logs, shows the box (which says when the log could not be written)
    // and returns true when the operator chose to go on.
    // On "Programm beenden" every table is closed and the event loop is asked
    // to quit (exit code 1); the caller then returns from what it was doing.
    static bool report(const tables::DbError& error, QWidget* parent = nullptr);

    // A failure after which the program must not go on: its cause is logged,
    // and a box with one button shows its message. The caller ends.
    static void reportFatal(const tables::FatalDbError& error, QWidget* parent = nullptr);
    // What "Programm beenden" does: every table closed, then the end handler.
    static void endProgram();

    // What "Programm beenden" does after the tables are closed: by default
    // the running event loop is left with exit code 1 (or the process ends
    // when none runs yet). Tests put their own here.
    static void setEndHandler(std::function<void()> handler);

    // Runs f; a DbError escaping from it is reported. Returns false when one
    // was reported. After a FatalDbError the program ends, without a choice.
    template <typename F>
    static bool guard(F&& f, QWidget* parent = nullptr);
};

template <typename F>
bool ErrorReport::guard(F&& f, QWidget* parent)
{
    try {
        f();
        return true;
    } catch (const tables::FatalDbError& e) {
        reportFatal(e, parent);
        endProgram();
        return false;
    } catch (const tables::DbError& e) {
        report(e, parent);
        return false;
    }
}

} // namespace ui
