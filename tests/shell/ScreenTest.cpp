// The station's window and its dialogs on one screen of the size this test
// program was built for (1024 x 768 or 1920 x 1080): whole on the screen,
// scaled with the space the frame has, every text fitting its control.
#include "maintenance/DatenSich.h"
#include "maintenance/Reorg.h"
#include "maintenance/StationCheck.h"
#include "resources/DialogTemplate.h"
#include "resources/DialogUnits.h"
#include "shell/StandardShellWindow.h"
#include "station/FirstStart.h"
#include "station/ParcelJournal.h"
#include "tests/support/TempDir.h"
#include "ui/MessageBox.h"
#include "workstation/BEE.h"
#include "workstation/EinstellOpen.h"
#include "workstation/KundenOpen.h"
#include "workstation/Liefertag.h"
#include "workstation/TageslisteOpen.h"
#include "workstation/TagOpen.h"
#include "workstation/TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

// gtest finds this by argument-dependent lookup, which for QString searches the global namespace.
// It must therefore stay outside the unnamed namespace below; inside it, failures would fall back
// to gtest's generic printing instead of readable text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Fixed when the program is built, so the tests can choose their expectations by the width. That
// only holds while the real screen has this size, which the first test checks.
const QSize kScreen(ETK_SCREEN_WIDTH, ETK_SCREEN_HEIGHT);
// One fixed day for the whole file: the journal's clock stamps its entries with it and the day's
// list is opened on it, so neither depends on the date of the run. Changing one use without the
// other would separate the list from its entries.
const QDate kDay(2026, 3, 14);

QString where(const QWidget* w) { return w->objectName() + QStringLiteral(" in ") + w->window()->objectName(); }

// The widget's own area in global coordinates, without title bar or border. For whole windows the
// tests use frameGeometry() instead, which counts the decoration too.
QRect onScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint()), w->size()); }

// Every control the window's template made: inside the window and the
// screen, at the template's place and font times the window's factor, its
// text fitting.
void expectLaidOut(QWidget* window, const resources::DialogTemplate& layout, double factor, const QPoint& origin)
{
    // The available area leaves out what the desktop reserves, such as a task bar, so it can be
    // smaller than kScreen. The frame's size is only right once the window is shown, which is why
    // the callers wait for it to be exposed first.
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << window->objectName().toStdString() << " " << window->frameGeometry().width() << "x"
        << window->frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
    const resources::DialogUnits du(layout.font(), factor);
    int checked = 0;
    for (const auto& control : layout.controls()) {
        auto* w = window->findChild<QWidget*>(control.name);
        // A template control that has no widget, is hidden or has no extent is passed over.
        // isVisibleTo() asks whether it would show along with the window, so the answer doesn't
        // depend on the window itself being on the screen.
        if (!w || !w->isVisibleTo(window) || w->width() == 0 || w->height() == 0)
            continue;
        SCOPED_TRACE(where(w).toStdString());
        ++checked;
        EXPECT_TRUE(screen.contains(onScreen(w)));
        EXPECT_TRUE(window->rect().contains(QRect(w->mapTo(window, QPoint()), w->size())));
        EXPECT_NEAR(w->font().pointSizeF(), control.font(layout.font()).pointSizeF() * factor, 0.01)
            << "the font scales with the window";
        // The day's list gives its tables the room their rows need (below).
        const bool ownPlace =
            window->objectName() == QLatin1String("TageslisteOpen") &&
            QStringList{QStringLiteral("TourTable"), QStringLiteral("FixedText3"), QStringLiteral("EntryTable")}
                .contains(control.name);
        // pos() counts from the control's parent, so the expected place is the template's
        // rectangle times the factor, moved by the margin the layout has inside that parent.
        // Dialogs pass an empty origin; the main window passes its centring offset.
        const QRect place = du.toPixels(control.rect).translated(origin);
        if (!ownPlace) {
            EXPECT_EQ(w->pos(), place.topLeft());
        }
        // Combo boxes and custom controls are held to their place but not to their size.
        // Everything else must match the scaled rectangle in both, except the three controls of
        // the day's list named above.
        if (!ownPlace && control.kind != QLatin1String("combobox") && control.kind != QLatin1String("custom")) {
            EXPECT_EQ(w->size(), place.size());
        }

        const QFontMetrics fm(w->font());
        // A label is measured the way it is drawn. If it carries the fitted property, the fit's
        // own lines and font count, since that font may differ from the label's. With word wrap
        // the wrapped height must fit; otherwise the text's single advance must fit the width.
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            if (l->property("fittedSeveralLines").isValid()) {
                const workstation::TextFit fit = workstation::FittedText::fitOf(l);
                EXPECT_FALSE(fit.cut) << l->text().toStdString();
                for (const QString& line : fit.lines) {
                    EXPECT_LE(QFontMetrics(fit.font).horizontalAdvance(line), l->contentsRect().width());
                }
            } else if (l->wordWrap()) {
                // The width is the label's and the height is practically unlimited, so the text
                // wraps as in the label and the result tells how much height it would need. A
                // realistic height here would gain nothing, as the comparison follows in the next
                // step.
                const QRect need = fm.boundingRect(QRect(QPoint(), QSize(l->contentsRect().width(), 100000)),
                                                   int(Qt::TextWordWrap), l->text());
                EXPECT_LE(need.height(), l->contentsRect().height()) << l->text().toStdString();
            } else {
                EXPECT_LE(fm.horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
            }
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            // A radio button needs room for its circle as well: one font height plus 6 pixels,
            // against 6 pixels for other buttons. With a font 20 pixels high and a text 100 wide,
            // a radio button must be at least 126 wide, a push button 106.
            const int indicator = qobject_cast<QRadioButton*>(b) ? fm.height() + 6 : 6;
            EXPECT_LE(fm.horizontalAdvance(text) + indicator, b->width()) << text.toStdString();
        }
    }
    // Without this, a template whose names match no visible widget would skip every control in the
    // loop and the check would pass without having looked at anything.
    EXPECT_GT(checked, 0);
}

