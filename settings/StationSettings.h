#pragma once

#include <QString>

namespace settings {

// The station's three settings tables, each a one-record table with the one
// field CCC in the working directory: EINST.DBF the COM port, EINST2.DBF the
// scale's wait time in seconds, EINST3.DBF the scale type. Every call opens
// its table, reads or writes it and closes it again: nothing is kept, so a
// change made by the settings dialog counts at the next use. A table that
// cannot be read or written raises tables::DbError, as every table does.
// What a scale type number means (its dialog text, line settings and
// telegram rule) is scale::ScaleTypes' business; these tables only store it.
class StationSettings {
public:
    explicit StationSettings(QString workDir);

    static constexpr int PortCount = 7; // COM 1 to COM 7

    // The port of EINST.CCC: "Com1" for the blank, "Com2" to "Com7" for "2"
    // to "7"; empty (no port) for anything else, also for "1".
    QString portName() const;
    // The COM port chosen in EINST.CCC, 0 to 6 for COM 1 to COM 7, as the
    // dialog preselects it: the first port whose code the field starts with;
    // -1 when none.
    int port() const;
    // The wait time of EINST2.CCC, 1 to 3 seconds; 0 for any other value.
    int waitSeconds() const;
    // The scale type number of EINST3.CCC as stored (0 for the blank).
    int scaleType() const;

    // Each stores one choice in its table, appending the record to a table
    // that has none. port: 0 to 6 for COM 1 to COM 7 (COM 1 is stored as the
    // blank, never as "1"); seconds: 1 to 3; type: a scale type number, one
    // digit.
    void setPort(int port) const;
    void setWaitSeconds(int seconds) const;
    void setScaleType(int type) const;

private:
    QString path(const QString& table) const;

    QString m_workDir;
};

} // namespace settings
