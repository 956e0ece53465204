/*
 * Puts a template, and where needed an ARTP file, into a temporary folder, runs RpReport on it and
 * judges the run by what it leaves: REPORT.PRN, FEHLER.LOG and the last message. The files must be
 * there before the report is built, since validity is asked straight after construction; variables
 * are set before printing. The runs that print count on there being no default printer, so that a
 * good label ends as a PDF in REPORT.PRN. Others call renderToPdf and read the words and barcodes
 * back from the file.
 */
#include "report/RpReport.h"
#include "tests/report/ArtpFixture.h"
#include "tests/report/PdfProbe.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::literals;

using report::RpReport;

namespace {

// A good template, 60 by 40 mm, with one field from a variable and one from the ARTP record. The
// fixed word "Filiale" stays even when the record gives nothing, which lets a test tell an empty
// placeholder from a field that was not drawn.
const QString kMinimal = QStringLiteral("label width=60 height=40\n"
                                        "text x=2 y=2 width=56 height=8 size=12 value=\"{VNAME:trim}\"\n"
                                        "text x=2 y=12 width=56 height=8 size=12 value=\"Filiale {ARTP.FINR:trim}\"\n");

// Prints with the arguments the tests share. REPORT.PRN is given as a bare name and lands in the
// folder handed to the constructor; the last argument comes back as the title of the PDF.
bool print(RpReport& r)
{
    return r.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"),
                   QStringLiteral("Druck Etikett ..."));
}

// Reads the title through the external program pdfinfo. Without that program, or without a title
// in its output, the result is empty and a comparison with the expected title fails.
QString pdfTitle(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // The label "Title:" is six characters long; what follows it is padded with blanks, hence
        // mid(6) and then trimmed().
        if (line.startsWith(QStringLiteral("Title:")))
            return line.mid(6).trimmed();
    }
    return {};
}

// Keeps the order in which PdfProbe returns the words and drops everything else about them, so
// comparisons with this list depend on the order as well as on the texts.
QStringList wordTexts(const QString& pdf)
{
    QStringList out;
    for (const PdfWord& w : PdfProbe::words(pdf))
        out << w.text;
    return out;
}

} // namespace

