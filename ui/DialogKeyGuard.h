#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;
class QWindow;

namespace ui {

// Keeps a barcode scanner from answering the station's boxes and dialogs.
// A scanner types a whole code with its Enter within a few milliseconds;
// at a box whose default button is "Nein" (the run-time error report) that
// Enter would end the program, at the weekday dialog it would press
// "Weiter". Installed on the application, before the first dialog at start,
// for every modal window (message boxes, the run-time error report, the
// station's dialogs):
//
// - A burst, three or more keys each within kBurstGapMs of the one before,
//   is dropped from its third key on, up to and including the Enter that
//   ends it; what its first keys typed into a control is taken out again
//   (the control's value is put back as it was before the burst).
// - Every key in the first kSettleMs after the window appeared is dropped.
// - A key that another key preceded within kBurstGapMs never answers: it
//   only reaches a control that takes text, and only until it turns out to
//   be part of a burst.
//
// So a box or a dialog ends only by a click, or by a key that no other key
// came just before. A burst dropped this way is one dropped scan; the main
// window takes them (takeDropped()) once it has the keyboard again, and
// says so.
//
// Burst gaps are measured in the keys' own event times (32-bit, compared
// across the wrap); the settle time in the program's steady clock, from
// the window's appearance to the key's delivery.
class DialogKeyGuard : public QObject {
    Q_OBJECT
public:
    static constexpr int kBurstGapMs = 30;
    static constexpr int kBurstKeys = 3;
    static constexpr int kSettleMs = 500;

    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    struct DroppedScan {
        QString text; // the characters of the burst, without its Enter
        QString dialog; // the object name of the window it came to ("TagOpen")
    };

    explicit DialogKeyGuard(QObject* parent = nullptr);
    ~DialogKeyGuard() override;

    // The guard installed now (the latest one), or nullptr.
    static DialogKeyGuard* current();

    // Test seam for every guard: the steady clock (empty: the real one).
    static void setClock(Clock clock);

    // The scans dropped since the last call, oldest first.
    QList<DroppedScan> takeDropped();

signals:
    // A scan was just dropped at a box or a dialog.
    void dropped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* guardedWindow(QObject* watched) const;
    bool settling(QWidget* window) const;
    bool keyAtWindow(QWidget* window, QKeyEvent* key);
    void takeBackBurstStart();

    QHash<QWidget*, qint64> m_shownAt; // modal windows and when they appeared
    std::optional<quint64> m_lastKeyTime; // event time of the latest key at a guarded window
    // The run of keys under way, each within the gap of the one before.
    int m_runKeys = 0;
    bool m_runIsBurst = false;
    QString m_runText;
    QPointer<QWidget> m_runTarget; // the control the run's first key went to
    QVariant m_runTargetValue; // and its value before it
    QList<DroppedScan> m_dropped;
};

} // namespace ui
