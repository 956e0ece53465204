/*
 * Logs a table error, asks the operator whether to go on, and ends the program if not. The log
 * directory and the end handler are process-wide, so they should be set before the first report.
 */
#include "ErrorReport.h"

#include "DbError.h"
#include "Engine.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdlib>

namespace {
QString g_dir;
std::function<void()> g_end;

void endProgram()
{
    if (g_end) {
        g_end();
        return;
    }
    // exit() only works on a running event loop, and it returns, so report still hands false to
    // its caller. Without a loop the process has to be ended directly.
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(1);
        return;
    }
    std::exit(1);
}
} // namespace

void ErrorReport::setWorkingDirectory(const QString& dir) { g_dir = dir; }

QString ErrorReport::logPath() { return QDir(g_dir.isEmpty() ? QDir::currentPath() : g_dir).filePath(QStringLiteral("FEHLER.LOG")); }

void ErrorReport::setEndHandler(std::function<void()> handler) { g_end = std::move(handler); }

void ErrorReport::log(const QString& operation, const QString& file, const QString& description)
{
    QFile f(logPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return; // the box still tells the operator
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                         QStringLiteral(" | Vorgang: ") + operation + QStringLiteral(" | Datei: ") + file +
                         QStringLiteral(" | Fehler: ") + description + QLatin1Char('\n');
    f.write(line.toUtf8());
}

bool ErrorReport::report(const tables::DbError& error, QWidget* parent)
{
    // Logged before the box opens, so the entry does not depend on an answer.
    log(error.operation(), error.file(), error.description());
    // One arg call fills all three places in a single pass, so a "%1" inside a description stays
    // as it is.
    const QString text = QStringLiteral("Vorgang: %1\nDatei: %2\nFehler: %3\n\nDer Fehler wurde in FEHLER.LOG eingetragen.\n"
                                        "Programm fortsetzen? (Nein beendet das Programm.)")
                             .arg(error.operation(), error.file(), error.description());
    const auto answer = MessageBox::ask(parent, QStringLiteral("Etikettendruck - Laufzeitfehler"), text,
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return true;
    // Tables are closed first because endProgram may not return.
    tables::DBCloseAll();
    endProgram();
    return false;
}
