#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace workstation {

// The modal weekday dialog "Wochentag": proposes the day after today and
// sets Liefertag on "Weiter". Its close box leaves Liefertag as it was;
// Escape does nothing (it has no cancel button, and a stray Escape at start
// must not leave the labels without tour and day text).
class TagOpen : public QDialog {
    Q_OBJECT
public:
    using Today = std::function<QDate()>;

    // owner: nullptr at start (no owner window), the main window later.
    // today: the system clock unless a test passes its own.
    explicit TagOpen(QWidget* owner, Today today = {});

    static QStringList TagEin();
    // The weekday the dialog proposes on that day: the following one.
    static QString proposal(const QDate& today);

    QComboBox* comboBox() const { return m_combo; }
    QPushButton* weiter() const { return m_weiter; }

public slots:
    void PushButton1();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Init();
    void PostInit();

    Today m_today;
    QLabel* m_text1 = nullptr;
    QPushButton* m_weiter = nullptr;
    QComboBox* m_combo = nullptr;
    QLabel* m_text2 = nullptr;
};

} // namespace workstation