// Each case damages the template in one way, and the outcome must be the same for all of them: not
// valid, nothing printed, no REPORT.PRN, one line in the log. Only the reason in that line
// differs.
TEST(RpReport, DamagedTemplatesAreNotValidAndLogTheirReason)
{
    struct Case {
        const char* name;
        std::optional<std::string_view> content; // none: no file at all
        const char* reason; // part of the FEHLER.LOG line
    };
    // The reason is a fragment that has to occur somewhere in the log line. The binary case needs
    // its sv suffix: with it the content is nine bytes including the two NULs, while a plain
    // literal would end at the first NUL after five. In the case that is not UTF-8, the byte F6 is
    // a Latin-1 "ö", which is no valid sequence in UTF-8.
    const Case cases[] = {
        {"missing file", std::nullopt, "Datei fehlt"},
        {"empty file", "", "keine Zeile \"label"},
        {"only comments", "# nur ein Kommentar\n", "keine Zeile \"label"},
        {"binary template of the old designer", "RPT\x01\x02\0\0\xff\xfe"sv, "keine Textdatei"},
        {"not UTF-8", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 value=\"K\xf6ln\"\n", "keine Textdatei"},
        {"unknown element", "label width=10 height=10\ncircle x=1 y=1\n", "Zeile 2: unbekanntes Element \"circle\""},
        {"label twice", "label width=10 height=10\nlabel width=10 height=10\n", "Zeile 2: \"label\" doppelt"},
        {"label without height", "label width=10\n", "Zeile 1: \"label\" braucht height="},
        {"length with other unit", "label width=4in height=6in\n", "Zeile 1: width=4in ist keine L"},
        {"zero label width", "label width=0 height=10\n", "muss gr"},
        {"unknown attribute", "label width=10 height=10 colour=red\n", "kennt colour= nicht"},
        {"attribute twice", "label width=10 height=10 width=20\n", "width= doppelt"},
        {"unclosed quote", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 value=\"abc\n",
         "nicht geschlossen"},
        {"unknown symbology", "label width=10 height=10\nbarcode x=1 y=1 width=5 height=5 symbology=CODE129 value=1\n",
         "symbology=CODE129 kennt zint nicht"},
        {"unknown placeholder", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 value=\"{VGEWICHT}\"\n",
         "unbekannter Platzhalter {VGEWICHT}"},
        {"bad alignment", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 align=middle value=a\n",
         "align=middle"},
        {"bad weight", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 weight=heavy value=a\n",
         "weight=heavy"},
        {"image outside the working directory",
         "label width=10 height=10\nimage x=1 y=1 width=5 height=5 file=../logo.png\n", "nur ein Dateiname"},
        {"text without value", "label width=10 height=10\ntext x=1 y=1 width=5 height=5\n", "braucht value="},
        {"unknown fit", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 fit=squeeze value=a\n",
         "fit=squeeze: erlaubt sind cut, shrink, wrap"},
        {"least size without fitting", "label width=10 height=10\ntext x=1 y=1 width=5 height=5 min-size=6 value=a\n",
         "min-size= gilt nur mit fit=shrink oder fit=wrap"},
        {"least size above the size",
         "label width=10 height=10\ntext x=1 y=1 width=5 height=5 size=8 fit=shrink min-size=9 value=a\n",
         "min-size=9 ist größer als size=8"},
        {"turned by 45 degrees", "label width=10 height=10\nbox x=1 y=1 width=5 height=5 rotate=45\n",
         "rotate=45: erlaubt sind 0, 90, 180, 270"},
        {"module of no width",
         "label width=10 height=10\nbarcode x=1 y=1 width=5 height=5 symbology=CODE128 module=0 value=1\n",
         "module=0 muss größer als 0 sein"},
        {"unknown placeholder option",
         "label width=10 height=10\ntext x=1 y=1 width=5 height=5 value=\"{VNAME:lower}\"\n",
         "unbekannte Angabe \":lower\" in {VNAME:lower}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // An empty string_view still writes a file of no bytes; only nullopt leaves the template
        // out. The two give different reasons.
        if (c.content)
            dir.write(QStringLiteral("Label.RPT"), QByteArray(c.content->data(), qsizetype(c.content->size())));
        RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
        // A refused template must still take the printer and the variables without trouble,
        // because the refusal is meant to show in IsValid() and print(), not in the calls between
        // them.
        r.PrinterDevice().SetPrinterToDefault();
        r.SetVariableValue(QStringLiteral("VNAME"), QStringLiteral("x"));
        EXPECT_FALSE(r.IsValid());
        EXPECT_FALSE(print(r));
        // The window's error line has this to show.
        EXPECT_EQ(r.lastMessage(), QStringLiteral("Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt "
                                                  "(Einzelheiten in FEHLER.LOG)"));
        r.Close();
        // Checked after Close(), so that neither printing nor closing an invalid report may create
        // the file.
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))));
        const QString log = QString::fromUtf8(dir.read(QStringLiteral("FEHLER.LOG")));
        // Construction, the failed print and Close() together log the reason once. A second line
        // would mean that print() reports the template's fault again.
        EXPECT_EQ(log.count(u'\n'), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Label.RPT"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.reason))) << log.toStdString();
    }
}

