// A small ZPL II reader for the print tests: the graphics of a job (^GFA
// fields, and ~DG downloads recalled with ^XG), in ASCII hex with ZPL's
// compression, placed at their ^FO, as the printer's dots.
//
//   zpl_probe png JOB.zpl OUT.png
//       the job's dots as an image (black dots black), for zbarimg
//   zpl_probe compare JOB.zpl EXPECTED.zpl ROW...
//       the job's dots against the expected job's: "same" or the first
//       dot that differs; then, for every ROW (a dot row), the widths of
//       the runs of black and white from the first black dot to the last,
//       the module (their greatest common divisor), and "runs same" when
//       they are the expected row's
// Exit status: 0 when the dots (and runs) are the same, 1 when not, 2 for a
// job that cannot be read.

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QTextStream>

#include <numeric>
#include <optional>

namespace {

// Each row holds exactly bytesPerRow * 2 characters, so rows can be padded and repeated as text
// and become bits only when they are painted.
struct Graphic {
    int bytesPerRow = 0;
    QList<QByteArray> rows; // hex, two characters per byte
};

// One graphic's data from the ZPL compression.
std::optional<Graphic> decode(const QByteArray& data, qsizetype total, int bytesPerRow)
{
    // total is the size of the unpacked graphic in bytes, so 800 bytes at 10 per row give 80 rows
    // of 20 hex characters. A run that overfills a row, a misplaced ':' or an unknown character
    // refuses the whole graphic; data that merely ends early does not, and the remainder is left
    // white.
    Graphic g;
    g.bytesPerRow = bytesPerRow;
    const qsizetype width = qsizetype(bytesPerRow) * 2;
    const qsizetype rows = bytesPerRow > 0 ? total / bytesPerRow : 0;
    QByteArray row;
    int count = 0;
    // Padding happens here so that no row enters the list shorter than width, whichever character
    // ended it.
    auto endRow = [&](char fill) {
        row.append(width - row.size(), fill);
        g.rows.append(row);
        row.clear();
    };
    for (char c : data) {
        // Once the declared rows are complete, the remaining data is neither read nor checked.
        if (g.rows.size() >= rows)
            break;
        if (c == '\n' || c == '\r' || c == ' ')
            continue;
        // Repeat counts add up until a hex digit uses them: 'G' to 'Y' stand for 1 to 19, 'g' to
        // 'z' for 20 to 400 in steps of 20. In "hMF", h is 40 and M is 7, so F is written 47
        // times.
        if (c >= 'G' && c <= 'Y') {
            count += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            count += (c - 'g' + 1) * 20;
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
            // A digit without a count before it stands once.
            row.append(qMax(1, count), c);
            count = 0;
            // A run may fill its row but not spill into the next: with a width of 20 and 18
            // characters present, "IF" would make 21 and is refused.
            if (row.size() > width)
                return std::nullopt;
            // A full row closes itself, so a ',' straight after it starts and ends a further white
            // row.
            if (row.size() == width)
                endRow('0');
        } else if (c == ',') {
            endRow('0');
        } else if (c == '!') {
            endRow('F');
        } else if (c == ':') {
            // ':' repeats the row above, so it needs one and must stand at the start of a row.
            if (g.rows.isEmpty() || !row.isEmpty())
                return std::nullopt;
            g.rows.append(g.rows.last());
        } else {
            return std::nullopt;
        }
    }
    if (!row.isEmpty())
        endRow('0');
    while (g.rows.size() < rows)
        g.rows.append(QByteArray(width, '0'));
    return g;
}

// Leaves at on the character after the number, normally the comma, which callers step over
// themselves. Without digits the result is 0.
int number(const QByteArray& zpl, qsizetype& at)
{
    qsizetype end = at;
    while (end < zpl.size() && (std::isdigit(uchar(zpl[end])) || zpl[end] == '-'))
        ++end;
    const int n = zpl.mid(at, end - at).toInt();
    at = end;
    return n;
}

// The label's dots: every graphic at its field origin.
std::optional<QImage> dots(const QByteArray& zpl)
{
    // Downloads are only kept here; they reach the label when ^XG recalls them, as often as it
    // likes. The name is everything up to the comma, and the recall must spell it identically and
    // come after the download.
    QHash<QByteArray, Graphic> stored;
    struct Placed {
        QPoint at;
        Graphic g;
    };
    QList<Placed> placed;
    // The origin stays in force until the next ^FO, so graphics without one of their own share it.
    QPoint origin;
    int width = 0;
    int length = 0;
    for (qsizetype i = 0; i < zpl.size(); ++i) {
        if (zpl[i] != '^' && zpl[i] != '~')
            continue;
        const QByteArray command = zpl.mid(i + 1, 2).toUpper();
        // Skips the prefix and the two letters, to the first parameter.
        qsizetype at = i + 3;
        if (command == "FO") {
            const int x = number(zpl, at);
            ++at;
            origin = QPoint(x, number(zpl, at));
        } else if (command == "PW") {
            width = number(zpl, at);
        } else if (command == "LL") {
            length = number(zpl, at);
        } else if (command == "GF" || command == "DG") {
            QByteArray name;
            if (command == "GF") {
                // Only the ASCII hex form is understood; other forms make the job unreadable.
                if (zpl.mid(at, 2) != "A,")
                    return std::nullopt;
                at += 2;
                number(zpl, at); // the bytes without compression
                ++at;
            } else {
                const qsizetype comma = zpl.indexOf(',', at);
                name = zpl.mid(at, comma - at);
                at = comma + 1;
            }
            const int total = number(zpl, at);
            ++at;
            const int bytesPerRow = number(zpl, at);
            ++at;
            qsizetype end = at;
            while (end < zpl.size() && zpl[end] != '^' && zpl[end] != '~')
                ++end;
            const auto g = decode(zpl.mid(at, end - at), total, bytesPerRow);
            if (!g)
                return std::nullopt;
            if (command == "GF")
                placed.append({origin, *g});
            else
                stored.insert(name, *g);
            // The loop's own increment then lands on the '^' or '~' that ended the data, so that
            // command is not missed.
            i = end - 1;
        } else if (command == "XG") {
            const qsizetype comma = zpl.indexOf(',', at);
            const QByteArray name = zpl.mid(at, comma - at);
            if (!stored.contains(name))
                return std::nullopt;
            placed.append({origin, stored.value(name)});
        }
    }
    if (placed.isEmpty())
        return std::nullopt;
    // ^PW and ^LL only set a minimum: a graphic 20 bytes wide at x 700 needs 860 dots, even if ^PW
    // says 832.
    for (const Placed& p : placed) {
        width = qMax(width, p.at.x() + p.g.bytesPerRow * 8);
        length = qMax(length, p.at.y() + int(p.g.rows.size()));
    }
    // One byte per dot, which lets scanLine be indexed by column here and in black().
    QImage image(width, length, QImage::Format_Grayscale8);
    image.fill(255);
    for (const Placed& p : placed) {
        for (int y = 0; y < p.g.rows.size(); ++y) {
            const QByteArray bytes = QByteArray::fromHex(p.g.rows[y]);
            for (int x = 0; x < bytes.size() * 8; ++x) {
                const int px = p.at.x() + x;
                const int py = p.at.y() + y;
                // The highest bit is the leftmost dot, so 0x80 blackens the first of eight. White
                // bits paint nothing, so overlapping graphics add up, and dots left of or above
                // the label are cut off.
                if ((uchar(bytes[x / 8]) >> (7 - x % 8)) & 1 && px >= 0 && py >= 0 && px < width && py < length)
                    image.scanLine(py)[px] = 0;
            }
        }
    }
    return image;
}

// Everything outside the image counts as white, so jobs of different sizes still match when the
// extra area is blank.
bool black(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.constScanLine(y)[x] == 0;
}

// Margins are left out, so the list starts and ends with a black run: 0011100110 gives 3, 2, 2. A
// row without black gives an empty list.
QList<int> runs(const QImage& image, int y)
{
    QList<int> out;
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (black(image, x, y)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    for (int x = first; first >= 0 && x <= last;) {
        const bool colour = black(image, x, y);
        int end = x;
        while (end <= last && black(image, end, y) == colour)
            ++end;
        out.append(end - x);
        x = end;
    }
    return out;
}

// Empty both when the file cannot be opened and when its job cannot be read.
std::optional<QImage> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return dots(file.readAll());
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"png") {
        const auto image = read(args[2]);
        if (!image) {
            out << "cannot read " << args[2] << Qt::endl;
            return 2;
        }
        return image->save(args[3]) ? 0 : 2;
    }
    if (args.size() >= 4 && args[1] == u"compare") {
        const auto job = read(args[2]);
        const auto expected = read(args[3]);
        if (!job || !expected) {
            // If both fail, the job is the one named.
            out << "cannot read " << (job ? args[3] : args[2]) << Qt::endl;
            return 2;
        }
        bool same = true;
        const int w = qMax(job->width(), expected->width());
        const int h = qMax(job->height(), expected->height());
        int differing = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (black(*job, x, y) != black(*expected, x, y)) {
                    // The scan goes row by row, so this is the topmost differing dot, and the
                    // leftmost in its row.
                    if (differing == 0)
                        out << "first differing dot " << x << "," << y << Qt::endl;
                    ++differing;
                }
            }
        }
        if (differing > 0) {
            out << differing << " dots differ" << Qt::endl;
            same = false;
        } else {
            out << "same " << w << "x" << h << Qt::endl;
        }
        for (int i = 4; i < args.size(); ++i) {
            const int y = args[i].toInt();
            const QList<int> got = runs(*job, y);
            const QList<int> want = runs(*expected, y);
            // Starting from 0 works because gcd(0, a) is a: runs of 6, 3 and 9 give 3, and an
            // empty row gives 0.
            const int module = std::accumulate(got.begin(), got.end(), 0, [](int a, int b) { return std::gcd(a, b); });
            QStringList widths;
            for (int r : got)
                widths << QString::number(r);
            out << "row " << y << ": module " << module << ", runs " << widths.join(u' ')
                << (got == want && !got.isEmpty() ? ", runs same" : ", runs differ") << Qt::endl;
            // A row without black fails even when both jobs agree on it, so a ROW that misses the
            // bars cannot pass unnoticed.
            same = same && got == want && !got.isEmpty();
        }
        return same ? 0 : 1;
    }
    out << "usage: zpl_probe png JOB OUT.png | zpl_probe compare JOB EXPECTED ROW..." << Qt::endl;
    return 2;
}