// Any control of a window, whatever its kind: inside its parent's room and
// on the screen, in the font its template gives times the factor (the
// template's font for a control the template does not name), its text
// whole. Taken over every child, so that a control added later is held to
// the same.
void expectControlFits(QWidget* w, const resources::DialogTemplate& layout, double factor, const QRect& screen)
{
    SCOPED_TRACE(where(w).toStdString() + " (" + w->metaObject()->className() + ")");
    // geometry() is given in the parent's coordinates, so it can be compared with the parent's
    // rect() directly. A parent is required: the caller passes only children of a page.
    QWidget* room = w->parentWidget();
    EXPECT_TRUE(room->rect().contains(w->geometry()))
        << w->x() << "," << w->y() << " " << w->width() << "x" << w->height() << " in " << room->width() << "x"
        << room->height();
    // Only the place on the screen depends on the control being shown. Hidden controls still go
    // through the checks of geometry, font and text.
    if (w->isVisible()) {
        EXPECT_TRUE(screen.contains(onScreen(w)));
    }
    // The lookup yields null for a control the template doesn't name, for example one added in
    // code. The template's general font then stands in, so such a control has to scale like the
    // rest.
    const resources::ControlDescription* own = layout.control(w->objectName());
    const double points = own ? own->font(layout.font()).pointSizeF() : layout.font().pointSizeF();
    EXPECT_NEAR(w->font().pointSizeF(), points * factor, 0.01) << "the font scales with the window";

    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (!l->text().isEmpty()) {
            const QRect inside = l->contentsRect();
            // Both directions are compared because wrapping doesn't break inside a word: a word
            // wider than the label shows up as too much width, too many lines as too much height.
            // Without word wrap, line breaks in the text itself still count as lines.
            const QRect need = fm.boundingRect(QRect(QPoint(), QSize(inside.width(), 100000)),
                                               int(l->wordWrap() ? Qt::TextWordWrap : 0), l->text());
            EXPECT_LE(need.width(), inside.width()) << l->text().toStdString();
            EXPECT_LE(need.height(), inside.height()) << l->text().toStdString();
        }
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        const int indicator = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b) ? fm.height() + 6 : 6;
        EXPECT_LE(fm.horizontalAdvance(text) + indicator, b->width()) << text.toStdString();
        EXPECT_LE(fm.height(), b->height()) << text.toStdString();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        EXPECT_LE(fm.height(), e->contentsRect().height());
        EXPECT_LE(fm.horizontalAdvance(e->text()), e->contentsRect().width()) << e->text().toStdString();
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        // The style is asked for the part of the box that holds the text, so the arrow and the
        // border don't count as room. Every entry is then measured, not just the current one,
        // because the user may select any of them.
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
        EXPECT_LE(fm.height(), field.height());
        for (int i = 0; i < c->count(); ++i) {
            EXPECT_LE(fm.horizontalAdvance(c->itemText(i)), field.width()) << c->itemText(i).toStdString();
        }
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
        // Every column's title whole, the rows one line of the font high.
        QHeaderView* header = t->horizontalHeader();
        const QFontMetrics hm(header->font());
        EXPECT_NEAR(header->font().pointSizeF(), w->font().pointSizeF(), 0.01);
        EXPECT_LE(hm.height(), header->height());
        EXPECT_LE(fm.height(), t->verticalHeader()->defaultSectionSize());
        int columns = 0;
        for (int i = 0; i < header->count(); ++i) {
            const QString title = t->model()->headerData(i, Qt::Horizontal).toString();
            // sectionSizeHint() is the width the header itself wants for a title, margins
            // included. The widths are added up as well: columns of 120, 80 and 100 need a
            // viewport of at least 300 pixels, otherwise the table would have to scroll sideways.
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i)) << title.toStdString();
            columns += header->sectionSize(i);
        }
        EXPECT_LE(columns, t->viewport()->width()) << "every column in view";
    } else if (auto* v = qobject_cast<QPlainTextEdit*>(w)) {
        EXPECT_GE(v->viewport()->height(), 2 * fm.height()) << "a few lines in view";
    } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
        EXPECT_LE(fm.height(), p->height());
    }
}

