// The rules of the dialog key guard on a plain modal dialog with a line and
// a default button: which keys reach the line, which end the dialog, and
// which scans it keeps as dropped, with the keys posted to the dialog's
// window as the window system hands them over, each with its event time.

#include "ui/DialogKeyGuard.h"
#include "tests/support/KeyBurst.h"
#include "ui/KeyTime.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

struct Key {
    QChar c; // '\r' Enter, '\x1b' Escape
    quint32 gap; // milliseconds after the key before (or after the start)
};

TEST(DialogKeyGuard, ScannerBurstsNeverAnswerAndHandTypedKeysDo)
{
    struct Case {
        const char* name;
        qint64 after; // milliseconds after the dialog appeared
        quint32 start; // event time of the first key
        QList<Key> keys;
        const char* line; // what the line holds afterwards
        bool ended;
        QStringList dropped;
    };
    const Case cases[] = {
        {"typed by hand, then Enter", 600, 1000, {{u'1', 0}, {u'2', 80}, {u'\r', 120}}, "12", true, {}},
        {"a scan", 600, 2000, {{u'4', 0}, {u'7', 1}, {u'1', 1}, {u'1', 1}, {u'\r', 2}}, "", false, {"4711"}},
        {"two characters and Enter within the gap", 600, 3000, {{u'1', 0}, {u'2', 5}, {u'\r', 5}}, "", false, {"12"}},
        {"two scans in a row",
         600,
         9000,
         {{u'1', 0}, {u'2', 1}, {u'3', 1}, {u'\r', 1}, {u'4', 3}, {u'5', 1}, {u'6', 1}, {u'\r', 1}},
         "",
         false,
         {"123", "456"}},
        {"Enter just after a key", 600, 4000, {{u'1', 0}, {u'\r', 10}}, "1", false, {}},
        {"Escape just after a key", 600, 5000, {{u'1', 0}, {QChar(0x1b), 10}}, "1", false, {}},
        {"a key as the dialog appears", 100, 6000, {{u'5', 0}}, "", false, {}},
        {"Enter as the dialog appears", 100, 7000, {{u'\r', 0}}, "", false, {}},
        {"a scan as the dialog appears", 0, 8000, {{u'4', 0}, {u'7', 1}, {u'1', 1}, {u'\r', 1}}, "", false, {"471"}},
        // (Time 0 is no time at all: keys a program makes carry it.)
        {"a scan across the key clock's wrap",
         600,
         0xFFFFFFFDu,
         {{u'4', 0}, {u'7', 2}, {u'1', 2}, {u'1', 2}, {u'\r', 2}},
         "",
         false,
         {"4711"}},
        {"hand typing across the wrap", 600, 0xFFFFFFF0u, {{u'1', 0}, {u'2', 100}, {u'\r', 100}}, "12", true, {}},
    };
    qint64 clock = 1'000'000;
    ui::DialogKeyGuard::setClock([&] { return clock; });
    ui::DialogKeyGuard guard;
    EXPECT_EQ(ui::DialogKeyGuard::current(), &guard);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock += 100'000;
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* line = new QLineEdit(&dialog);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        layout->addWidget(line);
        layout->addWidget(ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.setModal(true);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        line->setFocus();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), line);

        clock += c.after;
        quint32 time = c.start;
        for (const Key& k : c.keys) {
            time += k.gap;
            postKeys(dialog.windowHandle(), QString(k.c), time);
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(line->text(), QString::fromLatin1(c.line));
        EXPECT_EQ(dialog.isVisible(), !c.ended);
        QStringList dropped;
        for (const auto& d : guard.takeDropped())
            dropped << d.text;
        EXPECT_EQ(dropped, c.dropped);
    }
    ui::DialogKeyGuard::setClock({});
}

TEST(KeyTime, DifferencesHoldAcrossTheWrap)
{
    struct Case {
        quint64 a, b;
        qint32 difference;
    };
    const Case cases[] = {
        {1030, 1000, 30},
        {1000, 1030, -30},
        {5, 0xFFFFFFFBu, 10}, // five after the wrap, five before it
        {0xFFFFFFFBu, 5, -10},
        {(quint64(1) << 32) + 5, 0xFFFFFFFFu, 6}, // a 64-bit time past 2^32 counts in 32 bits
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(ui::keyTimeDifference(c.a, c.b), c.difference);
    }
}

} // namespace
