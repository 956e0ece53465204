/*
 * Starts an interpreter on one of the test scripts, waits for it and returns its exit code with
 * both output streams.
 */
#include "tests/tables/ExternalTools.h"

#include <QProcess>

namespace testdata {

namespace {

ToolResult run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ToolResult r;
    // Without a start exitCode keeps its default of -1, so ok() is false and err gives the reason.
    if (!p.waitForStarted(10000)) {
        r.err = "cannot start " + program.toUtf8();
        return r;
    }
    p.waitForFinished(120000);
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    // After a crash the process has no meaningful exit code, so -1 marks the failure.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString script(const char* name) { return QStringLiteral(ETK_TABLES_TEST_SCRIPTS "/") + QLatin1String(name); }

} // namespace

QString ToolResult::describe() const { return QStringLiteral("exit %1: %2").arg(exitCode).arg(QString::fromUtf8(err)); }

ToolResult runDbfTool(const QStringList& args)
{
    return run(QStringLiteral("/usr/bin/python3"), QStringList{script("dbf_tool.py")} + args);
}

ToolResult runNtxWalk(const QStringList& args)
{
    return run(QStringLiteral("/usr/bin/perl"), QStringList{script("ntx_walk.pl")} + args);
}

} // namespace testdata
