#pragma once

#include <QString>

namespace maintenance {

// The import source last used, kept in SSICH.DBF (one record, STICK C 50).
// SSICH.DBF is made on first use from the structure table TEMPX.DBF (one row
// STICK C 50 0), as an OEM table, with the value "F:"; TEMPX.DBF stays.
class RememberedSource {
public:
    explicit RememberedSource(QString workDir);

    // Makes SSICH.DBF when it is missing and returns STICK without its
    // trailing blanks. Throws tables::DbError.
    QString load();

    // Writes the entry without trailing blanks into STICK (the field keeps
    // the first 50 characters). Throws tables::DbError.
    void save(const QString& entry);

private:
    QString path(const QString& name) const;
    void create();
    QString m_workDir;
};

} // namespace maintenance
