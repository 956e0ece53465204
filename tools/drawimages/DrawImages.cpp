// Draws the application icon (64 x 64) and the five toolbar pictures
// (20 x 20) of Etikettendruck as 256-colour PNG files. Each toolbar picture
// is drawn on the button grey (192,192,192); its first pixel keeps that
// colour, which the program shows as the button's background.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

const QColor kKey(192, 192, 192);
const QColor kInk(32, 32, 32);

QImage canvas(int size, const QColor& background)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(background);
    return img;
}

bool save(QImage img, const QString& dir, const QString& name)
{
    img = img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A parcel scale: platform on a foot, a dial on its column.
void scale(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(90, 110, 140));
    p.drawRect(2, 15, 15, 3); // base
    p.setBrush(QColor(150, 170, 200));
    p.drawRect(9, 7, 2, 8); // column
    p.setBrush(Qt::white);
    p.drawEllipse(5, 1, 9, 9); // dial
    p.setPen(QPen(QColor(200, 0, 0), 1));
    p.drawLine(9, 5, 12, 3); // needle
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(1, 13, 17, 2); // platform
}

// A database: three stacked discs.
void database(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    for (int i = 2; i >= 0; --i) {
        const int y = 3 + i * 5;
        p.setBrush(QColor(220, 170, 40));
        p.drawRect(3, y + 2, 13, 4);
        p.drawEllipse(3, y + 4, 13, 4);
        p.setBrush(QColor(250, 210, 90));
        p.drawEllipse(3, y, 13, 4);
    }
}

// An import: a USB stick with an arrow pointing into the tray.
void importStick(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(40, 90, 180));
    p.drawRect(11, 1, 6, 9); // stick body
    p.setBrush(QColor(210, 210, 210));
    p.drawRect(12, 10, 4, 3); // plug
    p.setBrush(QColor(30, 150, 60));
    QPainterPath arrow;
    arrow.moveTo(2, 9);
    arrow.lineTo(7, 9);
    arrow.lineTo(7, 6);
    arrow.lineTo(11, 11);
    arrow.lineTo(7, 16);
    arrow.lineTo(7, 13);
    arrow.lineTo(2, 13);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(1, 17, 18, 2); // tray
}

// A calendar leaf with a red header and two rings.
void calendar(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 3, 15, 15);
    p.setBrush(QColor(200, 30, 30));
    p.drawRect(2, 3, 15, 4);
    p.setPen(QPen(kInk, 1));
    p.drawLine(6, 1, 6, 4);
    p.drawLine(13, 1, 13, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRect(4 + col * 3, 9 + row * 3, 2, 2);
}

// A parcel label: a white tag with text lines and a barcode.
void label(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(1, 3, 17, 14);
    p.setPen(QPen(QColor(0, 0, 160), 1));
    p.drawLine(3, 6, 11, 6);
    p.drawLine(3, 8, 9, 8);
    p.setPen(QPen(kInk, 1));
    const int bars[] = {1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0};
    for (int i = 0; i < 14; ++i)
        if (bars[i])
            p.drawLine(3 + i, 11, 3 + i, 15);
}

// The application icon: a parcel with its label standing on a scale.
void appIcon(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    // scale
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(70, 90, 120));
    p.drawRoundedRect(QRectF(4, 50, 56, 10), 3, 3);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(2, 45, 60, 5));
    // parcel
    p.setBrush(QColor(205, 160, 100));
    p.drawRect(QRectF(12, 16, 40, 29));
    p.setPen(QPen(QColor(150, 110, 60), 3));
    p.drawLine(QPointF(32, 17), QPointF(32, 44));
    // label
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(15, 22, 22, 18));
    p.setPen(QPen(kInk, 1));
    const int bars[] = {2, 1, 1, 2, 1, 3, 1, 1, 2, 1, 1, 2};
    qreal x = 17;
    for (int i = 0; i < 12; ++i) {
        if (i % 2 == 0)
            p.fillRect(QRectF(x, 31, bars[i] * 0.8, 7), kInk);
        x += bars[i] * 0.8 + 0.4;
    }
    p.setPen(QPen(QColor(0, 0, 160), 1.5));
    p.drawLine(QPointF(17, 25), QPointF(32, 25));
    p.drawLine(QPointF(17, 28), QPointF(28, 28));
    // dial
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(44, 2, 18, 18));
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(QPointF(53, 11), QPointF(58, 6));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);

    struct Picture {
        const char* name;
        std::function<void(QPainter&)> draw;
    };
    const Picture toolbar[] = {
        {"BeendenX", scale}, {"ReorgX", database}, {"Ex", importStick}, {"DatumX", calendar}, {"BestX", label},
    };
    bool ok = true;
    for (const auto& pic : toolbar) {
        QImage img = canvas(20, kKey);
        {
            QPainter p(&img);
            pic.draw(p);
        }
        img.setPixelColor(0, 0, kKey); // the first pixel names the background
        ok &= save(img, dir, QString::fromLatin1(pic.name));
    }
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        appIcon(p);
    }
    ok &= save(icon, dir, QStringLiteral("Etikettendruck"));
    return ok ? 0 : 1;
}
