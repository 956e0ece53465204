#pragma once

#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// A station directory with two customers and three branches (tables as the
// first start makes them, indexes built), and the default Label.RPT.
class DesignerStation {
public:
    DesignerStation();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.file(name); }
    // Name -> contents of every file, to show that nothing was written.
    QMap<QString, QByteArray> snapshot() const;

private:
    TempDir m_dir;
};
