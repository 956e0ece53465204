#include "report/PrinterDevice.h"

#include "report/LabelRenderer.h"
#include "report/PrinterRoute.h"

#include <QByteArray>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <unistd.h>

namespace report {

namespace {

// "203dpi", "300x300dpi", "600x300dpi" (the horizontal one counts).
int dpiOf(const char* text)
{
    if (!text)
        return 0;
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)(?:x(\\d+))?\\s*dpi\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(QString::fromLatin1(text));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The PPD interface is what CUPS offers for a queue's driver settings; it
// is marked as deprecated for driverless printing, which label printers
// with their own drivers are not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct Driver {
    bool present = false;
    bool raster = false;
    int dpi = 0;
};

bool rasterFilter(const char* line)
{
    return line && QByteArray(line).trimmed().startsWith("application/vnd.cups-raster ");
}

Driver ppdDriver(const QByteArray& queue, cups_dest_t* dest)
{
    Driver driver;
    const char* file = cupsGetPPD2(CUPS_HTTP_DEFAULT, queue.constData());
    if (!file)
        return driver;
    const QByteArray path(file);
    int dpi = 0;
    if (ppd_file_t* ppd = ppdOpenFile(path.constData())) {
        driver.present = true;
        for (int i = 0; i < ppd->num_filters; ++i)
            driver.raster = driver.raster || rasterFilter(ppd->filters[i]);
        for (ppd_attr_t* attr = ppdFindAttr(ppd, "cupsFilter2", nullptr); attr;
             attr = ppdFindNextAttr(ppd, "cupsFilter2", nullptr))
            driver.raster = driver.raster || rasterFilter(attr->value);
        ppdMarkDefaults(ppd);
        if (dest)
            cupsMarkOptions(ppd, dest->num_options, dest->options);
        if (const ppd_choice_t* choice = ppdFindMarkedChoice(ppd, "Resolution"))
            dpi = dpiOf(choice->choice);
        if (dpi <= 0) {
            if (const ppd_attr_t* attr = ppdFindAttr(ppd, "DefaultResolution", nullptr))
                dpi = dpiOf(attr->value);
        }
        ppdClose(ppd);
    }
    ::unlink(path.constData());
    driver.dpi = dpi;
    return driver;
}
#pragma GCC diagnostic pop

int ippResolution(cups_dest_t* dest)
{
    if (!dest)
        return 0;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return 0;
    int dpi = 0;
    if (ipp_attribute_t* attr = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        ipp_res_t units;
        int y = 0;
        const int x = ippGetResolution(attr, 0, &y, &units);
        dpi = units == IPP_RES_PER_CM ? int(x * 2.54 + 0.5) : x;
    }
    cupsFreeDestInfo(info);
    return dpi;
}

} // namespace

void PrinterDevice::SetPrinterToDefault()
{
    if (PrinterRoute::diverted()) {
        m_name = PrinterRoute::divertedPrinter();
        m_dpi = PrinterRoute::divertedDotsPerInch();
        m_driver = false;
        m_raster = false;
        m_state = PrinterState::query(m_name);
        return;
    }
    m_name.clear();
    m_dpi = 0;
    m_driver = false;
    m_raster = false;
    // Asked first with a time limit: the calls below wait as long as a
    // CUPS that has stopped answering keeps the connection.
    m_state = PrinterState::query(QString());
    if (!m_state.answered)
        return;
    // A QPrinter made from a null QPrinterInfo may quietly pick some other
    // printer, so "no default" is kept as no printer at all.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return;
    const QString name = info.printerName();
    // The user's own default (lpoptions) may be another queue than CUPS's.
    if (name.section(QLatin1Char('/'), 0, 0) != m_state.name)
        m_state = PrinterState::query(name);
    if (!m_state.answered)
        return;
    m_name = name;
    readQueue(m_name);
}

void PrinterDevice::readQueue(const QString& queue)
{
    // Qt reports the resolution it renders at, not the one the queue
    // prints at, so CUPS is asked directly.
    const QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    const Driver driver = ppdDriver(name, dest);
    int dpi = driver.dpi;
    if (dpi <= 0)
        dpi = ippResolution(dest);
    if (dest)
        cupsFreeDests(1, dest);
    m_dpi = dpi > 0 && dpi <= 4800 ? dpi : 0;
    m_driver = driver.present;
    m_raster = driver.raster;
}

void PrinterDevice::SetPrinter(const QString& queue)
{
    m_name.clear();
    m_dpi = 0;
    m_driver = false;
    m_raster = false;
    m_state = PrinterState::query(queue.section(QLatin1Char('/'), 0, 0));
    if (!m_state.answered)
        return;
    m_name = queue;
    if (PrinterRoute::diverted())
        m_dpi = PrinterRoute::divertedDotsPerInch();
    else if (m_state.found)
        readQueue(queue);
}

int PrinterDevice::dotsPerInch() const { return m_dpi > 0 ? m_dpi : LabelRenderer::kDefaultDotsPerInch; }

int PrinterDevice::queueResolution(const QString& queue)
{
    PrinterDevice device;
    device.readQueue(queue);
    return device.m_dpi;
}

} // namespace report