// A FEHLER.LOG that takes no line: no sentence points there, and the
// renderer says that its lines were lost, for the main window's error line.
TEST(RpReport, ALogThatCannotBeWrittenIsNeverPointedToAndIsSaid)
{
    // The first two cases fail at construction, the third while printing, and the fourth prints
    // but has something to log. In the third, a Code 128 of 13 digits needs more than a hundred
    // modules, which leaves less than 0.03 mm for each in a box 3 mm wide. In the fourth the
    // message never points to the log, even when the log is written.
    const struct {
        const char* what;
        const char* label; // nullptr: none at all
        bool valid;
        const char* message; // without the pointer to FEHLER.LOG
        bool pointsToLog; // when the log is written
    } cases[] = {
        {"a template that does not parse", "label width=10\n", false,
         "Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt", true},
        {"no template", nullptr, false, "Etikettenvorlage Label.RPT fehlerhaft – kein Etikett gedruckt", true},
        {"a barcode too large for its box",
         "label width=20 height=10\nbarcode x=0 y=0 width=3 height=5 symbology=CODE128 value=\"0123456789012\"\n", true,
         "Strichcode passt nicht in sein Feld – kein Etikett gedruckt", true},
        {"a picture that is missing, the label kept",
         "label width=20 height=10\nimage x=0 y=0 width=5 height=5 file=fehlt.png\n", true,
         "Kein Standarddrucker – Etikett als PDF in REPORT.PRN gespeichert", false},
    };
    for (const auto& c : cases) {
        for (bool logWritable : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (logWritable ? "" : ", FEHLER.LOG a folder"));
            TempDir dir;
            if (c.label)
                dir.write(QStringLiteral("Label.RPT"), c.label);
            if (!logWritable) {
                // A folder under the log's name makes opening it for writing fail whatever the
                // permissions are, so the case also holds when the tests run as root.
                ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("FEHLER.LOG")));
            }
            RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
            // An invalid report already has its message after construction, so only valid ones are
            // printed before the message is compared.
            EXPECT_EQ(r.IsValid(), c.valid);
            if (r.IsValid())
                print(r);
            const QString message = QString::fromUtf8(c.message);
            EXPECT_EQ(r.lastMessage(), logWritable && c.pointsToLog
                                           ? message + QStringLiteral(" (Einzelheiten in FEHLER.LOG)")
                                           : message);
            // Holds for every case because each has at least one line to log, the kept label with
            // its missing picture included.
            EXPECT_EQ(r.logFailed(), !logWritable);
            if (logWritable) {
                EXPECT_FALSE(dir.read(QStringLiteral("FEHLER.LOG")).isEmpty()) << "the reason is there";
            }
        }
    }
}

// The whole path of a label without a printer. Keeping it as a PDF counts as success: print()
// returns true, and the message says where the label went.
TEST(RpReport, WithoutDefaultPrinterTheLabelIsKeptAsPdf)
{
    TempDir dir;
    dir.write(QStringLiteral("Label.RPT"), kMinimal.toUtf8());
    writeArtp(dir.path(), {{QStringLiteral("FINR"), QStringLiteral("4711")}});
    RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
    r.PrinterDevice().SetPrinterToDefault();
    // SetPrinterToDefault() finds nothing here because the test program's main points CUPS_SERVER
    // at a socket that does not exist.
    EXPECT_FALSE(r.PrinterDevice().hasPrinter());
    r.SetVariableValue(QStringLiteral("VNAME"), QStringLiteral("Kiosk Sonnenschein  "));
    ASSERT_TRUE(r.IsValid());
    EXPECT_TRUE(print(r));
    EXPECT_EQ(r.lastMessage(), QStringLiteral("Kein Standarddrucker – Etikett als PDF in REPORT.PRN gespeichert"));
    r.Close();

    const QString prn = dir.file(QStringLiteral("REPORT.PRN"));
    EXPECT_TRUE(dir.read(QStringLiteral("REPORT.PRN")).startsWith("%PDF"));
    // The words come in the order of the template's two fields, with the variable's value first
    // and the branch number from ARTP last.
    EXPECT_EQ(wordTexts(prn), (QStringList{QStringLiteral("Kiosk"), QStringLiteral("Sonnenschein"),
                                           QStringLiteral("Filiale"), QStringLiteral("4711")}));
    EXPECT_EQ(pdfTitle(prn), QStringLiteral("Druck Etikett ..."));
    // A missing default printer is told in the message only and is no entry for the log.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("FEHLER.LOG"))));
}

