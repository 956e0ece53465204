#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace tables {
class DbError;
}

namespace station {

struct TableLayout;

// The first-start creation of the five base tables. Each routine creates one
// table in the working directory as an OEM table in its layout
// (station/TableLayouts.h), with its indexes or its one initial record, and
// leaves no table open.
//
// Every step (create a table, open it, create one index, append the record,
// set its field, close) stands by itself: a failure goes to onError, and
// when that says to go on the creation continues with the next step that
// can still be done (a table that could not be created is not indexed). The
// table a failed step worked on is closed all the same, so no lock is left.
class FirstStart {
public:
    // The operator's answer to an engine failure: true goes on, false ends
    // the creation (and, in the program, the program).
    using OnError = std::function<bool(const tables::DbError&)>;

    // Without onError a failure is thrown on to the caller, the table closed.
    explicit FirstStart(QString workDir, OnError onError = {});

    // For KUNDEN, FILIALE, EINST, EINST2, EINST3 in that order: when the
    // table file is missing (any case), creates it. Returns what was created
    // (also when some of its steps failed).
    QStringList run();
    // True when onError chose to end.
    bool stopped() const { return m_stopped; }

    void KundenAuf();
    void FilialeAuf();
    void ComAuf();
    void WarteAuf();
    void WaagenTyp();

private:
    QString path(const QString& name) const;
    bool step(const std::function<void()>& action);
    void createTable(const QString& name, const TableLayout& layout);
    void createOneRecordTable(const TableLayout& layout, const QVariant& value);

    QString m_dir;
    OnError m_onError;
    bool m_stopped = false;
};

} // namespace station
