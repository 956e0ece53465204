#include "report/RpReport.h"

#include "files/ErrorLog.h"
#include "files/Lookup.h"
#include "files/Replace.h"
#include "report/LabelRenderer.h"
#include "report/PrinterRoute.h"
#include "report/PrintRecord.h"
#include "report/TemplateParser.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace report {

namespace {

bool usesArtp(const LabelTemplate& label)
{
    for (const LabelElement& element : label.elements) {
        if (const auto* text = std::get_if<TextElement>(&element); text && LabelFields::usesArtp(text->text))
            return true;
        if (const auto* code = std::get_if<BarcodeElement>(&element); code && LabelFields::usesArtp(code->data))
            return true;
    }
    return false;
}

} // namespace

QString RpReport::notReady(const PrinterState& state)
{
    QStringList what;
    if (state.state == PrinterState::Stopped)
        what << QStringLiteral("angehalten");
    if (!state.acceptingJobs)
        what << QStringLiteral("nimmt keine Aufträge an");
    what << state.reasons;
    if (!state.message.isEmpty())
        what << state.message;
    return QStringLiteral("Drucker nicht bereit (%1)").arg(what.join(QStringLiteral(", ")));
}

RpReport::RpReport(const QString& templatePath, const QString& workingDirectory) : m_dir(workingDirectory)
{
    const QFileInfo info(templatePath);
    m_templatePath = files::findInDirectory(info.absolutePath(), info.fileName());
    QString reason;
    m_template = TemplateParser::load(m_templatePath, &reason);
    if (!m_template) {
        const bool logged = log(QStringLiteral("Etikettenvorlage laden"), m_templatePath, reason);
        m_lastMessage = QStringLiteral("Etikettenvorlage %1 fehlerhaft – kein Etikett gedruckt").arg(info.fileName()) +
                        details(logged);
    }
}

void RpReport::SetVariableValue(const QString& name, const QString& value) { m_fields.setVariable(name, value); }

bool RpReport::IsValid() const { return m_template.has_value(); }

LabelFields RpReport::fieldsForPrint()
{
    LabelFields fields = m_fields;
    fields.setMoment(QDateTime::currentDateTime());
    if (usesArtp(*m_template)) {
        bool found = false;
        const auto record = PrintRecord::read(m_dir, &found);
        if (!found)
            log(QStringLiteral("Etikett drucken"), QDir(m_dir).filePath(PrintRecord::fileName()),
                QStringLiteral("kein Datensatz, die ARTP-Felder bleiben leer"));
        fields.setArtpRecord(record);
    }
    return fields;
}

bool RpReport::log(const QString& operation, const QString& file, const QString& description)
{
    const bool written = files::ErrorLog::append(m_dir, operation, file, description);
    m_logFailed = m_logFailed || !written;
    return written;
}

QString RpReport::details(bool logged)
{
    return logged ? QStringLiteral(" (Einzelheiten in %1)").arg(files::ErrorLog::fileName()) : QString();
}

void RpReport::logProblems(const QStringList& problems)
{
    for (const QString& problem : problems)
        log(QStringLiteral("Etikett drucken"), m_templatePath, problem);
}

bool RpReport::refused(const LabelRenderer& renderer)
{
    const QString why = renderer.refusal();
    if (why.isEmpty())
        return false;
    const bool logged = log(QStringLiteral("Etikett drucken"), m_templatePath, why);
    m_lastMessage = QStringLiteral("Strichcode passt nicht in sein Feld – kein Etikett gedruckt") + details(logged);
    return true;
}

bool RpReport::Print(const QString& kind, const QString& fileName, const QString& kind2, const QString& title)
{
    Q_UNUSED(kind);
    Q_UNUSED(kind2);
    if (!m_template)
        return false; // the message of the template that did not load stays
    m_lastMessage.clear();
    const LabelFields fields = fieldsForPrint();
    QStringList problems;

    m_printed.reset();
    m_outcome = Outcome::NotPrinted;
    m_job = 0;
    QString refusal;
    if (m_printer.hasPrinter()) {
        const QString name = m_printer.printerName();
        const LabelRenderer renderer(*m_template, fields, m_dir, m_printer.dotsPerInch());
        if (refused(renderer)) {
            m_outcome = Outcome::Refused;
            return false;
        }
        // The station's last label, still in this queue: said, and with a
        // stopped queue no further label joins it.
        const QString waiting =
            m_earlier.id > 0 && m_earlier.printer == name && m_earlier.waiting() ? m_earlier.waitingText() : QString();
        const PrinterState& state = m_printer.state();
        if (!state.ready()) {
            m_outcome = Outcome::Stopped;
            log(QStringLiteral("Etikett drucken"), name, notReady(state));
            m_lastMessage = state.refusal(name);
            if (!waiting.isEmpty())
                m_lastMessage += QStringLiteral(" – ") + waiting;
            return false;
        }
        const QByteArray pdf = renderer.pdfBytes(title, &problems);
        if (PrinterRoute::send(name, pdf, title, renderer.pageLayout(), &m_job)) {
            logProblems(problems);
            keep(pdf, title, renderer, Outcome::Printed);
            m_lastMessage = waiting;
            return true;
        }
        refusal = QStringLiteral("Drucker %1 nimmt das Etikett nicht an").arg(name);
        log(QStringLiteral("Etikett drucken"), name, QStringLiteral("Drucker nimmt den Auftrag nicht an"));
        problems.clear();
    }

    // The label is not lost: it is kept as a PDF file for a later print,
    // laid out for the label printers the station is made for.
    const LabelRenderer renderer(*m_template, fields, m_dir);
    if (refused(renderer)) {
        m_outcome = Outcome::Refused;
        return false;
    }
    const QString target = QDir(m_dir).filePath(fileName);
    const QString lead = refusal.isEmpty() ? QStringLiteral("Kein Standarddrucker") : refusal;
    const QByteArray pdf = renderer.pdfBytes(title, &problems);
    if (pdf.isEmpty() || !files::replaceFile(target, pdf, files::Durability::ProcessDeath)) {
        m_outcome = Outcome::NotWritten;
        log(QStringLiteral("Etikett speichern"), target, QStringLiteral("Datei nicht schreibbar"));
        m_lastMessage = QStringLiteral("%1 – Etikett konnte nicht in %2 gespeichert werden").arg(lead, fileName);
        return false;
    }
    logProblems(problems);
    keep(pdf, title, renderer, Outcome::Saved);
    m_lastMessage = QStringLiteral("%1 – Etikett als PDF in %2 gespeichert").arg(lead, fileName);
    return true;
}

void RpReport::keep(const QByteArray& pdf, const QString& title, const LabelRenderer& renderer, Outcome outcome)
{
    m_outcome = outcome;
    if (!pdf.isEmpty())
        m_printed = PrintedLabel{pdf, title, renderer.pageLayout()};
}

bool RpReport::renderToPdf(const QString& path, const QString& title, int dotsPerInch)
{
    if (!m_template)
        return false;
    m_lastMessage.clear();
    const LabelFields fields = fieldsForPrint();
    const LabelRenderer renderer(*m_template, fields, m_dir, dotsPerInch);
    if (refused(renderer))
        return false;
    QStringList problems;
    const bool written = renderer.writePdf(path, title, &problems);
    logProblems(problems);
    return written;
}

void RpReport::Close() { m_template.reset(); }

} // namespace report
