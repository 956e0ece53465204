#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace resources {

// One control of a dialog template. Geometry is in dialog units of the
// template font; colours are invalid when the template leaves them out.
struct ControlDescription {
    int id = 0;
    QString name; // field name, e.g. "oDCFixedText25"; also the objectName
    QString kind; // static, groupbox, button, defbutton, edit, radio, combobox, custom
    QRect rect; // x, y, width, height in dialog units
    QString text;
    QString fontFace; // empty: the template font
    int fontPoints = 0;
    QColor background;
    QColor textColour;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    QStringList items; // list entries (combobox)
    QString group; // radio buttons of one group form one exclusive choice
    QStringList flags; // e.g. "hidden", "border", "autoscroll", "vscroll", "readonly"

    bool has(const QString& flag) const { return flags.contains(flag); }
    QFont font(const QFont& templateFont) const;
};

// A dialog or window layout kept as data in the resources (":/templates/NAME.json").
//
// Usage:
//     const auto t = resources::DialogTemplate::load("Reorg");
//     t.applyTo(this);                    // size, caption, template font, background, window flags
//     auto controls = t.create(this);     // every control, in template order
//     auto* ok = qobject_cast<QPushButton*>(controls.value(100));   // by id
//     auto* box = findChild<QGroupBox*>("GroupBox1");              // or by field name
//
// Kinds and what create() makes of them:
//     static    QLabel (align "left" | "right" | "centre"; left and right wrap words)
//     groupbox  GroupFrame (a QGroupBox drawn as a frame only) with the text as its title
//     button    QPushButton;  defbutton  QPushButton that is the default button
//     edit      QLineEdit ("border" gives it a frame)
//     radio     QRadioButton; every radio button of one "group" value shares a QButtonGroup
//     combobox  QComboBox with "items"
//     custom    nothing; pass a factory to create() that builds it (e.g. the scale's receiving control)
// The factory is asked first for every control; returning nullptr leaves it to the loader.
// Fonts: "face"/"points" per control, the template font otherwise. The faces the
// templates name ("Microsoft Sans Serif", "MS Shell Dlg") are substituted by Liberation Sans.
// Window styles ("styles"): "centred" (on the screen when applied), "closebox" (title
// bar with close box), "noclosebox" (title bar without close box), "notitle" (frameless
// popup), "child" (plain widget, no window flags touched).
// Scale: every pixel size, position and font the template gives is multiplied by
// its scale factor (DialogUnits). A dialog loads with the station window's factor,
// as far as the screen holds it at that size; a window that takes its factor from
// its own size sets it (setScale) and lays its controls out again (place).
class DialogTemplate {
public:
    using Factory = std::function<QWidget*(const ControlDescription&, QWidget* parent)>;

    // Loads the named template from the resources; an unknown name gives an
    // empty template (isValid() false) and a warning on the console.
    static DialogTemplate load(const QString& name);
    // Parses a template from its JSON text (tests and tools).
    static DialogTemplate fromJson(const QByteArray& json, QString* error = nullptr);

    bool isValid() const { return m_valid; }
    const QString& name() const { return m_name; }
    const QString& caption() const { return m_caption; }
    QRect rect() const { return m_rect; } // dialog units
    const QFont& font() const { return m_font; } // the template font (8-point "MS Shell Dlg")
    QColor background() const { return m_background; }
    const QStringList& styles() const { return m_styles; }
    const QList<ControlDescription>& controls() const { return m_controls; }
    const ControlDescription* control(int id) const;
    const ControlDescription* control(const QString& name) const;

    // Pixel rectangle of a control (or any dialog-unit rectangle) for this template's
    // font at its scale.
    QRect toPixels(const QRect& dialogUnits) const;
    // The template's size in pixels at factor 1.
    QSize unscaledSize() const;

    double scale() const { return m_scale; }
    void setScale(double scale);
    // A control's font at the template's scale.
    QFont controlFont(const ControlDescription& control) const;

    // Window size (and position for child windows), caption, font, background and flags.
    void applyTo(QWidget* window) const;
    // Creates every control as a child of parent, in template order, and returns them by id.
    QHash<int, QWidget*> create(QWidget* parent, const Factory& factory = {}) const;
    // Puts the controls made by create() where the template wants them at its
    // present scale, with their fonts scaled, shifted by origin (pixels).
    void place(const QHash<int, QWidget*>& controls, const QPoint& origin = QPoint()) const;

private:
    bool m_valid = false;
    QString m_name;
    QString m_caption;
    QRect m_rect;
    QFont m_font;
    double m_scale = 1.0;
    QColor m_background;
    QStringList m_styles;
    QList<ControlDescription> m_controls;
};

} // namespace resources