// gtest builds a new fixture for each test, so each one starts with its own folder and a station
// set up in it by SetUp(). The tests get their windows from frame(), which opens the shell on that
// same folder. The station's scale is shared by the whole process, though, so a test that changes
// it must put it back.
class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::MessageBox::setTestMode(true);
        // The first start runs on the folder before any window exists; frame() later opens the
        // shell on the same path. Keep this order, so that the windows find the station already
        // set up.
        station::FirstStart(dir.path()).run();
        workstation::setLiefertag(QStringLiteral("Donnerstag"));
    }

    // The frame shown as it opens, or maximised; waits until the main
    // window has taken the space.
    std::unique_ptr<shell::StandardShellWindow> frame(bool maximised)
    {
        auto shell = std::make_unique<shell::StandardShellWindow>(dir.path());
        if (maximised)
            shell->showMaximized();
        else
            shell->show();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void, and this one returns the shell. After a failed wait the
        // function therefore goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
        if (maximised) {
            // Maximising is carried out by the window system and may take effect after the call
            // returns. Measuring straight away could still give the size of the normal window.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return shell->frameGeometry().size() == shell->screen()->availableGeometry().size(); }));
        }
        QMdiSubWindow* sub = shell->mdiArea()->subWindowList().value(0);
        // The factor depends on the main window's size, so the wait lasts until the subwindow
        // covers the whole MDI viewport. The event round that follows delivers what is still
        // queued before a caller measures anything.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sub->geometry() == shell->mdiArea()->viewport()->rect(); }))
            << "the main window fills the frame";
        QApplication::processEvents();
        return shell;
    }

    // Long texts of a real station in every field of the main window.
    static void fill(workstation::KundenOpen* w)
    {
        // Has to run before expectLaidOut(), which skips the text check for empty labels. The long
        // names, umlauts and the error message put the narrow fields to the test; short sample
        // texts would fit nearly anywhere.
        w->oDCFixedText2->setText(QStringLiteral("T12"));
        w->oDCFixedTextKKurz->setText(QStringLiteral("MÜLLER-LÜDENSCHEIDT"));
        w->oDCFixedTextKNummer->setText(QStringLiteral("104711"));
        w->oDCFixedTextKName->setText(QStringLiteral("Großbäckerei Müller-Lüdenscheidt GmbH & Co. KG"));
        w->oDCFixedTextKStrasse->setText(QStringLiteral("Hauptstraße 123"));
        w->oDCFixedTextKPLZ->setText(QStringLiteral("58511"));
        w->oDCFixedTextKOrt->setText(QStringLiteral("Lüdenscheid-Brügge"));
        w->oDCFixedTextFNummer->setText(QStringLiteral("4711"));
        w->oDCFixedTextFName->setText(QStringLiteral("Filiale Bahnhofsvorplatz Süd"));
        w->oDCFixedTextFStrasse->setText(QStringLiteral("Am Bahnhof 7"));
        w->oDCFixedTextFPLZ->setText(QStringLiteral("58507"));
        w->oDCFixedTextFOrt->setText(QStringLiteral("Lüdenscheid"));
        w->oDCFixedText15->setText(QStringLiteral("Tour 12, Donnerstag"));
        w->oDCFixedText25->setText(QStringLiteral("12.34 kg"));
        w->setProblem(workstation::KundenOpen::Problem::Port,
                      QStringLiteral("Com1-Port kann nicht geöffnet werden, bitte Neustart!"));
    }

    static QPoint origin(const workstation::KundenOpen* w, const resources::DialogTemplate& t, double factor)
    {
        // Half of the spare room goes on each side. In a window of 1024 x 700 with a scaled layout
        // of 1024 x 640 the origin is (0, 30). If rounding makes the layout larger than the
        // window, the negative rest becomes 0, so the layout starts at the edge.
        const QSize used = resources::DialogUnits(t.font(), factor).toPixels(t.rect().size());
        return QPoint(std::max(0, (w->width() - used.width()) / 2), std::max(0, (w->height() - used.height()) / 2));
    }

    TempDir dir;
};

