#include "ui/MessageBox.h"

#include "resources/DialogUnits.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
std::deque<QMessageBox::StandardButton> g_answers;
bool g_testMode = false;
QList<MessageBox::Shown> g_shown;

// A button of a box, in dialog units of the box's font.
constexpr QSize kButtonUnits(50, 14);
// The width a box's text wraps at, in dialog units of the box's font (about
// what the message box itself takes unscaled), so that a larger factor
// gives a wider box, not more lines.
constexpr int kTextUnits = 240;
// The least factor a box shrinks to for the screen.
constexpr double kLeastFactor = 0.5;

// A box at the station's factor. The message box lays itself out (and
// fixes its size) only once it is shown, so it is fitted to the screen
// there: scaled, measured, and scaled down as far as the screen needs.
class ScaledBox : public QMessageBox {
public:
    ScaledBox(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
              QWidget* parent)
        : QMessageBox(icon, title, text, buttons, parent), m_icon(icon), m_font(font())
    {
        setScale(resources::DialogUnits::stationScale());
    }

protected:
    // The message box lays itself out anew on several events (font, style,
    // showing); each time its text is kept whole after it.
    bool event(QEvent* event) override
    {
        const bool done = QMessageBox::event(event);
        if (isVisible())
            keepTextWhole();
        return done;
    }

    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        keepTextWhole();
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!s)
            return;
        const QRect space = s->availableGeometry();
        // The box fixes its size at once when its font changes; the window
        // system follows later, so the frame is reckoned from that size.
        const QSize margins = frameGeometry().size() - geometry().size();
        const auto fits = [&] {
            const QSize frame = minimumSize() + margins;
            return frame.width() <= space.width() && frame.height() <= space.height();
        };
        if (!fits()) {
            // The largest factor that fits, halving the range a few times
            // (a text wraps anew at each size, so the height does not follow
            // the factor in proportion).
            double low = kLeastFactor;
            double high = m_scale;
            for (int step = 0; step < 7; ++step) {
                const double middle = (low + high) / 2;
                setScale(middle);
                (fits() ? low : high) = middle;
            }
            setScale(low);
        }
        // Wholly on the screen, over its owner where there is room.
        QRect r = frameGeometry();
        r.moveLeft(std::clamp(r.left(), space.left(), std::max(space.left(), space.right() - r.width() + 1)));
        r.moveTop(std::clamp(r.top(), space.top(), std::max(space.top(), space.bottom() - r.height() + 1)));
        if (r.topLeft() != frameGeometry().topLeft())
            move(r.topLeft());
    }

private:
    void setScale(double factor)
    {
        m_scale = factor;
        setProperty("dialogScale", factor);
        const resources::DialogUnits du(m_font, factor);
        if (m_icon != QMessageBox::NoIcon) {
            // The style's icon, drawn at the scaled size rather than stretched.
            const QStyle::StandardPixmap which = m_icon == QMessageBox::Information ? QStyle::SP_MessageBoxInformation
                                                 : m_icon == QMessageBox::Warning   ? QStyle::SP_MessageBoxWarning
                                                 : m_icon == QMessageBox::Critical  ? QStyle::SP_MessageBoxCritical
                                                                                    : QStyle::SP_MessageBoxQuestion;
            // As large as the style draws it unscaled, times the factor.
            const int metric = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            const QPixmap own = style()->standardIcon(which, nullptr, this).pixmap(metric, metric);
            const int side = std::max(1, int(std::lround(own.width() * factor)));
            setIconPixmap(own.width() == side ? own
                                              : own.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        for (QAbstractButton* b : buttons())
            b->setMinimumSize(du.toPixels(kButtonUnits));
        const QFont scaled = du.scaled(m_font);
        if (QLabel* label = textLabel())
            label->setMinimumWidth(std::min(unwrappedWidth(scaled), du.x(kTextUnits)));
        setFont(scaled);
        if (isVisible())
            keepTextWhole();
    }

    QLabel* textLabel() const { return findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }

    // The width of the text in that font with no line wrapped but its own.
    int unwrappedWidth(const QFont& font) const
    {
        return QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text()).width();
    }

    // The message box wraps its text only when the text is wider than its
    // own limit; held to the least width above, a text between the two
    // would stay on one line and be cut. Such a text is wrapped here, and
    // the box takes the height its lines need.
    void keepTextWhole()
    {
        QLabel* label = textLabel();
        if (!label || label->wordWrap() || !layout())
            return;
        if (unwrappedWidth(label->font()) <= label->minimumWidth())
            return;
        label->setWordWrap(true);
        const int w = minimumWidth();
        setFixedSize(w, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w)
                                                      : layout()->totalMinimumSize().height());
    }

    QMessageBox::Icon m_icon;
    QFont m_font; // the box's own font, at factor 1
    double m_scale = 1.0;
};
} // namespace

std::unique_ptr<QMessageBox> MessageBox::make(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    auto box = std::make_unique<ScaledBox>(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    return box;
}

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
    if (takeAnswer(answer, title, text, QMessageBox::Ok))
        return;
    make(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok)->exec();
}

QMessageBox::StandardButton MessageBox::ask(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton)
{
    QMessageBox::StandardButton answer;
    if (takeAnswer(answer, title, text, defaultButton))
        return answer;
    return static_cast<QMessageBox::StandardButton>(
        make(parent, QMessageBox::Warning, title, text, buttons, defaultButton)->exec());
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
