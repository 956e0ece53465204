/*
 * Turns a table engine error into a log line, a box and, unless the operator goes on, the end of
 * the program. report() logs first, because its box text depends on whether the line was written.
 * endProgram() closes the tables and then leaves through the handler, the event loop or the
 * process. The directory and both handlers are shared by the whole process.
 */
#include "ui/ErrorReport.h"

#include "files/ErrorLog.h"
#include "tables/DbError.h"
#include "tables/Engine.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

namespace ui {

namespace {
QString g_dir;
std::function<void()> g_end;
std::function<void(const QString&)> g_logFailure;

void leave()
{
    if (g_end) {
        g_end();
        return;
    }
    // exit() acts only on a running loop and then returns, so callers still unwind; with no loop
    // it would do nothing, hence std::exit() below.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(1);
        return;
    }
    std::exit(1);
}
} // namespace

void ErrorReport::setWorkingDirectory(const QString& dir) { g_dir = dir; }

QString ErrorReport::logPath() { return files::ErrorLog::path(g_dir); }

void ErrorReport::setEndHandler(std::function<void()> handler) { g_end = std::move(handler); }

void ErrorReport::setLogFailureHandler(std::function<void(const QString&)> handler)
{
    g_logFailure = std::move(handler);
}

QString ErrorReport::logFailureText() { return files::ErrorLog::failureText(); }

bool ErrorReport::log(const QString& operation, const QString& file, const QString& description)
{
    const bool written = files::ErrorLog::append(g_dir, operation, file, description);
    // Without a handler the failure still reaches the caller as false, which report() puts into
    // its box.
    if (!written && g_logFailure)
        g_logFailure(logFailureText());
    return written;
}

bool ErrorReport::report(const tables::DbError& error, QWidget* parent)
{
    const bool logged = log(error.operation(), error.file(), error.description());
    const QString text = QStringLiteral("Vorgang: %1\nDatei: %2\nFehler: %3\n\n%4\n"
                                        "Programm fortsetzen? (Nein beendet das Programm.)")
                             .arg(error.operation(), error.file(), error.description(),
                                  logged ? QStringLiteral("Der Fehler wurde in FEHLER.LOG eingetragen.")
                                         : logFailureText() + QLatin1Char('.'));
    const auto answer = MessageBox::ask(parent, QStringLiteral("Etikettendruck - Laufzeitfehler"), text,
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Any answer other than Yes ends the program.
    if (answer == QMessageBox::Yes)
        return true;
    endProgram();
    return false;
}

void ErrorReport::reportFatal(const tables::FatalDbError& error, QWidget* parent)
{
    log(error.operation(), error.file(), error.description());
    MessageBox::information(parent, QStringLiteral("Etikettendruck"), error.message());
}

void ErrorReport::endProgram()
{
    // Must come before leave(), which may not return.
    tables::DBCloseAll();
    leave();
}

} // namespace ui
