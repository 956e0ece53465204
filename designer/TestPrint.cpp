/*
 * Prints a template once as a test and builds the calibration label. The print path parses the
 * text, fills the fields, and hands report::LabelOutput a function that draws the label for
 * whatever print form it is given; findings from all these steps collect in one result, whose
 * outcome is translated at the end. The calibration path computes its lines and texts from the
 * label's size alone, and its text form is written from that same template, so the two cannot
 * drift apart.
 */
#include "designer/TestPrint.h"

#include "report/LabelFields.h"
#include "report/LabelOutput.h"
#include "report/LabelRenderer.h"
#include "report/PrinterDevice.h"
#include "report/PrintRecord.h"
#include "report/RpReport.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"

#include <QDateTime>

namespace designer {

using report::Millimetres;

namespace {

const QString kTitle = QStringLiteral("Druck Etikett ...");

} // namespace

TestPrint::Result TestPrint::print(const QString& templateText, const QList<QPair<QString, QString>>& variables,
                                   const QHash<QString, QString>& record, const QString& station,
                                   const std::function<QString()>& pdfPath)
{
    Result result;
    QString reason;
    const std::optional<report::LabelTemplate> label = report::TemplateParser::parse(templateText, &reason);
    // The outcome is still its initial Failed here, and nothing has gone to a printer yet.
    if (!label) {
        result.message = QStringLiteral("Testdruck nicht möglich: die Vorlage ist fehlerhaft.");
        result.problems << reason;
        return result;
    }

    // The label cycle's fields: the previewed variables and branch record.
    report::LabelFields fields;
    for (const auto& [name, value] : variables)
        fields.setVariable(name, value);
    fields.setArtpRecord(record);
    // Taken once, before any drawing, so a label drawn again for another form carries the same
    // time.
    fields.setMoment(QDateTime::currentDateTime());
    // This is only a note and printing goes on; a template that uses no ARTP fields gets none.
    if (record.isEmpty() && report::RpReport::usesArtp(*label))
        result.problems
            << QStringLiteral("%1: kein Datensatz, die ARTP-Felder bleiben leer").arg(report::PrintRecord::fileName());

    // The problems go into the result, nothing into the station's files;
    // the pictures come from the station.
    report::LabelOutput out(
        [&result](const QString&, const QString& file, const QString& description) {
            // A finding that names no file is shown by its description alone, without a stray
            // colon in front.
            result.problems << (file.isEmpty() ? description : QStringLiteral("%1: %2").arg(file, description));
            return true;
        },
        QStringLiteral("Testdruck"));
    // Without a pdfPath function the answer is an empty name, which counts as cancelling.
    out.setFallbackAsker(pdfPath ? pdfPath : [] { return QString(); });
    QStringList drawn; // what the label made last left out
    QString refusal;
    // Draws the label for one print form. The renderer is built anew on each call because it
    // depends on the form's resolution, and an empty optional tells deliver that there is no label
    // to send. It works on locals by reference, so they have to outlive the deliver call.
    const auto make = [&](const report::PrintForm& form) -> std::optional<report::PrintedLabel> {
        const report::LabelRenderer renderer(*label, fields, station, form.dotsPerInch);
        // Cleared first, so that omissions from an earlier call are not reported for the label
        // made last.
        drawn.clear();
        if (const QString why = renderer.refusal(); !why.isEmpty()) {
            refusal = QStringLiteral("Strichcode passt nicht in sein Feld – kein Etikett gedruckt");
            // A second call with another form may be refused for the same reason, which should be
            // listed once.
            if (!result.problems.contains(why))
                result.problems << why;
            return std::nullopt;
        }
        return report::LabelOutput::document(renderer, form, kTitle, &drawn);
    };
    report::PrinterDevice device;
    device.SetPrinterToDefault();
    const report::LabelDelivery d = out.deliver(device, make, QString(), label->output, label->dotsPerInch);
    // What a label left out matters only if that label went out; after a cancelled or failed
    // delivery these notes are dropped.
    if (d.sent())
        result.problems << drawn;
    // Only Printed returns from inside the switch, with printer and resolution in its message; the
    // other outcomes share the message below.
    switch (d.outcome) {
    case report::LabelDelivery::Outcome::Printed:
        result.outcome = Result::Outcome::Printed;
        result.message = QStringLiteral("Testdruck an %1 gesendet (%2 dpi).").arg(d.printer).arg(d.dotsPerInch);
        return result;
    case report::LabelDelivery::Outcome::Saved: result.outcome = Result::Outcome::SavedAsPdf; break;
    case report::LabelDelivery::Outcome::Cancelled: result.outcome = Result::Outcome::Cancelled; break;
    case report::LabelDelivery::Outcome::Refused:
    case report::LabelDelivery::Outcome::NotWritten:
    case report::LabelDelivery::Outcome::Stopped: result.outcome = Result::Outcome::Failed; break;
    }
    // When make refused the label, delivery may bring no message of its own, and the refusal kept
    // above fills in.
    result.message = QStringLiteral("Testdruck: %1.").arg(d.message.isEmpty() ? refusal : d.message);
    return result;
}

report::LabelTemplate TestPrint::calibrationLabel(Millimetres width, Millimetres height, Millimetres offsetX,
                                                  Millimetres offsetY)
{
    report::LabelTemplate t;
    t.width = width;
    t.height = height;
    t.offsetX = offsetX;
    t.offsetY = offsetY;
    const double w = width.value();
    const double h = height.value();
    const double inset = 2.0;
    const Millimetres thin(0.2);
    // The two helpers append to the template's elements, so the order of the calls below is the
    // order of the elements.
    auto line = [&](double x1, double y1, double x2, double y2, Millimetres thickness) {
        report::LineElement l;
        l.x1 = Millimetres(x1);
        l.y1 = Millimetres(y1);
        l.x2 = Millimetres(x2);
        l.y2 = Millimetres(y2);
        l.thickness = thickness;
        t.elements.append(l);
    };
    auto text = [&](double x, double y, double boxWidth, const QString& value, report::TextAlign align, double size) {
        report::TextElement e;
        e.x = Millimetres(x);
        e.y = Millimetres(y);
        e.width = Millimetres(boxWidth);
        e.height = Millimetres(4);
        e.pointSize = size;
        e.align = align;
        e.text = value;
        t.elements.append(e);
    };

    report::BoxElement frame;
    frame.x = Millimetres(inset);
    frame.y = Millimetres(inset);
    // The inset comes off on both sides: a 100 mm wide label gets a 96 mm frame, from 2 to 98.
    frame.width = Millimetres(w - 2 * inset);
    frame.height = Millimetres(h - 2 * inset);
    frame.thickness = Millimetres(0.2);
    t.elements.append(frame);

    // Centre cross over the whole frame.
    line(w / 2, inset, w / 2, h - inset, thin);
    line(inset, h / 2, w - inset, h / 2, thin);

    // Ticks inward from the frame, measured from the label's edge.
    for (int mm = int(inset) + 1; mm < w - inset; ++mm) {
        // Ten is tested before five because multiples of ten are multiples of five too: 40 gets 3
        // mm, 45 gets 2 mm, 47 gets 1 mm.
        const double len = mm % 10 == 0 ? 3.0 : mm % 5 == 0 ? 2.0 : 1.0;
        line(mm, inset, mm, inset + len, thin);
        line(mm, h - inset, mm, h - inset - len, thin);
        // The number sits in an 8 mm box centred on its tick, so it needs 4 mm of room before the
        // frame. At 100 mm width 90 is numbered (94 < 98), at 95 mm it is not (94 > 93). The 3.2
        // mm clears the longest tick.
        if (mm % 10 == 0 && mm + 4 < w - inset)
            text(mm - 4, inset + 3.2, 8, QString::number(mm), report::TextAlign::Centre, 5);
    }
    for (int mm = int(inset) + 1; mm < h - inset; ++mm) {
        const double len = mm % 10 == 0 ? 3.0 : mm % 5 == 0 ? 2.0 : 1.0;
        line(inset, mm, inset + len, mm, thin);
        line(w - inset, mm, w - inset - len, mm, thin);
        // The box starts 1.2 mm before the tick and is 4 mm high, so it ends at mm + 2.8 and stays
        // within the frame.
        if (mm % 10 == 0 && mm + 4 < h - inset)
            text(inset + 3.5, mm - 1.2, 8, QString::number(mm), report::TextAlign::Left, 5);
    }

    // A 100 mm label gives 80 mm, starting at 10; a 25 mm label would give 5 and is raised to 10,
    // starting at 7.5.
    const double boxWidth = qMax(10.0, w - 2 * inset - 16);
    // The three rows start 2, 6 and 10 mm past the centre line; the step of 4 equals the height of
    // a text box, so they do not overlap.
    text((w - boxWidth) / 2, h / 2 + 2, boxWidth,
         QStringLiteral("Kalibrierung %1 × %2 mm")
             .arg(report::TemplateWriter::length(width), report::TemplateWriter::length(height)),
         report::TextAlign::Centre, 7);
    text((w - boxWidth) / 2, h / 2 + 6, boxWidth,
         QStringLiteral("Versatz x=%1 y=%2 mm")
             .arg(report::TemplateWriter::length(offsetX), report::TemplateWriter::length(offsetY)),
         report::TextAlign::Centre, 7);
    text((w - boxWidth) / 2, h / 2 + 10, boxWidth, QStringLiteral("Rahmen 2 mm vom Etikettenrand"),
         report::TextAlign::Centre, 7);
    return t;
}

QString TestPrint::calibrationText(Millimetres width, Millimetres height, Millimetres offsetX, Millimetres offsetY)
{
    const report::LabelTemplate t = calibrationLabel(width, height, offsetX, offsetY);
    return QStringLiteral("# Kalibrieretikett\n") + report::TemplateWriter::text(t);
}

} // namespace designer
