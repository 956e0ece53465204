#pragma once

#include <QString>
#include <QStringList>

namespace station {

// The station directory: the one directory that holds the tables, Label.RPT,
// the links Com1 ... Com7 and D: ... K:, FEHLER.LOG, REPORT.PRN and
// design60.exe. Decided once at start and handed to every class that needs it.
//
// In this order: the directory given with --workdir; the directory of the
// program file, unless that lies under the install prefix (an installed
// /usr/bin/etikettendruck may not write beside itself); otherwise
// $XDG_DATA_HOME/etikettendruck, or ~/.local/share/etikettendruck when
// XDG_DATA_HOME is unset or not an absolute path.
class StationDirectory {
public:
    struct Facts {
        QString option; // the --workdir value; empty when not given
        QString programDir; // the directory of the program file
        QString installPrefix; // e.g. /usr
        QString xdgDataHome; // $XDG_DATA_HOME as found, may be empty
        QString home; // $HOME
        QString currentDir; // against which a relative option is taken
    };

    // The facts of this process: environment, current directory and the
    // install prefix the program was built for.
    static Facts fromEnvironment(const QString& option, const QString& programDir);

    // The station directory for these facts, absolute and clean.
    static QString choose(const Facts& facts);

    // Whether path is prefix or lies below it, compared by whole path
    // components after following symbolic links (/bin -> /usr/bin).
    static bool liesUnder(const QString& path, const QString& prefix);

    // Where the default Label.RPT is looked for, first found wins: the shared
    // data directory beside the installed program, then the copy built into
    // the program.
    static QStringList defaultTemplateSources(const QString& programDir);
    // The default Label.RPT built into every program of the station (a Qt
    // resource path): the station's fallback and the designer's
    // "Standardetikett".
    static QString builtInTemplate();

    struct Prepared {
        bool ready = false; // the directory exists and is a directory
        bool templateCopied = false; // Label.RPT was missing and is now there
        QString problem; // German text for the operator; empty when all went well
    };

    // Creates dir (with its parents) when missing and copies the first
    // existing template source into it as Label.RPT when it holds no
    // Label.RPT under any case. A template that cannot be copied leaves the
    // directory ready, with a problem text; the label print reports a
    // missing template on its own.
    static Prepared prepare(const QString& dir, const QStringList& templateSources);
};

} // namespace station
