// Every writer of the station that replaces a whole file writes it beside
// the old one under the one part-written name, so that what a process
// killed at that moment leaves is cleared away by the next start.

#include "files/PartWritten.h"
#include "designer/DesignerWindow.h"
#include "designer/ElementModel.h"
#include "designer/LabelCanvas.h"
#include "designer/PropertyPanel.h"
#include "maintenance/IndexRebuild.h"
#include "maintenance/StagingArea.h"
#include "report/RpReport.h"
#include "station/DayList.h"
#include "station/StationDirectory.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/files/KillAtRename.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/TempDir.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

// One text field bound to VNAME, the variable the printing writer sets. The same text serves as
// the label in each station folder and as the template outside it.
const QString kLabel = QStringLiteral("label width=60 height=40\n"
                                      "text x=2 y=2 width=56 height=8 size=12 value=\"{VNAME:trim}\"\n");

// Each writer works in a fresh station folder while its renames are watched. The file about to be
// renamed is kept under a second name, and that copy must carry a part-written name and be removed
// by the clean-up.
TEST(PartWritten, WhatEveryWriterLeavesWhenKilledIsClearedAwayAtTheNextStart)
{
    ui::MessageBox::setTestMode(true);
    // Holds the picture and the template that two of the writers bring in; they lie outside the
    // station folder, so that there is something to copy.
    TempDir outside;
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(outside.file(QStringLiteral("Stempel.png")), "PNG"));
    outside.write(QStringLiteral("Label.RPT"), kLabel.toUtf8());

    // An ASSERT inside one of these functions leaves only that function; the checks in the loop
    // below still run for the writer.
    const struct {
        const char* writer;
        std::function<void(const QString& dir)> writes;
    } writers[] = {
        {"a table's copy",
         [](const QString& dir) { tables::DBServer(dir + "/KUNDEN.DBF").CopyDB(dir + "/KOPIE.DBF"); }},
        {"a pack",
         [](const QString& dir) {
             // Switched on before the table is opened and off again at the end, because the
             // setting belongs to no single table and would carry over to the writers after this
             // one.
             tables::SetExclusive(true);
             tables::DBUseArea(dir + "/KUNDEN.DBF");
             tables::DBPack();
             tables::DBCloseArea();
             tables::SetExclusive(false);
         }},
        {"an index build",
         [](const QString& dir) {
             tables::DBUseArea(dir + "/KUNDEN.DBF");
             tables::DBCreateIndex(dir + "/NEU.NTX", QStringLiteral("KUNR"));
             tables::DBCloseArea();
         }},
        {"a new table",
         [](const QString& dir) {
             tables::DBCreate(dir + "/NEU.DBF", {{"A", 'C', 2, 0}});
         }},
        {"the replacement's journal", [](const QString& dir) { maintenance::IndexRebuild(dir).run(); }},
        {"REPORT.PRN and its reprint",
         [](const QString& dir) {
             report::RpReport label(dir + "/Label.RPT", dir);
             label.PrinterDevice().SetPrinterToDefault();
             label.SetVariableValue(QStringLiteral("VNAME"), QStringLiteral("Kunde"));
             ASSERT_TRUE(label.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"),
                                     QStringLiteral("Druck Etikett ...")));
             // Checked before the reprint, which dereferences the label kept from the first print.
             ASSERT_TRUE(label.printedLabel());
             EXPECT_EQ(report::LabelOutput::reprint(*label.printedLabel(), dir, QStringLiteral("REPORT.PRN"), {},
                                                    report::errorLogSink(dir))
                           .outcome,
                       report::LabelDelivery::Outcome::Saved);
         }},
        {"the day's list",
         [](const QString& dir) {
             const station::DayList list(QDate(2026, 3, 2), {});
             ASSERT_TRUE(list.writeCsv(dir + "/Tagesliste.csv"));
             ASSERT_TRUE(list.writePdf(dir + "/Tagesliste.pdf"));
         }},
        {"the designer's save",
         [](const QString& dir) {
             // Saved under the name it was opened from, so that the save replaces a file that
             // exists.
             designer::DesignerWindow window(dir);
             ASSERT_TRUE(window.openFile(dir + "/Label.RPT"));
             ASSERT_TRUE(window.saveAs(dir + "/Label.RPT"));
         }},
        {"the designer's picture copy",
         [&outside](const QString& dir) {
             designer::DesignerWindow window(dir);
             ASSERT_TRUE(window.openFile(dir + "/Label.RPT"));
             ASSERT_GE(window.editor()->add(designer::ElementKind::Image, {10, 10}), 0);
             // Lets pending events run after the new element is added, so that the panel can
             // follow before its button is looked for.
             QApplication::processEvents();
             // Stands in for the file dialog and names the picture outside the station folder.
             window.properties()->setImageChooser([&] { return outside.file(QStringLiteral("Stempel.png")); });
             QToolButton* choose = nullptr;
             for (auto* button : window.properties()->findChildren<QToolButton*>())
                 if (button->accessibleName() == u"Bilddatei wählen")
                     choose = button;
             ASSERT_TRUE(choose);
             // The answer has to be in place before the click, since the question comes up while
             // click() is still running.
             ui::MessageBox::setNextAnswer(QMessageBox::Yes);
             choose->click();
             ASSERT_TRUE(QFile::exists(dir + "/Stempel.png"));
         }},
        {"the template copied in at start",
         [&outside](const QString& dir) {
             // The station folder already has a label, so it is removed first; templateCopied then
             // confirms that the copy took place.
             ASSERT_TRUE(QFile::remove(dir + "/Label.RPT"));
             ASSERT_TRUE(
                 station::StationDirectory::prepare(dir, {outside.file(QStringLiteral("Label.RPT"))}).templateCopied);
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        TempDir dir;
        // The station is written before the watch begins, so that no rename made by this
        // preparation is counted as the writer's.
        fixture::writeStation(dir.path(), {{1, QStringLiteral("Kunde 1"), false}, {2, QStringLiteral("Kunde 2"), true}},
                              {{"1", "1", QStringLiteral("Filiale 1"), "1", "A", false}});
        dir.write(QStringLiteral("Label.RPT"), kLabel.toUtf8());
        // At each rename into the working directory the file being renamed
        // is what a kill at this moment would leave: a second name of it is
        // kept in a folder of its own.
        TempDir left;
        QStringList seen;
        // A hard link keeps the content reachable after the rename has taken the old name away.
        // Only renames with both names directly in the station folder count; those in other
        // folders or across folders are passed over.
        killat::watch([&](const char* from, const char* to) {
            const QFileInfo source(QFile::decodeName(from));
            if (source.absolutePath() != QFileInfo(dir.path()).absoluteFilePath() ||
                QFileInfo(QFile::decodeName(to)).absolutePath() != source.absolutePath())
                return;
            seen << source.fileName();
            ::link(from, QFile::encodeName(left.file(source.fileName())).constData());
        });
        w.writes(dir.path());
        // Ends the watch before the checks, and before the folders and the list it holds by
        // reference go out of scope.
        killat::watch({});
        // Without this a writer that wrote straight into its target would pass, as two empty lists
        // are equal.
        ASSERT_FALSE(seen.isEmpty()) << "no file was replaced";
        for (const QString& name : seen)
            EXPECT_TRUE(files::isPartWritten(name)) << name.toStdString();
        QStringList removed = maintenance::StagingArea::removeLeftovers(left.path());
        // Both lists are sorted because the order in which the clean-up reports names need not be
        // the order of the renames.
        removed.sort();
        seen.sort();
        EXPECT_EQ(removed, seen);
        // Looks at the folder itself, hidden files included, and so does not rely on the
        // clean-up's own list of what it removed.
        EXPECT_EQ(QDir(left.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // Test mode holds for the whole process, so it is switched off again for the tests that
    // follow.
    ui::MessageBox::setTestMode(false);
}

} // namespace
