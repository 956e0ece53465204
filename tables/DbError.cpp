/*
 * Joins operation, file and description into one what() text and also keeps each part separately.
 */
#include "tables/DbError.h"

namespace tables {

// The base is initialised before the members, so the strings are joined before they are moved.
DbError::DbError(QString operation, QString file, QString description)
    : std::runtime_error((operation + QStringLiteral(": ") + file + QStringLiteral(": ") + description).toStdString()),
      m_operation(std::move(operation)), m_file(std::move(file)), m_description(std::move(description))
{}

FatalDbError::FatalDbError(const DbError& cause, QString message) : DbError(cause), m_message(std::move(message)) {}

} // namespace tables
