#pragma once

#include <QString>
#include <QStringList>

// The first-start creation of the five base tables. Each routine creates one
// table in the working directory as an OEM table, with its indexes or its
// one initial record, and leaves no table open.
class FirstStart {
public:
    explicit FirstStart(QString workDir);

    // For KUNDEN, FILIALE, EINST, EINST2, EINST3 in that order: when the
    // table file is missing (any case), creates it. Returns what was created.
    QStringList run();

    void KundenAuf();
    void FilialeAuf();
    void ComAuf();
    void WarteAuf();
    void WaagenTyp();

private:
    QString path(const QString& name) const;
    QString m_dir;
};