TEST_F(Screen, TheTestRunsOnTheScreenItAskedFor)
{
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), kScreen);
}

// As it opens and maximised: the frame whole on the screen, the main window
// filling it at the largest factor its proportions allow, fonts and places
// times that factor, every text fitting.
TEST_F(Screen, TheMainWindowScalesWithTheSpaceOfItsFrame)
{
    const auto layout = resources::DialogTemplate::load(QStringLiteral("kundenOpen"));
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "as opened");
        // A new shell for each pass, destroyed at its end, so the opened and the maximised frame
        // don't exist side by side and no size carries over from one to the other.
        const auto shell = frame(maximised);
        workstation::KundenOpen* w = shell->mainWindow();
        ASSERT_NE(w, nullptr);
        fill(w);
        const double factor = w->scale();
        std::printf("main window at factor %.3f in a frame of %dx%d\n", factor, shell->frameGeometry().width(),
                    shell->frameGeometry().height());
        // The factor is worked out again from the layout's unscaled size and the window's present
        // size. A window that grew without rescaling its contents would keep an old factor and
        // fail here.
        EXPECT_DOUBLE_EQ(factor, resources::DialogUnits::fitting(layout.unscaledSize(), w->size()));
        EXPECT_DOUBLE_EQ(resources::DialogUnits::stationScale(), factor) << "the dialogs follow the window";
        // The layout fills one direction of the window exactly (up to a pixel).
        const QSize used = resources::DialogUnits(layout.font(), factor).toPixels(layout.rect().size());
        // The factor is limited by the tighter direction. A layout of 1000 x 600 in a window of
        // 1500 x 1000 could grow 1.5 times in width and 1.67 in height; it takes 1.5, fills the
        // width and leaves 100 pixels of height, which origin() splits into 50 above and 50 below.
        EXPECT_TRUE(std::abs(used.width() - w->width()) <= 1 || std::abs(used.height() - w->height()) <= 1);
        // The shell is passed as the window, but the origin belongs to the main window. The
        // controls are found at any depth below the shell and must lie within it, while their
        // positions are compared relative to their own parent.
        expectLaidOut(shell.get(), layout, factor, origin(w, layout, factor));
        // The weight and the tour in their template's type times the factor.
        EXPECT_NEAR(w->oDCFixedText25->font().pointSizeF(), 48 * factor, 0.01);
        // The unscaled sizes are written out here instead of read from the template, so a changed
        // template is noticed as well. At a factor of 1.5 the two fields have 72 and 112.5 points.
        EXPECT_NEAR(w->oDCFixedText2->font().pointSizeF(), 75 * factor, 0.01);
        if (!maximised && kScreen.width() >= 1920) {
            EXPECT_DOUBLE_EQ(factor, 1.0) << "room enough: the layout's own size";
        }
        if (!maximised && kScreen.width() < 1100) {
            EXPECT_LT(factor, 1.0) << "the layout's own size is wider than the screen";
        }
        // These branches depend on the screen's width: the wide screen must give 1.0 as opened and
        // about one and a half when maximised, the narrow one less than 1.0 as opened. On the
        // narrow screen the maximised factor is only held to the general checks above.
        if (maximised && kScreen.width() >= 1920) {
            EXPECT_GT(factor, 1.4);
            EXPECT_LT(factor, 1.6);
        }
    }
}

