/*
 * Gives a test its own temporary directory and whole-file reads and writes in it, throwing when
 * the directory or a file cannot be written.
 */
#include "tests/support/TempDir.h"

#include <QFile>
#include <stdexcept>

TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/etk-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary directory");
}

QString TempDir::path() const { return m_dir.path(); }

QString TempDir::file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

void TempDir::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray TempDir::read(const QString& name) const
{
    QFile f(file(name));
    // A file that cannot be opened gives the same empty result as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
