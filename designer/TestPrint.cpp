#include "designer/TestPrint.h"

#include "files/ErrorLog.h"
#include "files/Lookup.h"
#include "files/SystemError.h"
#include "report/LabelRenderer.h"
#include "report/PrintRecord.h"
#include "report/RpReport.h"
#include "report/TemplateParser.h"
#include "report/TemplateWriter.h"
#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace designer {

using report::Millimetres;

namespace {

const QString kTitle = QStringLiteral("Druck Etikett ...");

// ARTP.DBF with one record that reads back as record: every field a text
// field as wide as its text, so the texts come back exactly.
void writeRecord(const QString& dir, const QHash<QString, QString>& record)
{
    if (record.isEmpty())
        return;
    tables::FieldList layout;
    QStringList names = record.keys();
    names.sort();
    for (const QString& name : names)
        layout.append({name, 'C', int(qBound(qsizetype(1), record.value(name).size(), qsizetype(254))), 0});
    const QString path = QDir(dir).filePath(report::PrintRecord::fileName());
    tables::DBCreate(path, layout);
    tables::DBServer artp(path);
    artp.Append();
    for (const QString& name : names)
        artp.FieldPut(name, record.value(name));
    artp.Close();
}

// The pictures the template names, linked from the station.
void linkPictures(const QString& templateText, const QString& station, const QString& dir)
{
    const auto label = report::TemplateParser::parse(templateText, nullptr);
    if (!label)
        return;
    for (const report::LabelElement& element : label->elements) {
        if (const auto* image = std::get_if<report::ImageElement>(&element)) {
            const QString source = files::findInDirectory(station, image->file);
            if (QFile::exists(source))
                QFile::link(QFileInfo(source).absoluteFilePath(), QDir(dir).filePath(image->file));
        }
    }
}

QStringList problemsIn(const QString& dir)
{
    QFile log(files::ErrorLog::path(dir));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

} // namespace

TestPrint::Result TestPrint::print(const QString& templateText, const QList<QPair<QString, QString>>& variables,
                                   const QHash<QString, QString>& record, const QString& station,
                                   const std::function<QString()>& pdfPath)
{
    Result result;
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        result.message = QStringLiteral("Testdruck nicht möglich: kein temporäres Verzeichnis.");
        return result;
    }
    const QString templatePath = scratch.filePath(QStringLiteral("Label.RPT"));
    {
        QFile file(templatePath);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly) || file.write(templateText.toUtf8()) < 0) {
            const int err = errno;
            result.message =
                QStringLiteral("Testdruck nicht möglich: %1.").arg(files::fileErrorText(err, templatePath));
            return result;
        }
    }
    try {
        writeRecord(scratch.path(), record);
    } catch (const tables::DbError& e) {
        result.message = QStringLiteral("Testdruck nicht möglich: %1.").arg(e.description());
        return result;
    }
    linkPictures(templateText, station, scratch.path());

    // The label cycle's steps: report, default printer, variables, print.
    report::RpReport rp(templatePath, scratch.path());
    rp.PrinterDevice().SetPrinterToDefault();
    for (const auto& [name, value] : variables)
        rp.SetVariableValue(name, value);
    if (!rp.IsValid()) {
        result.message = QStringLiteral("Testdruck nicht möglich: die Vorlage ist fehlerhaft.");
        result.problems = problemsIn(scratch.path());
        if (rp.logFailed())
            result.problems << files::ErrorLog::failureText();
        return result;
    }

    auto saveAsPdf = [&](const QString& lead) {
        const QString target = pdfPath ? pdfPath() : QString();
        if (target.isEmpty()) {
            result.outcome = Result::Outcome::Cancelled;
            result.message = lead + QStringLiteral(" Testdruck abgebrochen.");
            return;
        }
        if (rp.renderToPdf(target, kTitle)) {
            result.outcome = Result::Outcome::SavedAsPdf;
            result.message = lead + QStringLiteral(" Testdruck als PDF in %1 gespeichert.").arg(target);
        } else if (!rp.lastMessage().isEmpty()) {
            result.message = QStringLiteral("Testdruck: %1.").arg(rp.lastMessage());
        } else {
            result.message = lead + QStringLiteral(" %1 ist nicht schreibbar.").arg(target);
        }
    };

    if (!rp.PrinterDevice().hasPrinter()) {
        saveAsPdf(QStringLiteral("Kein Standarddrucker."));
    } else {
        const QString printer = rp.PrinterDevice().printerName();
        // "REPORT.PRN" lies in the scratch directory: a refused job leaves
        // the station's file alone.
        const bool handed =
            rp.Print(QStringLiteral("BarCode"), QStringLiteral("REPORT.PRN"), QStringLiteral("BarCode"), kTitle);
        if (handed && rp.lastMessage().isEmpty()) {
            result.outcome = Result::Outcome::Printed;
            result.message =
                QStringLiteral("Testdruck an %1 gesendet (%2 dpi).").arg(printer).arg(rp.PrinterDevice().dotsPerInch());
        } else if (handed) {
            saveAsPdf(QStringLiteral("Drucker %1 nimmt das Etikett nicht an.").arg(printer));
        } else {
            result.message = QStringLiteral("Testdruck: %1.").arg(rp.lastMessage());
        }
    }
    rp.Close();
    result.problems = problemsIn(scratch.path());
    // The problems are read back from the log: lines it did not take are
    // said as lost.
    if (rp.logFailed())
        result.problems << files::ErrorLog::failureText();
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
        if (mm % 10 == 0 && mm + 4 < w - inset)
            text(mm - 4, inset + 3.2, 8, QString::number(mm), report::TextAlign::Centre, 5);
    }
    for (int mm = int(inset) + 1; mm < h - inset; ++mm) {
        const double len = mm % 10 == 0 ? 3.0 : mm % 5 == 0 ? 2.0 : 1.0;
        line(inset, mm, inset + len, mm, thin);
        line(w - inset, mm, w - inset - len, mm, thin);
        if (mm % 10 == 0 && mm + 4 < h - inset)
            text(inset + 3.5, mm - 1.2, 8, QString::number(mm), report::TextAlign::Left, 5);
    }

    const double boxWidth = qMax(10.0, w - 2 * inset - 16);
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