// Every dialog the station opens, beside the frame as it opens and
// maximised: at the station's factor as far as the screen holds it, whole
// on the screen, every text fitting.
TEST_F(Screen, EveryDialogFitsTheScreenAtTheStationsFactor)
{
    // Pairs a template's name with a way to build its dialog. The constructors take different
    // arguments, and std::function gives them one signature. The pointer returned is owned by the
    // caller, which puts it into a unique_ptr at once.
    struct Case {
        const char* layout;
        std::function<QDialog*(QWidget* owner)> make;
    };
    const QString workDir = dir.path();
    const Case cases[] = {
        {"TagOpen", [](QWidget* o) { return new workstation::TagOpen(o, [] { return kDay; }); }},
        {"TageslisteOpen", [&](QWidget* o) { return new workstation::TageslisteOpen(o, workDir, kDay); }},
        {"EinstellOpen", [&](QWidget* o) { return new workstation::EinstellOpen(o, workDir); }},
        {"DatenSich", [&](QWidget* o) { return new maintenance::DatenSich(o, workDir); }},
        {"Reorg", [&](QWidget* o) { return new maintenance::Reorg(o, workDir); }},
        {"BEE", [](QWidget* o) { return new workstation::BEE(o); }},
    };
    for (const bool maximised : {false, true}) {
        const auto shell = frame(maximised);
        const double station = shell->mainWindow()->scale();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.layout) + (maximised ? ", maximised" : ", as opened"));
            const auto layout = resources::DialogTemplate::load(QString::fromLatin1(c.layout));
            // The dialog also has the main window as its Qt parent. It is deleted at the end of
            // each round, while the shell still lives, and deregisters itself from its parent, so
            // it isn't deleted twice.
            std::unique_ptr<QDialog> dialog(c.make(shell->mainWindow()));
            // expectLaidOut() recognises the day's list by this name when it exempts its tables
            // from the fixed places, and the failure traces print it.
            dialog->setObjectName(QString::fromLatin1(c.layout));
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            const double factor = dialog->property("dialogScale").toDouble();
            EXPECT_DOUBLE_EQ(factor, layout.scale());
            EXPECT_LE(factor, station + 1e-9);
            // The 100 pixels leave room for the title bar and the desktop's own bars. At a station
            // factor of 1.5 on a screen 1080 high, a layout of 500 needs 750, less than 980, and
            // must get the full factor; one of 700 needs 1050 and may be made smaller.
            if (layout.unscaledSize().height() * station < kScreen.height() - 100) {
                EXPECT_DOUBLE_EQ(factor, station) << "room enough: the station's factor";
            }
            EXPECT_EQ(dialog->size(), resources::DialogUnits(layout.font(), factor).toPixels(layout.rect().size()));
            expectLaidOut(dialog.get(), layout, factor, QPoint());
            dialog->close();
        }
    }
}

// The lines a message box's text takes as its label wraps it.
int textLines(const QMessageBox* box)
{
    for (const QLabel* l : box->findChildren<QLabel*>()) {
        // Passes over the label that holds the icon and measures the first visible one with text.
        // A box without such a label counts as 0 lines.
        if (l->isVisibleTo(box) && l->pixmap().isNull() && !l->text().isEmpty()) {
            const QFontMetrics fm(l->font());
            const QRect need = fm.boundingRect(QRect(QPoint(), QSize(l->contentsRect().width(), 100000)),
                                               int(l->wordWrap() ? Qt::TextWordWrap : 0), l->text());
            // Several lines measure slightly less than their number times the line spacing when
            // the font has leading, so the quotient is rounded. With a spacing of 20 and a font
            // height of 18, three lines measure 58; 58 / 20 is 2.9 and gives 3.
            return int(std::lround(double(need.height()) / fm.lineSpacing()));
        }
    }
    return 0;
}

// "Stationsprüfung", beside the frame as it opens and maximised, on each
// of its pages: at the station's factor as far as the screen holds it,
// whole on the screen, every control of every page inside its page, scaled
// and with its text whole.
TEST_F(Screen, TheStationCheckFitsTheScreenOnEveryPage)
{
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "as opened");
        const auto shell = frame(maximised);
        const double station = shell->mainWindow()->scale();
        const auto layout = resources::DialogTemplate::load(QStringLiteral("StationCheck"));
        const QRect screen = shell->screen()->availableGeometry();
        maintenance::StationCheck check(shell->mainWindow(), dir.path());
        check.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
        const double factor = check.property("dialogScale").toDouble();
        std::printf("station check at factor %.3f (station %.3f): %dx%d\n", factor, station,
                    check.frameGeometry().width(), check.frameGeometry().height());
        EXPECT_DOUBLE_EQ(factor, layout.scale());
        EXPECT_LE(factor, station + 1e-9);
        if (layout.unscaledSize().height() * station < kScreen.height() - 100) {
            EXPECT_DOUBLE_EQ(factor, station) << "room enough: the station's factor";
        }
        expectLaidOut(&check, layout, factor, QPoint());
        // The tables' page as a check leaves it; the printer page asks on
        // being shown. (The scale is not started: that would open a port.)
        check.CheckTables();
        // Fatal, because the loop below takes its pages from this count. A page added to the check
        // needs this number raised and a template under the page's object name.
        ASSERT_EQ(check.oDCPages->count(), 3);
        for (int index = 0; index < check.oDCPages->count(); ++index) {
            check.oDCPages->setCurrentIndex(index);
            QWidget* page = check.oDCPages->widget(index);
            SCOPED_TRACE(page->objectName().toStdString());
            QApplication::processEvents();
            // expectControlFits() looks at the place on the screen only for visible controls, so
            // the page must really be shown first; on a page still hidden that check would be left
            // out silently.
            ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }));
            // The page's object name is also the name of its template. A page without a matching
            // template stops the test here, before its controls are compared with an empty layout.
            const auto pageLayout = resources::DialogTemplate::load(page->objectName());
            ASSERT_TRUE(pageLayout.isValid());
            EXPECT_DOUBLE_EQ(page->property("dialogScale").toDouble(), factor) << "the page takes the window's factor";
            EXPECT_NEAR(check.oDCPages->tabBar()->font().pointSizeF(), layout.font().pointSizeF() * factor, 0.01);
            // The page is whole inside the window's page area.
            EXPECT_TRUE(QRect(QPoint(), check.size()).contains(QRect(page->mapTo(&check, QPoint()), page->size())));
            // Direct children only: the viewports, headers and scroll bars inside tables and text
            // fields are parts of their control, not controls with a place and font of their own
            // in the template.
            const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            // At least as many as the template describes, since code may add further ones. The
            // loop goes over the widgets, not the template, so the added ones are measured too.
            EXPECT_GE(controls.size(), pageLayout.controls().size());
            for (QWidget* w : controls) {
                expectControlFits(w, pageLayout, factor, screen);
            }
        }
        check.reject();
    }
}

