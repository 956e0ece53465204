/*
 * Carries one label from its template to a printer, a PDF or a ZPL file. The constructor loads the
 * template and SetVariableValue() collects the variables in m_fields; Print(), renderToPdf() and
 * renderToZpl() then build fresh fields and a LabelRenderer from both. Print() leaves the choice
 * between queue and fallback file to LabelOutput and keeps the result in m_delivery, m_outcome and
 * m_lastMessage. Variables have to be set before the output call. Without a template, not loaded
 * or already closed, the three output methods return false at once.
 */
#include "report/RpReport.h"

#include "files/ErrorLog.h"
#include "files/Lookup.h"
#include "files/Replace.h"
#include "report/LabelDots.h"
#include "report/LabelRenderer.h"
#include "report/PrinterRoute.h"
#include "report/PrintRecord.h"
#include "report/TemplateParser.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace report {

// Stops at the first hit. fieldsForPrint() relies on it to leave ARTP.DBF unread for a label that
// shows none of its fields.
bool RpReport::usesArtp(const LabelTemplate& label)
{
    for (const LabelElement& element : label.elements) {
        if (const auto* text = std::get_if<TextElement>(&element); text && LabelFields::usesArtp(text->text))
            return true;
        if (const auto* code = std::get_if<BarcodeElement>(&element); code && LabelFields::usesArtp(code->data))
            return true;
    }
    return false;
}

RpReport::RpReport(const QString& templatePath, const QString& workingDirectory, ProblemSink sink)
    : m_dir(workingDirectory), m_sink(sink ? std::move(sink) : errorLogSink(workingDirectory))
{
    const QFileInfo info(templatePath);
    m_templatePath = files::findInDirectory(info.absolutePath(), info.fileName());
    QString reason;
    m_template = TemplateParser::load(m_templatePath, &reason);
    if (!m_template) {
        // Logged before the sentence is put together, because details() may point to the log only
        // when the line was kept.
        const bool logged = log(QStringLiteral("Etikettenvorlage laden"), m_templatePath, reason);
        m_lastMessage = QStringLiteral("Etikettenvorlage %1 fehlerhaft – kein Etikett gedruckt").arg(info.fileName()) +
                        details(logged);
    }
}

void RpReport::SetVariableValue(const QString& name, const QString& value) { m_fields.setVariable(name, value); }

bool RpReport::IsValid() const { return m_template.has_value(); }

// Needs a loaded template, so callers test m_template first. It works on a copy of m_fields: the
// moment and the record belong to one output, while the variables stay as set for the next.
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
    const bool kept = m_sink(operation, file, description);
    // Not cleared again anywhere, so one lost line marks the object for the rest of its life.
    if (!kept)
        m_logFailed = true;
    return kept;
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
    // The previous result is cleared before fieldsForPrint(), which can throw on a damaged
    // ARTP.DBF; the object then reads NotPrinted instead of showing the label before.
    m_lastMessage.clear();
    m_delivery = LabelDelivery{};
    m_outcome = Outcome::NotPrinted;
    const LabelFields fields = fieldsForPrint();

    // The problems of the label made last; logged for the one that went out.
    QStringList problems;
    // The layout depends on form.dotsPerInch, which comes from the target LabelOutput has chosen,
    // so the renderer is built in here and not ahead of time. If the label is made a second time
    // for another form, clearing problems keeps the first attempt's out of the list.
    const auto make = [&](const PrintForm& form) -> std::optional<PrintedLabel> {
        const LabelRenderer renderer(*m_template, fields, m_dir, form.dotsPerInch);
        problems.clear();
        if (refused(renderer))
            return std::nullopt;
        return LabelOutput::document(renderer, form, title, &problems);
    };
    LabelOutput out([this](const QString& operation, const QString& file,
                           const QString& description) { return log(operation, file, description); },
                    QStringLiteral("Etikett drucken"));
    out.setFallbackFile(QDir(m_dir).filePath(fileName), fileName);
    out.setEarlierJob(m_earlier);
    m_delivery = out.deliver(m_printer, make, QString(), m_template->output, m_template->dotsPerInch);
    switch (m_delivery.outcome) {
    case LabelDelivery::Outcome::Printed: m_outcome = Outcome::Printed; break;
    case LabelDelivery::Outcome::Saved: m_outcome = Outcome::Saved; break;
    // Both leave the caller without a label, so they share one outcome; lastDelivery() still tells
    // them apart.
    case LabelDelivery::Outcome::Cancelled:
    case LabelDelivery::Outcome::NotWritten: m_outcome = Outcome::NotWritten; break;
    case LabelDelivery::Outcome::Stopped: m_outcome = Outcome::Stopped; break;
    case LabelDelivery::Outcome::Refused: m_outcome = Outcome::Refused; break;
    }
    if (m_delivery.sent())
        logProblems(problems);
    if (m_outcome != Outcome::Refused) // the refusal's sentence stays
        m_lastMessage = m_delivery.message;
    return m_delivery.sent();
}

// Leaves m_outcome and m_delivery alone, so lastOutcome() and printedLabel() go on describing the
// last Print().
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

bool RpReport::renderToZpl(const QString& path, int dotsPerInch)
{
    if (!m_template)
        return false;
    m_lastMessage.clear();
    const LabelFields fields = fieldsForPrint();
    const LabelRenderer renderer(*m_template, fields, m_dir, dotsPerInch > 0 ? dotsPerInch : m_template->dotsPerInch);
    if (refused(renderer))
        return false;
    QStringList problems;
    const QByteArray zpl = Zpl::label(renderer.dots(&problems));
    logProblems(problems);
    // Reached only with the whole label built in memory, so a refused label leaves an existing
    // file at path untouched.
    return files::replaceFile(path, zpl, files::Durability::ProcessDeath);
}

// Drops the template alone; the last message, outcome and delivery can still be read afterwards.
void RpReport::Close() { m_template.reset(); }

} // namespace report
