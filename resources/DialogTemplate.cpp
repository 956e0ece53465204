/*
 * Reads a dialog description from JSON and builds a window from it. load() fetches the text from
 * the resources, has fromJson() fill the template and then settles the scale; applyTo() sets up
 * the window itself, and create() makes the controls and hands them to place() for fonts and
 * geometry. Positions stay in dialog units inside the template and become pixels on the way out,
 * through the template's font and m_scale. The scale must therefore be set before applyTo() and
 * create(), or place() called again after a change.
 */
#include "resources/DialogTemplate.h"

#include "resources/DialogUnits.h"
#include "resources/Fonts.h"
#include "resources/GroupFrame.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function of the global
// namespace and would not link from within one.
static void initEtkResources() { Q_INIT_RESOURCE(resources); }

namespace resources {

namespace {

// An invalid colour stands for "not given"; a missing value and an unknown colour name both end up
// so, and users test isValid().
QColor colourOf(const QJsonValue& v)
{
    if (!v.isString())
        return {};
    return QColor(v.toString());
}

// A missing value or one that is no array gives an empty list.
QStringList stringsOf(const QJsonValue& v)
{
    QStringList out;
    for (const auto& item : v.toArray())
        out << item.toString();
    return out;
}

// Only "centre" also centres vertically; a missing or unknown word falls back to the upper left.
Qt::Alignment alignmentOf(const QString& a)
{
    if (a == QLatin1String("centre"))
        return Qt::AlignCenter;
    if (a == QLatin1String("right"))
        return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

void colour(QWidget* w, const ControlDescription& control)
{
    // Without colours of its own the control keeps the palette it inherits.
    if (!control.background.isValid() && !control.textColour.isValid())
        return;
    QPalette pal = w->palette();
    if (control.background.isValid()) {
        pal.setColor(QPalette::Window, control.background);
        // Without this a child widget such as a label would leave its background unpainted and the
        // colour would not show.
        w->setAutoFillBackground(true);
    }
    if (control.textColour.isValid()) {
        // Labels draw with WindowText, edits with Text and buttons with ButtonText, so the one
        // colour is set for the three.
        pal.setColor(QPalette::WindowText, control.textColour);
        pal.setColor(QPalette::Text, control.textColour);
        pal.setColor(QPalette::ButtonText, control.textColour);
    }
    w->setPalette(pal);
}

// What a window manager's frame and title bar take around a dialog, at most.
const QSize kWindowFrame(16, 48);

} // namespace

QFont ControlDescription::font(const QFont& templateFont) const
{
    // Face and size are filled in separately: no face but 12 points gives the template's family at
    // 12 points.
    if (fontFace.isEmpty() && fontPoints <= 0)
        return templateFont;
    return fontOf(fontFace.isEmpty() ? templateFont.family() : fontFace,
                  fontPoints > 0 ? fontPoints : templateFont.pointSize());
}

DialogTemplate DialogTemplate::load(const QString& name)
{
    // Has to run before the file is opened, since the path leads into these resources.
    initEtkResources();
    QFile f(QStringLiteral(":/templates/%1.json").arg(name));
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("dialog template %s is missing from the resources", qPrintable(name));
        return {};
    }
    QString error;
    DialogTemplate t = fromJson(f.readAll(), &error);
    if (!t.isValid()) {
        qWarning("dialog template %s: %s", qPrintable(name), qPrintable(error));
        return t;
    }
    // A dialog follows the station window's factor, but never beyond the screen.
    double factor = DialogUnits::stationScale();
    // A child lies inside another window and keeps the station's factor. For the others the
    // smaller factor wins; without a screen the station's stays. The size needed here comes from
    // the parsed font and rectangle, so the scale cannot be settled earlier.
    if (!t.m_styles.contains(QLatin1String("child"))) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize space = screen->availableGeometry().size() - kWindowFrame;
            factor = std::min(factor, DialogUnits::fitting(t.unscaledSize(), space));
        }
    }
    t.setScale(factor);
    return t;
}