// The station's message boxes, beside the frame as it opens and
// maximised: at the station's factor (fonts, icon, buttons) as far as the
// screen holds them, whole on the screen, their whole text readable.
TEST_F(Screen, EveryMessageBoxFitsTheScreenAtTheStationsFactor)
{
    QString manyLines;
    // 80 lines on a screen 1080 high leave 13.5 pixels each even before title bar, margins and
    // buttons, so this box has to go below the station's factor. arg() replaces both places of %1
    // with the same number.
    for (int i = 1; i <= 80; ++i)
        manyLines += QStringLiteral("Zeile %1: Datei TOUREN.DBF, Satz %1 nicht lesbar\n").arg(i);
    const struct {
        const char* title;
        QString text;
        bool shrinks; // too high for the screen at the station's factor
    } texts[] = {
        {"Nachdruck", QStringLiteral("Letztes Etikett (Filiale 4711) nachdrucken?"), false},
        {"Sorry", QStringLiteral("Haben Sie vielleicht den Doppelpunkt hinter Ihren Laufwerksbuchstaben vergessen?"),
         false},
        {"Etikettendruck - Laufzeitfehler",
         QStringLiteral("Vorgang: Öffnen\nDatei: /srv/etikettendruck/station-07/daten/KUNDEN.DBF\nFehler: Die Datei "
                        "ist von einem anderen Programm gesperrt und kann nicht geöffnet werden.\n\nDer Fehler wurde "
                        "in FEHLER.LOG eingetragen.\nProgramm fortsetzen? (Nein beendet das Programm.)"),
         false},
        {"Etikettendruck", manyLines, true},
    };
    // Taken from a plain Qt box that doesn't go through the station's own maker, so it is the
    // platform's unscaled font and the expectations hold whatever font is installed.
    const double unscaled = QMessageBox().font().pointSizeF();
    for (const bool maximised : {false, true}) {
        const auto shell = frame(maximised);
        const double station = shell->mainWindow()->scale();
        const QRect screen = shell->screen()->availableGeometry();
        for (const auto& t : texts) {
            for (const auto icon : {QMessageBox::Information, QMessageBox::Warning}) {
                SCOPED_TRACE(std::string(t.title) + (icon == QMessageBox::Warning ? ", asking" : "") +
                             (maximised ? ", maximised" : ", as opened"));
                const auto buttons = icon == QMessageBox::Warning ? QMessageBox::Yes | QMessageBox::No
                                                                  : QMessageBox::StandardButtons(QMessageBox::Ok);
                const auto box = ui::MessageBox::make(shell->mainWindow(), icon, QString::fromUtf8(t.title), t.text,
                                                      buttons, QMessageBox::NoButton);
                box->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
                QApplication::processEvents();
                const double factor = box->property("dialogScale").toDouble();
                // The side of the same icon in a plain box, as the measure for the scaled one
                // below. An icon of 32 pixels has to come out at 48 with a factor of 1.5, give or
                // take one pixel for rounding.
                const int iconSide = QMessageBox(icon, QString(), QString()).iconPixmap().width();
                std::printf("%s at factor %.3f (station %.3f): %dx%d\n", t.title, factor, station,
                            box->frameGeometry().width(), box->frameGeometry().height());
                EXPECT_TRUE(screen.contains(box->frameGeometry()));
                if (t.shrinks) {
                    EXPECT_LT(factor, station);
                } else {
                    EXPECT_DOUBLE_EQ(factor, station) << "room enough: the station's factor";
                }
                const resources::DialogUnits du(QMessageBox().font(), factor);
                // Hides the array of the same name from here to the end of the round; the loop
                // over the array has already bound its range, so it isn't affected. Exactly one
                // label with text is expected: none would mean that nothing was measured.
                int texts = 0;
                for (QLabel* l : box->findChildren<QLabel*>()) {
                    if (!l->isVisibleTo(box.get()))
                        continue;
                    if (!l->pixmap().isNull()) {
                        EXPECT_NEAR(l->pixmap().width(), iconSide * factor, 1.0) << "the icon scales";
                        continue;
                    }
                    if (l->text().isEmpty())
                        continue;
                    ++texts;
                    EXPECT_NEAR(l->font().pointSizeF(), unscaled * factor, 0.01) << "the font scales";
                    EXPECT_TRUE(screen.contains(onScreen(l)));
                    // Every line whole: as wrapped into the label's width,
                    // no word wider than it and all lines within its height.
                    const QFontMetrics fm(l->font());
                    const QRect room = l->contentsRect();
                    const QRect need = fm.boundingRect(QRect(QPoint(), QSize(room.width(), 100000)),
                                                       int(l->wordWrap() ? Qt::TextWordWrap : 0), l->text());
                    EXPECT_LE(need.width(), room.width());
                    EXPECT_LE(need.height(), room.height());
                }
                EXPECT_EQ(texts, 1) << "the box's text";
                // A larger factor makes the box wider, not its text longer:
                // no more lines than the same box unscaled.
                if (!t.shrinks) {
                    // The scale is shared by the whole process, so it is set to 1.0 just for
                    // making the comparison box and put back at once. The ASSERT further down may
                    // leave the test early; restoring only after it could leave later windows at
                    // the wrong scale.
                    resources::DialogUnits::setStationScale(1.0);
                    const auto plain = ui::MessageBox::make(shell->mainWindow(), icon, QString::fromUtf8(t.title),
                                                            t.text, buttons, QMessageBox::NoButton);
                    resources::DialogUnits::setStationScale(station);
                    plain->show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.get()));
                    QApplication::processEvents();
                    EXPECT_LE(textLines(box.get()), textLines(plain.get()))
                        << textLines(box.get()) << " lines at " << factor << ", " << textLines(plain.get())
                        << " unscaled";
                    plain->close();
                }
                for (QAbstractButton* b : box->buttons()) {
                    // The smallest button is given in dialog units of the message box's font and
                    // converted with the box's factor, so the limit grows and shrinks with the
                    // box.
                    EXPECT_GE(b->width(), du.x(50));
                    EXPECT_GE(b->height(), du.y(14));
                    EXPECT_NEAR(b->font().pointSizeF(), unscaled * factor, 0.01);
                    // text() returns a copy, so removing the mnemonic mark here doesn't change the
                    // button.
                    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text().remove(u'&')) + 6, b->width());
                    EXPECT_TRUE(screen.contains(onScreen(b)));
                }
                box->close();
            }
        }
    }
}