// Validity is asserted before Close(), so the refusal afterwards comes from closing and not from
// the template.
TEST(RpReport, AClosedReportPrintsNothing)
{
    TempDir dir;
    dir.write(QStringLiteral("Label.RPT"), kMinimal.toUtf8());
    RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
    ASSERT_TRUE(r.IsValid());
    r.Close();
    EXPECT_FALSE(r.IsValid());
    EXPECT_FALSE(print(r));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("REPORT.PRN"))));
}

// The file on disk is label.rpt while Label.RPT is asked for. On a file system that tells case
// apart, opening the given path directly would fail.
TEST(RpReport, TemplateNameMatchesWithoutRegardToCase)
{
    TempDir dir;
    dir.write(QStringLiteral("label.rpt"), kMinimal.toUtf8());
    RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
    EXPECT_TRUE(r.IsValid());
}

// A missing ARTP.DBF does not stop the label: {ARTP.FINR:trim} becomes empty and "Filiale" stands
// alone, but the log names the file.
TEST(RpReport, MissingArtpPrintsEmptyFieldsAndSaysSo)
{
    TempDir dir;
    dir.write(QStringLiteral("Label.RPT"), kMinimal.toUtf8());
    RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
    r.SetVariableValue(QStringLiteral("VNAME"), QStringLiteral("Kiosk"));
    ASSERT_TRUE(r.renderToPdf(dir.file(QStringLiteral("out.pdf"))));
    EXPECT_EQ(wordTexts(dir.file(QStringLiteral("out.pdf"))),
              (QStringList{QStringLiteral("Kiosk"), QStringLiteral("Filiale")}));
    const QString log = QString::fromUtf8(dir.read(QStringLiteral("FEHLER.LOG")));
    EXPECT_TRUE(log.contains(QStringLiteral("ARTP.DBF"))) << log.toStdString();
}

// EANX encodes digits, so zint refuses "Kiosk". The same value also feeds the text field, whose
// word shows that the rest of the label was drawn. A barcode that is too large for its box is
// treated differently: there print() gives up the whole label.
TEST(RpReport, ABarcodeZintRefusesIsLeftOutAndLogged)
{
    TempDir dir;
    dir.write(QStringLiteral("Label.RPT"), "label width=60 height=40\n"
                                           "text x=2 y=2 width=56 height=8 value=\"{VNAME}\"\n"
                                           "barcode x=2 y=12 width=56 height=20 symbology=EANX value=\"{VNAME}\"\n");
    RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
    r.SetVariableValue(QStringLiteral("VNAME"), QStringLiteral("Kiosk"));
    ASSERT_TRUE(r.renderToPdf(dir.file(QStringLiteral("out.pdf"))));
    EXPECT_EQ(wordTexts(dir.file(QStringLiteral("out.pdf"))), QStringList{QStringLiteral("Kiosk")});
    EXPECT_TRUE(PdfProbe::barcodes(dir.file(QStringLiteral("out.pdf"))).isEmpty());
    const QString log = QString::fromUtf8(dir.read(QStringLiteral("FEHLER.LOG")));
    EXPECT_TRUE(log.contains(QStringLiteral("Strichcode \"Kiosk\" nicht gedruckt: zint:"))) << log.toStdString();
}