DialogTemplate DialogTemplate::fromJson(const QByteArray& json, QString* error)
{
    installFontSubstitutes();
    DialogTemplate t;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // The template returned here is still invalid, which is what load() checks.
    if (!doc.isObject()) {
        if (error)
            *error = pe.errorString();
        return t;
    }
    const QJsonObject o = doc.object();
    t.m_name = o.value(QLatin1String("name")).toString();
    t.m_caption = o.value(QLatin1String("caption")).toString();
    t.m_rect = QRect(o.value(QLatin1String("x")).toInt(), o.value(QLatin1String("y")).toInt(),
                     o.value(QLatin1String("width")).toInt(), o.value(QLatin1String("height")).toInt());
    const QJsonObject font = o.value(QLatin1String("font")).toObject();
    // A template without a font gets MS Shell Dlg at 8 points. Missing numbers elsewhere become 0
    // and missing texts empty.
    t.m_font = fontOf(font.value(QLatin1String("face")).toString(QStringLiteral("MS Shell Dlg")),
                      font.value(QLatin1String("points")).toInt(8));
    t.m_background = colourOf(o.value(QLatin1String("background")));
    t.m_styles = stringsOf(o.value(QLatin1String("styles")));

    for (const auto& cv : o.value(QLatin1String("controls")).toArray()) {
        const QJsonObject c = cv.toObject();
        ControlDescription s;
        s.id = c.value(QLatin1String("id")).toInt();
        s.name = c.value(QLatin1String("name")).toString();
        s.kind = c.value(QLatin1String("kind")).toString();
        s.rect = QRect(c.value(QLatin1String("x")).toInt(), c.value(QLatin1String("y")).toInt(),
                       c.value(QLatin1String("w")).toInt(), c.value(QLatin1String("h")).toInt());
        s.text = c.value(QLatin1String("text")).toString();
        s.fontFace = c.value(QLatin1String("face")).toString();
        s.fontPoints = c.value(QLatin1String("points")).toInt();
        s.background = colourOf(c.value(QLatin1String("background")));
        s.textColour = colourOf(c.value(QLatin1String("colour")));
        s.align = alignmentOf(c.value(QLatin1String("align")).toString());
        s.items = stringsOf(c.value(QLatin1String("items")));
        s.flags = stringsOf(c.value(QLatin1String("flags")));
        s.group = c.value(QLatin1String("group")).toString();
        // A single control without kind or name rejects the whole template, and a fresh empty one
        // is returned instead of the half-filled t.
        if (s.kind.isEmpty() || s.name.isEmpty()) {
            if (error)
                *error = QStringLiteral("control %1 without kind or name").arg(s.id);
            return DialogTemplate{};
        }
        t.m_controls << s;
    }
    t.m_valid = true;
    return t;
}

