#pragma once

#include <QString>

#include <optional>

namespace settings {

// The station's three settings tables, each a one-record table with the one
// field CCC in the working directory: EINST.DBF the COM port, EINST2.DBF the
// scale's wait time in seconds, EINST3.DBF the scale type. Every call opens
// its table, reads or writes it and closes it again: nothing is kept, so a
// change made by the settings dialog counts at the next use. A table that
// cannot be read or written raises tables::DbError, as every table does.
class StationSettings {
public:
    explicit StationSettings(QString workDir);

    // The two scale types, as EINST3.CCC holds them.
    enum ScaleType {
        NoScaleType = 0,
        NewScale = 1,
        OldScale = 2
    }; // "Paketwaage IPS E ( neu )", "... IBS B 60 ( alt )"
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
    // The scale type of EINST3.CCC; NoScaleType for any other value.
    ScaleType scaleType() const;

    // How the port is set for a scale: 9600 baud, no parity, 8 data bits,
    // one stop bit for both types; nothing (the port keeps what it has) for
    // an unknown type.
    struct LineSettings {
        int baud = 9600;
        int parity = 0; // none
        int byteSize = 8;
        int stopBits = 0; // one
    };
    static std::optional<LineSettings> lineSettingsFor(ScaleType type);

    // Each stores one choice in its table, appending the record to a table
    // that has none. port: 0 to 6 for COM 1 to COM 7 (COM 1 is stored as the
    // blank, never as "1"); seconds: 1 to 3.
    void setPort(int port) const;
    void setWaitSeconds(int seconds) const;
    void setScaleType(ScaleType type) const;

private:
    QString path(const QString& table) const;

    QString m_workDir;
};

} // namespace settings