// REPORT.PRN is written beside and renamed into place: a reader (or a kill
// halfway) never sees it half-written. A new file gets what the umask
// allows, a replaced one keeps its permissions.
TEST(RpReport, ReportPrnIsReplacedWholeAndKeepsItsPermissions)
{
    struct Case {
        const char* what;
        bool existing;
        mode_t umask;
        QFile::Permissions before; // of the existing file
        QFile::Permissions after;
    };
    using P = QFile::Permission;
    // A new file starts from 0666 less the umask: 022 gives 0644 and 077 gives 0600. A replaced
    // file ignores the umask, which the last case shows: 0666 stays 0666 under 077, where a new
    // file would get 0600.
    const Case cases[] = {
        {"new, umask 022", false, 022, {}, P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther},
        {"new, umask 077", false, 077, {}, P::ReadOwner | P::WriteOwner},
        {"replaced, 0640 under umask 022", true, 022, P::ReadOwner | P::WriteOwner | P::ReadGroup,
         P::ReadOwner | P::WriteOwner | P::ReadGroup},
        {"replaced, 0666 under umask 077", true, 077,
         P::ReadOwner | P::WriteOwner | P::ReadGroup | P::WriteGroup | P::ReadOther | P::WriteOther,
         P::ReadOwner | P::WriteOwner | P::ReadGroup | P::WriteGroup | P::ReadOther | P::WriteOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(QStringLiteral("Label.RPT"), kMinimal.toUtf8());
        const QString prn = dir.file(QStringLiteral("REPORT.PRN"));
        const QString kept = dir.file(QStringLiteral("earlier.lnk"));
        if (c.existing) {
            dir.write(QStringLiteral("REPORT.PRN"), "the earlier label");
            // Sets the mode outright, unaffected by the umask, so the starting permissions are
            // exactly those of the case.
            ASSERT_TRUE(QFile::setPermissions(prn, c.before));
            // A second name for the earlier file: rewriting it in place would change it.
            ASSERT_EQ(::link(QFile::encodeName(prn).constData(), QFile::encodeName(kept).constData()), 0);
        }
        // The umask belongs to the whole process. It is changed only after the setup files are
        // written and put back before the next ASSERT, because a failing ASSERT leaves the
        // function and would pass the changed umask on to later tests.
        const mode_t saved = ::umask(c.umask);
        RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
        r.SetVariableValue(QStringLiteral("VNAME"), QStringLiteral("Kiosk"));
        const bool printed = print(r);
        ::umask(saved);
        ASSERT_TRUE(printed);
        EXPECT_TRUE(dir.read(QStringLiteral("REPORT.PRN")).startsWith("%PDF"));
        // Qt also reports what the current user may do, which depends on who runs the test. Those
        // bits are masked out so that only owner, group and others are compared.
        EXPECT_EQ(QFile::permissions(prn) & ~(P::ReadUser | P::WriteUser | P::ExeUser), c.after);
        if (c.existing) {
            // The link still leads to the earlier contents, so REPORT.PRN is now a different file
            // and the old one was not touched.
            EXPECT_EQ(dir.read(QStringLiteral("earlier.lnk")), QByteArray("the earlier label"));
        }
        // Nothing of the writing is left beside it.
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // QDir::Hidden is needed for names with a leading dot to be listed at all, and such names
        // are what this looks for.
        for (const QString& entry : entries)
            EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
    }
}

// When the file cannot be put in place, the half that was written goes.
TEST(RpReport, AReportPrnThatCannotBeReplacedLeavesNothingBehind)
{
    TempDir dir;
    dir.write(QStringLiteral("Label.RPT"), kMinimal.toUtf8());
    // A file cannot be renamed over a folder, so the writing itself can succeed while the last
    // step, putting it in place, fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("REPORT.PRN")));
    RpReport r(dir.file(QStringLiteral("Label.RPT")), dir.path());
    // Unlike the label kept as a PDF, this counts as a failure, and the message says that nothing
    // was saved.
    EXPECT_FALSE(print(r));
    EXPECT_EQ(r.lastMessage(),
              QStringLiteral("Kein Standarddrucker – Etikett konnte nicht in REPORT.PRN gespeichert werden"));
    for (const QString& entry : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
    // The message gives no cause; the log has it.
    EXPECT_TRUE(
        QString::fromUtf8(dir.read(QStringLiteral("FEHLER.LOG"))).contains(QStringLiteral("Datei nicht schreibbar")));
}
