#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

namespace ui {

// Every message box of the program goes through here, so that tests can
// answer a box before it appears (no screen, no waiting).
//
// A box takes the station window's scale factor (resources::DialogUnits::
// stationScale, 1 outside the station) for its fonts, its icon and its
// buttons' least size, as the station's dialogs do, and its text wraps at a
// width that grows with the factor (a larger box, not more lines); when that
// would not fit the screen, the box shrinks until it does, its whole text
// readable.
class MessageBox {
public:
    // The one place a box is made: icon, title, text, buttons, default
    // button, scaled as above when it is shown. Its factor is the property
    // "dialogScale".
    static std::unique_ptr<QMessageBox> make(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton);

    // One OK button.
    static void information(QWidget* parent, const QString& title, const QString& text);
    // The buttons given; returns the one pressed.
    static QMessageBox::StandardButton ask(QWidget* parent, const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton);

    // Test seam. While answers are queued, a box is not shown: it takes the
    // next answer (OK when the queue runs dry in test mode) and is recorded.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void setTestMode(bool on); // no box is ever shown; unanswered ones say OK/first button
    struct Shown {
        QString title;
        QString text;
    };
    static const QList<Shown>& shown(); // boxes answered by the seam, oldest first
    static void clearShown();

private:
    static bool takeAnswer(QMessageBox::StandardButton& answer, const QString& title, const QString& text,
                           QMessageBox::StandardButton fallback);
};

} // namespace ui
