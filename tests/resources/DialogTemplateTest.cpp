/*
 * Checks the path from a stored template to live Qt widgets. A template font gives the base units,
 * these turn template measurements into pixels, and a template loaded by name or parsed from JSON
 * first sets up a window and then fills it with controls that are looked up by id. The menu and
 * picture resources are tested beside it, through lookups by number and by name. Each test builds
 * its own objects, so none depends on another having run.
 */
#include "resources/DialogTemplate.h"
#include "resources/DialogUnits.h"
#include "resources/Fonts.h"
#include "resources/Images.h"
#include "resources/MenuTemplate.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using resources::DialogTemplate;
using resources::DialogUnits;

TEST(DialogUnits, TemplateFontIsLiberationSansWithItsOwnMetrics)
{
    // 8-point "MS Shell Dlg" made horizontal base units of 6 pixels at 96
    // dpi; Liberation Sans, its stand-in, keeps that width, so every window
    // keeps its width. The height is Liberation Sans's own character height.
    const QFont font = resources::fontOf(QStringLiteral("MS Shell Dlg"), 8);
    // QFontInfo reports the font Qt really resolved, not the one asked for, so this needs
    // Liberation Sans to be available where the tests run.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(resources::fontOf(QStringLiteral("Microsoft Sans Serif"), 8)).family(),
              QStringLiteral("Liberation Sans"));
    const DialogUnits du(font);
    EXPECT_EQ(du.baseWidth(), 6);
    EXPECT_EQ(du.baseHeight(), QFontMetrics(font).height());
    // Four horizontal units make one base width: 678 * 6 / 4 = 1017.
    EXPECT_EQ(du.toPixels(QSize(678, 407)).width(), 1017);
}

TEST(DialogUnits, ConvertsQuarterWidthsAndEighthHeightsRounded)
{
    const DialogUnits du(resources::fontOf(QStringLiteral("MS Shell Dlg"), 8));
    const int bx = du.baseWidth();
    const int by = du.baseHeight();
    // Several of these fall on halves: with a base width of 6, 1 unit is 1.5 and must become 2,
    // and 7 units are 10.5 and must become 11. Truncating would fail here.
    for (int units : {0, 1, 2, 3, 4, 7, 35, 352, 678}) {
        SCOPED_TRACE(units);
        EXPECT_EQ(du.x(units), int(std::lround(units * bx / 4.0)));
        EXPECT_EQ(du.y(units), int(std::lround(units * by / 8.0)));
    }
    EXPECT_EQ(du.x(4), bx);
    EXPECT_EQ(du.y(8), by);
    EXPECT_EQ(du.toPixels(QRect(4, 8, 8, 16)), QRect(bx, by, 2 * bx, 2 * by));
    // A larger template font makes larger units.
    const DialogUnits big(resources::fontOf(QStringLiteral("MS Shell Dlg"), 16));
    EXPECT_GT(big.x(100), du.x(100));
    EXPECT_GT(big.y(100), du.y(100));
}

