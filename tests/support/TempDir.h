#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh working directory for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const; // without trailing separator
    QString file(const QString& name) const; // path + "/" + name
    // Writes bytes to a file in the directory (creating it).
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir m_dir;
};
