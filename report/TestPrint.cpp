/*
 * Prints test and calibration labels from template text and reports the result as an outcome, a
 * message and a list of problems. Both kinds go through send, which parses the text, adds the edge
 * mark, fills in the fields and has LabelOutput deliver one job per copy. LabelOutput calls back
 * into send for the pages, so a template is laid out for the resolution of the form it goes to.
 * The calibration template is built as a LabelTemplate, written out as text and parsed again, and
 * so takes the same path as a template under edit.
 */
#include "report/TestPrint.h"

#include "files/Lookup.h"
#include "report/LabelFields.h"
#include "report/LabelOutput.h"
#include "report/LabelRenderer.h"
#include "report/PrinterDevice.h"
#include "report/PrintRecord.h"
#include "report/RpReport.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"

#include <QDateTime>

#include <algorithm>

namespace report {

namespace {

// A test print is told apart from a production label by its job title
// and by a small mark along the label's left edge.
const QString kTitle = TestPrint::title();

} // namespace

QString TestPrint::marked(const QString& templateText)
{
    // Goes through the parsed form instead of patching the text, so the mark comes out as an
    // ordinary statement written by TemplateWriter.
    auto label = TemplateParser::parse(templateText, nullptr);
    if (!label)
        return templateText; // the parser says what is wrong with it
    addMark(*label);
    return TemplateWriter::text(*label);
}

void TestPrint::addMark(LabelTemplate& label)
{
    const double h = label.height.value();
    // The mark is 4 mm shorter than the label but stays between 5 and 30 mm, and is centred
    // vertically. A 50 mm label gets 30 mm starting at y = 10, a 20 mm label 16 mm starting at y =
    // 2.
    const double length = std::min(30.0, std::max(5.0, h - 4));
    TextElement mark;
    mark.x = Millimetres(0.5);
    mark.y = Millimetres((h - length) / 2);
    mark.width = Millimetres(2.5);
    mark.height = Millimetres(length);
    mark.pointSize = 6;
    mark.minPointSize = 4;
    mark.weight = 700;
    mark.fit = TextFit::Shrink;
    mark.align = TextAlign::Centre;
    mark.rotation = Rotation::ThreeQuarters;
    mark.text = markText();
    // Appended last, so the positions of the template's own elements in the list do not change.
    label.elements.append(mark);
}

namespace {

// One print of either kind; word names it in the messages ("Testdruck",
// "Kalibrierdruck").
TestPrint::Result send(const QString& word, const QString& templateText,
                       const QList<QPair<QString, QString>>& variables, const QHash<QString, QString>& record,
                       const QString& station, const TestPrint::PdfAsker& pdfPath, const TestPrint::Options& options)
{
    using Result = TestPrint::Result;
    Result result;
    QString reason;
    std::optional<LabelTemplate> label = TemplateParser::parse(templateText, &reason);
    if (!label) {
        result.message = QStringLiteral("%1 nicht möglich: die Vorlage ist fehlerhaft.").arg(word);
        result.problems << reason;
        return result;
    }
    // Changes the parsed copy; the caller's template text stays unmarked. Calibration labels get
    // the mark here too.
    TestPrint::addMark(*label);

    // The label cycle's fields: the previewed variables and branch record.
    LabelFields fields;
    for (const auto& [name, value] : variables)
        fields.setVariable(name, value);
    fields.setArtpRecord(record);
    // Set once before the first copy, so all copies of a run carry the same moment.
    fields.setMoment(QDateTime::currentDateTime());
    // An empty record is a note among the problems, not a reason to stop: the label still prints.
    if (record.isEmpty() && RpReport::usesArtp(*label))
        result.problems
            << QStringLiteral("%1: kein Datensatz, die ARTP-Felder bleiben leer").arg(PrintRecord::fileName());

    // The problems go into the result, nothing into the station's files;
    // the pictures come from the station.
    LabelOutput out(
        [&result](const QString&, const QString& file, const QString& description) {
            // Returning true tells the caller that the line was kept. The lambda holds result by
            // reference, which works because out lives no longer than this function.
            result.problems << (file.isEmpty() ? description : QStringLiteral("%1: %2").arg(file, description));
            return true;
        },
        word);
    // Without a callback from the caller, a lambda returning an empty path takes its place, so out
    // has an asker it can call.
    out.setFallbackAsker(pdfPath ? pdfPath : [] { return QString(); });
    QStringList drawn; // what the label made last left out
    QString refusal;
    const auto make = [&](const PrintForm& form) -> std::optional<PrintedLabel> {
        // Built anew for each form because the fit of a barcode depends on the resolution: a 20 mm
        // box has about 160 dots at 203 dpi but 236 at 300 dpi, so 200 modules at one dot each fit
        // only the second.
        const LabelRenderer renderer(*label, fields, station, form.dotsPerInch);
        // Cleared on each call, so that drawn describes one label and repeated copies do not pile
        // up the same entries.
        drawn.clear();
        if (const QString why = renderer.refusal(); !why.isEmpty()) {
            refusal = QStringLiteral("Strichcode passt nicht in sein Feld – kein Etikett gedruckt");
            // A second call for the same label would give the same reason again; it is listed
            // once.
            if (!result.problems.contains(why))
                result.problems << why;
            return std::nullopt;
        }
        return LabelOutput::document(renderer, form, kTitle, &drawn);
    };
    PrinterDevice device;
    if (options.printer.isEmpty())
        device.SetPrinterToDefault();
    else
        device.SetPrinter(options.printer);
    // Each copy a job of its own, as the station prints each label; a copy
    // that is not printed (saved as PDF, cancelled, refused) ends the run.
    const int copies = std::max(1, options.copies);
    LabelDelivery d = out.deliver(device, make, QString(), label->output, label->dotsPerInch);
    int sent = d.outcome == LabelDelivery::Outcome::Printed ? 1 : 0;
    // The first delivery is made before the loop, so d is always set. With three copies that all
    // print, sent goes 1, 2, 3; the switch below sees the last delivery.
    while (sent > 0 && sent < copies) {
        d = out.deliver(device, make, QString(), label->output, label->dotsPerInch);
        if (d.outcome != LabelDelivery::Outcome::Printed)
            break;
        ++sent;
    }
    if (d.sent())
        result.problems << drawn;
    switch (d.outcome) {
    case LabelDelivery::Outcome::Printed:
        result.outcome = Result::Outcome::Printed;
        // The two-argument arg fills %1 and %2, the next calls %3 and then %4, so the count comes
        // last although it stands first: "3 Testdrucke an Etiketten gesendet (203 dpi)."
        result.message =
            sent == 1
                ? QStringLiteral("%1 an %2 gesendet (%3 dpi).").arg(word, d.printer).arg(d.dotsPerInch)
                : QStringLiteral("%4 %1e an %2 gesendet (%3 dpi).").arg(word, d.printer).arg(d.dotsPerInch).arg(sent);
        return result;
    case LabelDelivery::Outcome::Saved: result.outcome = Result::Outcome::SavedAsPdf; break;
    case LabelDelivery::Outcome::Cancelled: result.outcome = Result::Outcome::Cancelled; break;
    case LabelDelivery::Outcome::Refused:
    case LabelDelivery::Outcome::NotWritten:
    case LabelDelivery::Outcome::Stopped: result.outcome = Result::Outcome::Failed; break;
    }
    // When the delivery brings no message of its own, the sentence make left in refusal is used.
    result.message = QStringLiteral("%1: %2.").arg(word, d.message.isEmpty() ? refusal : d.message);
    return result;
}

} // namespace

TestPrint::Result TestPrint::print(const QString& templateText, const QList<QPair<QString, QString>>& variables,
                                   const QHash<QString, QString>& record, const QString& station,
                                   const PdfAsker& pdfPath, const Options& options)
{
    return send(QStringLiteral("Testdruck"), templateText, variables, record, station, pdfPath, options);
}

TestPrint::Result TestPrint::calibrate(const LabelTemplate& label, const QString& station, const PdfAsker& pdfPath,
                                       const Options& options)
{
    // Variables and record are empty, since the calibration label carries its own texts.
    return send(QStringLiteral("Kalibrierdruck"), calibrationText(label), {}, {}, station, pdfPath, options);
}

std::optional<QString> TestPrint::stationTemplate(const QString& station, QString* reason)
{
    const QString name = QStringLiteral("Label.RPT");
    TemplateFinding finding;
    // The text is read but not parsed here, so a readable template with faulty lines is still
    // returned. reason is written only on failure.
    const auto text = TemplateParser::readText(files::findInDirectory(station, name), &finding);
    if (!text && reason)
        *reason = QStringLiteral("%1 im Stationsverzeichnis: %2").arg(name, finding.text());
    return text;
}

LabelTemplate TestPrint::calibrationLabel(const LabelTemplate& label)
{
    // Size, offset, resolution and output are taken over so that the print shows how this very
    // label sits on the paper; its elements are left out.
    LabelTemplate t;
    t.width = label.width;
    t.height = label.height;
    t.offsetX = label.offsetX;
    t.offsetY = label.offsetY;
    t.dotsPerInch = label.dotsPerInch;
    t.output = label.output;
    const Millimetres width = label.width;
    const Millimetres height = label.height;
    const Millimetres offsetX = label.offsetX;
    const Millimetres offsetY = label.offsetY;
    const double w = width.value();
    const double h = height.value();
    const double inset = 2.0;
    const Millimetres thin(0.2);
    auto line = [&](double x1, double y1, double x2, double y2, Millimetres thickness) {
        LineElement l;
        l.x1 = Millimetres(x1);
        l.y1 = Millimetres(y1);
        l.x2 = Millimetres(x2);
        l.y2 = Millimetres(y2);
        l.thickness = thickness;
        t.elements.append(l);
    };
    auto text = [&](double x, double y, double boxWidth, const QString& value, TextAlign align, double size) {
        TextElement e;
        e.x = Millimetres(x);
        e.y = Millimetres(y);
        e.width = Millimetres(boxWidth);
        e.height = Millimetres(4);
        e.pointSize = size;
        e.align = align;
        e.text = value;
        t.elements.append(e);
    };

    BoxElement frame;
    frame.x = Millimetres(inset);
    frame.y = Millimetres(inset);
    frame.width = Millimetres(w - 2 * inset);
    frame.height = Millimetres(h - 2 * inset);
    frame.thickness = Millimetres(0.2);
    t.elements.append(frame);

    // Centre cross over the whole frame.
    line(w / 2, inset, w / 2, h - inset, thin);
    line(inset, h / 2, w - inset, h / 2, thin);

    // Ticks inward from the frame, measured from the label's edge.
    for (int mm = int(inset) + 1; mm < w - inset; ++mm) {
        const double len = mm % 10 == 0 ? 3.0 : mm % 5 == 0 ? 2.0 : 1.0;
        line(mm, inset, mm, inset + len, thin);
        line(mm, h - inset, mm, h - inset - len, thin);
        // The number's box reaches 4 mm to either side of its tick and must end before the frame.
        // At 100 mm width 90 is numbered (94 < 98); at 64 mm width 60 is not (64 > 62).
        if (mm % 10 == 0 && mm + 4 < w - inset)
            text(mm - 4, inset + 3.2, 8, QString::number(mm), TextAlign::Centre, 5);
    }
    for (int mm = int(inset) + 1; mm < h - inset; ++mm) {
        const double len = mm % 10 == 0 ? 3.0 : mm % 5 == 0 ? 2.0 : 1.0;
        line(inset, mm, inset + len, mm, thin);
        line(w - inset, mm, w - inset - len, mm, thin);
        if (mm % 10 == 0 && mm + 4 < h - inset)
            text(inset + 3.5, mm - 1.2, 8, QString::number(mm), TextAlign::Left, 5);
    }

    // Leaves 10 mm at each side for ticks and numbers, but is at least 10 mm wide: 80 mm on a 100
    // mm label.
    const double boxWidth = qMax(10.0, w - 2 * inset - 16);
    // The three lines are 4 mm high and 4 mm apart, so they adjoin without overlapping; on a 50 mm
    // label they fill 27 to 39 mm, below the centre cross.
    text((w - boxWidth) / 2, h / 2 + 2, boxWidth,
         QStringLiteral("Kalibrierung %1 × %2 mm").arg(TemplateWriter::length(width), TemplateWriter::length(height)),
         TextAlign::Centre, 7);
    text((w - boxWidth) / 2, h / 2 + 6, boxWidth,
         QStringLiteral("Versatz x=%1 y=%2 mm").arg(TemplateWriter::length(offsetX), TemplateWriter::length(offsetY)),
         TextAlign::Centre, 7);
    text((w - boxWidth) / 2, h / 2 + 10, boxWidth, QStringLiteral("Rahmen 2 mm vom Etikettenrand"), TextAlign::Centre,
         7);
    return t;
}

QString TestPrint::calibrationText(const LabelTemplate& label)
{
    const LabelTemplate t = calibrationLabel(label);
    // The heading line is part of the text that calibrate hands to send, so it must remain
    // something TemplateParser accepts.
    return QStringLiteral("# Kalibrieretikett\n") + TemplateWriter::text(t);
}

} // namespace report