TEST(DialogTemplate, EveryTemplateLoadsWithUniqueIdsAndKnownKinds)
{
    // A template using a kind outside this set fails, so a new kind has to be added here too.
    const QSet<QString> kinds = {"static", "groupbox", "button", "defbutton", "edit", "radio", "combobox", "custom"};
    struct Case {
        const char* name;
        int controls;
    };
    // The counts are exact; adding or removing a control in one of these templates means changing
    // its number here.
    const Case cases[] = {{"kundenOpen", 31}, {"TagOpen", 4}, {"EinstellOpen", 17}, {"BEE", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogTemplate t = DialogTemplate::load(QString::fromLatin1(c.name));
        // A failed assertion ends the whole test, so the templates after this one are then not
        // checked.
        ASSERT_TRUE(t.isValid());
        EXPECT_EQ(t.controls().size(), c.controls);
        QSet<int> ids;
        for (const auto& ctl : t.controls()) {
            EXPECT_TRUE(kinds.contains(ctl.kind)) << qPrintable(ctl.kind);
            // create() hands out its widgets by id, so two controls with one id could not both be
            // found.
            EXPECT_FALSE(ids.contains(ctl.id)) << ctl.id;
            EXPECT_GE(ctl.id, 100) << "controls are numbered from 100";
            ids.insert(ctl.id);
            // Every control lies inside its window.
            EXPECT_TRUE(QRect(QPoint(0, 0), t.rect().size()).contains(ctl.rect)) << qPrintable(ctl.name);
        }
    }
    EXPECT_FALSE(DialogTemplate::load(QStringLiteral("NoSuchTemplate")).isValid());
}

TEST(DialogTemplate, BrokenTemplatesAreRefusedWithAReason)
{
    // In turn: no text at all, an object left open, an array where an object belongs, and a
    // control that lacks its kind and measurements. Each must also fill in the error text.
    for (const char* json : {"", "{", "[1, 2]", R"({"controls": [{"id": 100, "name": "x"}]})"}) {
        SCOPED_TRACE(json);
        QString error;
        EXPECT_FALSE(DialogTemplate::fromJson(QByteArray(json), &error).isValid());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DialogTemplate, CreatesControlsWithTheirGroupsFontsAndColours)
{
    const DialogTemplate t = DialogTemplate::fromJson(R"({
        "name": "Probe", "width": 100, "height": 60, "styles": ["centred", "noclosebox"], "caption": "Probe",
        "controls": [
          {"id": 100, "name": "Box", "kind": "groupbox", "x": 2, "y": 2, "w": 96, "h": 56, "text": "Wahl"},
          {"id": 101, "name": "A", "kind": "radio", "x": 5, "y": 10, "w": 40, "h": 10, "text": "A", "group": "g1"},
          {"id": 102, "name": "B", "kind": "radio", "x": 5, "y": 22, "w": 40, "h": 10, "text": "B", "group": "g1"},
          {"id": 103, "name": "C", "kind": "radio", "x": 50, "y": 10, "w": 40, "h": 10, "text": "C", "group": "g2"},
          {"id": 104, "name": "L", "kind": "static", "x": 50, "y": 22, "w": 40, "h": 10, "text": "<b>x</b>",
           "face": "Microsoft Sans Serif", "points": 14, "background": "#e4e4e4", "colour": "#ff0000", "align": "right"},
          {"id": 105, "name": "Combo", "kind": "combobox", "x": 5, "y": 34, "w": 40, "h": 80, "items": ["eins", "zwei"]}
        ]})");
    ASSERT_TRUE(t.isValid());
    QWidget window;
    // applyTo() covers the window itself, such as title, flags and size; create() then returns the
    // controls keyed by their template id.
    t.applyTo(&window);
    const auto c = t.create(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Probe"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.size(), t.toPixels(QRect(0, 0, 100, 60)).size());

    auto* a = qobject_cast<QRadioButton*>(c.value(101));
    auto* b = qobject_cast<QRadioButton*>(c.value(102));
    auto* other = qobject_cast<QRadioButton*>(c.value(103));
    // The click in the other group comes between the two in g1 on purpose. Qt makes radio buttons
    // with the same parent exclusive by default, so without separate groups the last click would
    // also clear the button of g2.
    a->click();
    other->click();
    b->click();
    EXPECT_FALSE(a->isChecked()) << "one choice within a group";
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(other->isChecked()) << "groups are independent";

    // The group box is only a frame: clicks reach the buttons under it.
    auto* box = qobject_cast<QGroupBox*>(c.value(100));
    EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
    window.show();
    // The choice in g1 was last on b, so this click has to move it back.
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->isChecked());

    auto* label = qobject_cast<QLabel*>(c.value(104));
    // The text is "<b>x</b>", which a label left on automatic format would show as a bold x.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << "texts are shown as written";
    EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignTop);
    EXPECT_EQ(label->font().pointSize(), 14);
    EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("Liberation Sans"));
    // #e4e4e4 is 228 in each channel, as 14 * 16 + 4 = 228.
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(228, 228, 228));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(label->geometry(), t.toPixels(QRect(50, 22, 40, 10)));

    // A drop-down list keeps its own height; the template's is the open list's.
    auto* combo = qobject_cast<QComboBox*>(c.value(105));
    EXPECT_EQ(combo->count(), 2);
    // QComboBox selects the first item added to an empty list, so -1 means that selection was
    // cleared again.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_LT(combo->height(), t.toPixels(QRect(0, 0, 0, 80)).height());
}

TEST(MenuTemplate, FindsItemsByNumberAtAnyLevel)
{
    const auto menu = resources::MenuTemplate::load(QStringLiteral("GSMENU"));
    ASSERT_TRUE(menu.isValid());
    ASSERT_EQ(menu.items().size(), 2);
    // item() gives a null pointer for an unknown number, so each lookup is asserted before it is
    // dereferenced; a missing item then ends the test instead of crashing it.
    ASSERT_NE(menu.item(21602), nullptr);
    // 21602 is itself a submenu, and the numbers below are found without naming the menu they sit
    // in.
    EXPECT_EQ(menu.item(21602)->items.size(), 8);
    ASSERT_NE(menu.item(21607), nullptr);
    EXPECT_EQ(menu.item(21607)->event, QStringLiteral("Einstell"));
    ASSERT_NE(menu.item(21609), nullptr);
    EXPECT_EQ(menu.item(21609)->event, QStringLiteral("Tagesliste"));
    ASSERT_NE(menu.item(21610), nullptr);
    EXPECT_EQ(menu.item(21610)->event, QStringLiteral("Pruefung"));
    EXPECT_EQ(menu.item(21611), nullptr);
}

TEST(Images, IconAndToolbarPicturesHaveTheirSizesAndATransparentBackground)
{
    EXPECT_EQ(resources::applicationIcon().pixmap(QSize(64, 64)).size(), QSize(64, 64));
    QPalette pal;
    // An unlikely button colour: a picture that filled its background with it would have an opaque
    // first pixel and fail the alpha check.
    pal.setColor(QPalette::Button, QColor(10, 20, 30));
    for (const char* name : {"BeendenX", "ReorgX", "Ex", "DatumX", "BestX", "NachdruckX"}) {
        SCOPED_TRACE(name);
        const QImage img = resources::toolbarImage(QString::fromLatin1(name), pal).toImage();
        ASSERT_EQ(img.size(), QSize(20, 20));
        EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "the first pixel's colour shows the background";
        // Counts fully opaque pixels; more than 40 of the 400 must be drawn, which also catches a
        // picture whose every pixel was taken for background.
        int drawn = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                drawn += img.pixelColor(x, y).alpha() == 255;
        EXPECT_GT(drawn, 40) << "a picture, not an empty square";
    }
    // An unknown name gives a null picture, not a blank one of the usual size.
    EXPECT_TRUE(resources::toolbarImage(QStringLiteral("Nothing"), pal).isNull());
}

} // namespace