// The folder the day's list is saved into is chosen in Qt's own dialog at
// the station's factor: whole on the screen, its fonts scaled, its labels
// and buttons whole.
TEST_F(Screen, TheDayListsFolderChooserTakesTheStationsFactor)
{
    const double unscaled = QFileDialog().font().pointSizeF();
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "as opened");
        const auto shell = frame(maximised);
        const double station = shell->mainWindow()->scale();
        const QRect screen = shell->screen()->availableGeometry();
        const auto dialog = workstation::TageslisteOpen::folderDialog(shell->mainWindow(), dir.path());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QApplication::processEvents();
        std::printf("folder dialog at factor %.3f: %dx%d\n", dialog->property("dialogScale").toDouble(),
                    dialog->frameGeometry().width(), dialog->frameGeometry().height());
        // Unlike the message boxes, this dialog has no case in which it may shrink: it must have
        // the station's factor exactly and still lie whole on the screen.
        EXPECT_DOUBLE_EQ(dialog->property("dialogScale").toDouble(), station);
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
        // The plain dialog's preferred size times the factor, cut to the screen. The 64 pixels of
        // tolerance allow for the frame and the desktop's bars: a preferred size of 600 x 400 at
        // 1.5 gives 900 x 600, and at least 836 x 536 is accepted.
        const QSize proportional = (QFileDialog().sizeHint() * station).boundedTo(screen.size());
        EXPECT_GE(dialog->width(), proportional.width() - 64);
        EXPECT_GE(dialog->height(), proportional.height() - 64);
        int checked = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            // Hidden parts and those of no width have nothing to measure. Children that are
            // windows of their own, such as popups, have their own place and are left out.
            if (!w->isVisible() || w->width() == 0 || w->isWindow())
                continue;
            SCOPED_TRACE(w->metaObject()->className() + (" " + w->objectName().toStdString()));
            ++checked;
            EXPECT_TRUE(screen.contains(onScreen(w)));
            EXPECT_NEAR(w->font().pointSizeF(), unscaled * station, 0.01) << "the font scales";
            const QFontMetrics fm(w->font());
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && !l->wordWrap()) {
                EXPECT_LE(fm.horizontalAdvance(l->text().remove(u'&')), l->contentsRect().width())
                    << l->text().toStdString();
            }
            if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
                EXPECT_LE(fm.horizontalAdvance(b->text().remove(u'&')) + 6, b->width()) << b->text().toStdString();
            }
            // "sidebar" is the object name Qt gives the list of places inside its file dialog. It
            // is part of Qt's internals: should it change there, this check would no longer run,
            // without any failure to show it.
            if (auto* v = qobject_cast<QListView*>(w); v && v->objectName() == QLatin1String("sidebar")) {
                EXPECT_GE(v->viewport()->width(), v->sizeHintForColumn(0)) << "every place's name whole";
            }
            if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal) {
                for (int i = 0; i < h->count(); ++i) {
                    EXPECT_GE(h->sectionSize(i), h->sectionSizeHint(i)) << "column " << i << " whole";
                }
            }
        }
        // Makes sure the loop really met the widgets of Qt's own dialog. A native dialog of the
        // platform would have no such children, and all the checks above would pass unseen.
        EXPECT_GT(checked, 5);
        dialog->close();
    }
}