// The pointer leads into m_controls, so it holds only while this template lives and its list is
// unchanged. With a repeated id the first control is found.
const ControlDescription* DialogTemplate::control(int id) const
{
    for (const auto& c : m_controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

const ControlDescription* DialogTemplate::control(const QString& name) const
{
    for (const auto& c : m_controls)
        if (c.name == name)
            return &c;
    return nullptr;
}

QRect DialogTemplate::toPixels(const QRect& dialogUnits) const
{
    return DialogUnits(m_font, m_scale).toPixels(dialogUnits);
}

// Leaves m_scale out, so that load() can work out the scale from this size.
QSize DialogTemplate::unscaledSize() const { return DialogUnits(m_font).toPixels(m_rect.size()); }

void DialogTemplate::setScale(double scale)
{
    // Zero, negative and NaN factors fail this test and leave the previous scale in force.
    if (scale > 0)
        m_scale = scale;
}

QFont DialogTemplate::controlFont(const ControlDescription& control) const
{
    return DialogUnits(m_font, m_scale).scaled(control.font(m_font));
}

// Call this before the window is shown: changing the window flags hides a visible widget.
void DialogTemplate::applyTo(QWidget* window) const
{
    const DialogUnits du(m_font, m_scale);
    window->setFont(du.scaled(m_font));
    // Lets code that holds just the window read the factor it was built with.
    window->setProperty("dialogScale", m_scale);
    if (m_background.isValid()) {
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, m_background);
        window->setPalette(pal);
        window->setAutoFillBackground(true);
    }
    // A child keeps its window flags and title; the rest become dialogs of their own.
    if (!m_styles.contains(QLatin1String("child"))) {
        Qt::WindowFlags flags = Qt::Dialog;
        if (m_styles.contains(QLatin1String("notitle")))
            flags |= Qt::FramelessWindowHint;
        else if (m_styles.contains(QLatin1String("noclosebox")))
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        else
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        window->setWindowFlags(flags);
        window->setWindowTitle(m_caption);
    }
    window->resize(du.toPixels(m_rect.size()));
    if (m_styles.contains(QLatin1String("centred"))) {
        if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
            // In an available area of 1920 x 1040 at the origin, a window of 400 x 300 lands at
            // (760, 370). The resize above must come first, as the size enters here; the window
            // manager's frame is not counted.
            QRect frame(QPoint(), window->size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    } else if (m_styles.contains(QLatin1String("child"))) {
        // For a child these are coordinates within its parent. A window neither centred nor a
        // child is not moved at all.
        window->move(du.toPixels(m_rect.topLeft()));
    }
}

// The factory is asked first for each control and may return nullptr to get the standard widget.
// Widgets made here belong to parent, the returned hash merely points to them. Ids must be unique,
// since a later control with the same id replaces the earlier one in the hash.
QHash<int, QWidget*> DialogTemplate::create(QWidget* parent, const Factory& factory) const
{
    QHash<int, QWidget*> out;
    QHash<QString, QButtonGroup*> groups;
    QList<QWidget*> frames;

    for (const auto& s : m_controls) {
        QWidget* w = factory ? factory(s, parent) : nullptr;
        if (!w) {
            if (s.kind == QLatin1String("static")) {
                auto* l = new QLabel(parent);
                l->setTextFormat(Qt::PlainText);
                l->setAlignment(s.align);
                // Centred texts stay on one line; the others wrap within their rectangle.
                l->setWordWrap(!(s.align & Qt::AlignHCenter));
                l->setText(s.text);
                w = l;
            } else if (s.kind == QLatin1String("groupbox")) {
                auto* g = new GroupFrame(s.text, parent);
                frames << g;
                w = g;
            } else if (s.kind == QLatin1String("button") || s.kind == QLatin1String("defbutton")) {
                auto* b = new QPushButton(s.text, parent);
                // Push buttons in a dialog are autoDefault by themselves, and the focused one
                // would then take the Enter key from the "defbutton".
                b->setAutoDefault(false);
                b->setDefault(s.kind == QLatin1String("defbutton"));
                w = b;
            } else if (s.kind == QLatin1String("edit")) {
                auto* e = new QLineEdit(s.text, parent);
                e->setFrame(s.has(QStringLiteral("border")));
                e->setReadOnly(s.has(QStringLiteral("readonly")));
                w = e;
            } else if (s.kind == QLatin1String("radio")) {
                auto* r = new QRadioButton(s.text, parent);
                if (!s.group.isEmpty()) {
                    // g refers to the hash entry itself, so the first radio button of a group
                    // stores the new QButtonGroup for those that follow. The control id serves as
                    // the button id, so checkedId() gives the id of the chosen control.
                    QButtonGroup*& g = groups[s.group];
                    if (!g) {
                        g = new QButtonGroup(parent);
                        g->setObjectName(s.group);
                        g->setExclusive(true);
                    }
                    g->addButton(r, s.id);
                }
                w = r;
            } else if (s.kind == QLatin1String("combobox")) {
                auto* c = new QComboBox(parent);
                c->addItems(s.items);
                // addItems() selects the first entry of an empty box; -1 returns it to no choice.
                c->setCurrentIndex(-1);
                w = c;
            } else {
                qWarning("dialog template %s: control %s of kind %s has no maker", qPrintable(m_name),
                         qPrintable(s.name), qPrintable(s.kind));
                // An unknown kind still gets a plain widget, so that its id is present in the hash
                // and it is placed like the others.
                w = new QWidget(parent);
            }
            w->setObjectName(s.name);
        } else if (w->objectName().isEmpty()) {
            w->setObjectName(s.name);
        }
        w->setProperty("controlId", s.id);
        colour(w, s);
        // An explicit hide() lasts when the parent is shown later; a child not hidden this way
        // would appear with it.
        if (s.has(QStringLiteral("hidden")))
            w->hide();
        out.insert(s.id, w);
    }
    place(out);
    // Group frames go behind their siblings, wherever the template lists them, so that they do not
    // cover the controls inside them.
    for (QWidget* f : frames)
        f->lower();
    return out;
}

// Controls whose id is absent from the hash are skipped, so a partial set will do. origin is in
// pixels and is added after scaling.
void DialogTemplate::place(const QHash<int, QWidget*>& controls, const QPoint& origin) const
{
    const DialogUnits du(m_font, m_scale);
    for (const auto& s : m_controls) {
        QWidget* w = controls.value(s.id);
        if (!w)
            continue;
        // The font must be set before the combo box is measured below, as both heights depend on
        // it.
        w->setFont(du.scaled(s.font(m_font)));
        QRect r = du.toPixels(s.rect).translated(origin);
        if (auto* c = qobject_cast<QComboBox*>(w); c && s.kind == QLatin1String("combobox")) {
            // The template's height is that of the open list; the closed box keeps its own height.
            const int itemHeight = qMax(1, c->fontMetrics().height());
            const int editHeight = c->sizeHint().height();
            // With a template height of 120, a closed box of 24 and lines of 16 pixels, (120 - 24)
            // / 16 gives 6 visible entries. At least one remains, even when the template's height
            // is less than the closed box.
            c->setMaxVisibleItems(qMax(1, (r.height() - editHeight) / itemHeight));
            r.setHeight(editHeight);
        }
        w->setGeometry(r);
    }
}

} // namespace resources
