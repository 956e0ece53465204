#pragma once

// Runs the independent readers (python3-dbf, Perl XBase::Index) through
// the small scripts beside this file.

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

namespace testdata {

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return exitCode == 0; }
    QString describe() const; // exit code and stderr, for failure messages
};

// /usr/bin/python3 dbf_tool.py args...
ToolResult runDbfTool(const QStringList& args);
// perl ntx_walk.pl args...
ToolResult runNtxWalk(const QStringList& args);

} // namespace testdata
