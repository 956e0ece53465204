/*
 * Runs the command line tools pdftotext, pdftoppm and zbarimg on a PDF or an image and turns their
 * output into words, codes or pixels. Images pass between the tools as PNG files in a temporary
 * directory that lasts for one call. A tool that does not start or finish in time shows up as an
 * empty list or a null image, not as an error, so callers have to check for that.
 */
#include "tests/report/PdfProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // False as well if the program could not be started, so a missing tool gives empty output. The
    // exit code is not looked at.
    if (!p.waitForFinished(60000))
        return {};
    return p.readAllStandardOutput();
}

QString unescape(QString s)
{
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Has to come last: "&amp;lt;" stands for the text "&lt;" and would end up as "<" if the
    // ampersand were replaced first.
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

} // namespace

QList<PdfWord> PdfProbe::words(const QString& pdf)
{
    const QString html =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> result;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        result.append({unescape(m.captured(5)), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return result;
}

QStringList PdfProbe::barcodes(const QString& pdf, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile the output is named prefix.png without a page number, the name zbarimg is
    // given below.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    const QString out = QString::fromUtf8(run(
        QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), prefix + QStringLiteral(".png")}));
    QStringList codes = out.split(u'\n', Qt::SkipEmptyParts);
    return codes;
}

QImage PdfProbe::render(const QString& pdf, int dpi, bool antialias)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QStringList args{QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                     QStringLiteral("-singlefile")};
    if (!antialias)
        args << QStringLiteral("-aa") << QStringLiteral("no") << QStringLiteral("-aaVector") << QStringLiteral("no");
    run(QStringLiteral("pdftoppm"), args << pdf << prefix);
    // Loaded into memory before dir is destroyed and the file removed.
    return QImage(prefix + QStringLiteral(".png"));
}

QStringList PdfProbe::barcodesIn(const QImage& image, int scale)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("scaled.png"));
    // The fast transformation repeats pixels without blending, so black and white edges stay
    // sharp.
    if (!image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(png))
        return {};
    const QString out =
        QString::fromUtf8(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png}));
    return out.split(u'\n', Qt::SkipEmptyParts);
}
