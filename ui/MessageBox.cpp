/*
 * Shows message boxes, or answers them without showing anything when an answer is queued or test
 * mode is on. Both public box calls ask takeAnswer() first and open a real box only when it
 * returns false. The queue, the mode and the record of suppressed boxes are shared by the whole
 * process.
 */
#include "ui/MessageBox.h"

namespace ui {

namespace {
std::deque<QMessageBox::StandardButton> g_answers;
bool g_testMode = false;
QList<MessageBox::Shown> g_shown;
} // namespace

bool MessageBox::takeAnswer(QMessageBox::StandardButton& answer, const QString& title, const QString& text,
                            QMessageBox::StandardButton fallback)
{
    if (g_answers.empty() && !g_testMode)
        return false;
    // Queued answers go first, even with test mode off. In test mode with only Yes queued, the
    // first box gets Yes and the second its fallback.
    if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
    } else {
        answer = fallback;
    }
    g_shown.append({title, text});
    return true;
}

void MessageBox::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::StandardButton answer;
    // The answer is discarded, but an information box still uses up a queued one.
    if (takeAnswer(answer, title, text, QMessageBox::Ok))
        return;
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::ask(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    QMessageBox::StandardButton answer;
    if (takeAnswer(answer, title, text, defaultButton))
        return answer;
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { g_answers.push_back(answer); }
void MessageBox::setTestMode(bool on) { g_testMode = on; }
const QList<MessageBox::Shown>& MessageBox::shown() { return g_shown; }
void MessageBox::clearShown()
{
    // Test mode stays as it was.
    g_shown.clear();
    g_answers.clear();
}

} // namespace ui
