// The label template parser over any text, and the drawing of every
// template it accepts, with barcodes, onto an image.

#include "tests/fuzz/FuzzDir.h"

#include "report/LabelFields.h"
#include "report/LabelRenderer.h"
#include "report/TemplateParser.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The platform plugin is chosen while the application object is built, so the variable has to
    // be set first; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text needs a living application object for its fonts; static keeps this one alive
    // for all the inputs that follow.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString reason;
    const auto label =
        report::TemplateParser::parse(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), &reason);
    if (!label)
        return 0;
    report::LabelFields fields;
    const QStringList names = report::LabelFields::variableNames();
    // The running number gives every variable a text of its own: the second one, i = 1, becomes
    // "Wärt 1 0123456789", with an umlaut to draw as well.
    for (int i = 0; i < names.size(); ++i)
        fields.setVariable(names[i], QStringLiteral("W\u00E4rt %1 0123456789").arg(i));
    fields.setArtpRecord({{QStringLiteral("FINR"), QStringLiteral("4711      ")},
                          {QStringLiteral("NAME"), QStringLiteral("Filiale M\u00FCnchen")}});
    QImage image(120, 180, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStringList problems;
    report::LabelRenderer(*label, fields, fuzz::dir()).paint(painter, &problems);
    return 0;
}