// Many tours on one day: the tours' table takes the rows it needs, and the
// sums stand in view without scrolling.
TEST_F(Screen, TheDayListShowsItsSumsWithoutScrolling)
{
    int second = 0;
    // Each call of the clock gives a time one second later, from 08:00:00 on, so entries keep
    // their order and no two calls return the same moment. The counter is captured by reference
    // and must be declared before the journal, so that it outlives it.
    const station::ParcelJournal journal(dir.path(), [&] { return QDateTime(kDay, QTime(8, 0).addSecs(second++)); });
    for (const int tours : {2, 7, 12}) {
        SCOPED_TRACE(tours);
        for (int t = 1; t <= tours; ++t) {
            station::JournalEntry e;
            e.liefertag = QStringLiteral("Samstag");
            e.finr = QString::number(100 + t);
            e.kunr = 1;
            // The journal is not emptied between the rounds, so the tour numbers must differ: the
            // rounds write 201 to 202, 701 to 707 and 1201 to 1212. Together that makes 2, then 9,
            // then 21 different tours, more than the round's own number suggests.
            e.tour = QStringLiteral("%1").arg(t + tours * 100);
            e.gewicht = QStringLiteral("1.00 kg");
            e.drucker = station::ParcelJournal::kReportFile;
            e.ergebnis = station::ParcelJournal::kPdf;
            journal.append(e);
        }
        // One discarded entry without a tour in each round, so the list also has to deal with
        // labels that belong to no tour.
        station::JournalEntry dropped;
        dropped.finr = QStringLiteral("999");
        dropped.ergebnis = station::ParcelJournal::kDiscarded;
        journal.append(dropped);

        const auto shell = frame(false);
        workstation::TageslisteOpen list(shell->mainWindow(), dir.path(), kDay);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        QTableWidget* table = list.oDCTourTable;
        const int rows = table->rowCount();
        // The last two rows are looked at below, and at least one tour must stand above them. This
        // also keeps rows - 2 a valid index.
        ASSERT_GE(rows, 3);
        for (const int row : {rows - 2, rows - 1}) {
            // visualItemRect() gives the cell in viewport coordinates, so it can be compared with
            // the viewport's rectangle directly. The list has just been opened and nothing has
            // scrolled it, so a cell inside is in view from the start.
            const QRect cell = table->visualItemRect(table->item(row, 0));
            EXPECT_TRUE(table->viewport()->rect().contains(cell)) << "row " << row << " of " << rows;
        }
        EXPECT_EQ(table->item(rows - 2, 0)->text(), QStringLiteral("Summe"));
        // The day's labels below keep rows of their own, inside the dialog.
        EXPECT_GE(list.oDCEntryTable->y(), table->geometry().bottom());
        EXPECT_LE(list.oDCEntryTable->geometry().bottom(), list.oCCPushButton1->y());
        // However many tours the upper table holds, the entries' table keeps the height of four of
        // its rows, its own header included. With rows of 24 pixels it must be at least 96 high.
        EXPECT_GE(list.oDCEntryTable->height(), 4 * list.oDCEntryTable->verticalHeader()->defaultSectionSize());
        list.close();
    }
}

} // namespace
