#pragma once

#include <QHash>
#include <QString>

// Writes ARTP.DBF into dir the way the label cycle leaves it: the branch
// table's layout and one record holding the given fields (others blank).
void writeArtp(const QString& dir, const QHash<QString, QString>& fields);
