#pragma once

#include <QString>
#include <stdexcept>

namespace tables {

// The one exception type of the table engine. Every failure (a missing file,
// a damaged header, a lock held by another program, a full disk) raises it,
// naming the operation, the file and what went wrong.
class DbError : public std::runtime_error {
public:
    DbError(QString operation, QString file, QString description);

    const QString& operation() const { return m_operation; }
    const QString& file() const { return m_file; }
    const QString& description() const { return m_description; }

private:
    QString m_operation;
    QString m_file;
    QString m_description;
};

// A failure after which the program must not go on, because the tables it
// would use next are not whole (a replacement of the customer files that
// could be neither completed nor undone). Besides its cause, for FEHLER.LOG,
// it carries the sentence the operator is shown.
class FatalDbError : public DbError {
public:
    FatalDbError(const DbError& cause, QString message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tables
