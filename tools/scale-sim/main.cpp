// scale-sim: a parcel scale on a pseudo-terminal, for trying the program and
// for demonstrations without a scale.
//
//   scale-sim WORKDIR/Com1 --type 2 --weight 12.34
//
// links WORKDIR/Com1 to a new pseudo-terminal and sends the chosen scale's
// telegrams at a steady rate until stopped (Ctrl+C), then removes the link.
// With --bytewise it sends as a scale in continuous mode does: telegrams back
// to back, each byte written on its own at the line's speed. With --then the
// next parcel is put on while the label is made: after each open of the
// port, --weight for --after seconds, then the --then weight.

#include "packaging/BuildInfo.h"
#include "tools/scale-sim/PtyScale.h"
#include "tools/scale-sim/ScaleTelegram.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

void say(const QString& line) { std::fprintf(stderr, "scale-sim: %s\n", qPrintable(line)); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The name stays the program file's: installed it is etikettendruck-scale-sim.
    QCoreApplication::setApplicationVersion(QStringLiteral(ETK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates the parcel scale on a pseudo-terminal linked at LINK (for example WORKDIR/Com1)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("LINK"), QStringLiteral("symlink to create, e.g. build/station/Com1"));
    QCommandLineOption typeOpt({QStringLiteral("t"), QStringLiteral("type")},
                               QStringLiteral("scale type: 1 IPS E (new), 2 IBS B 60 (old); default 2"),
                               QStringLiteral("1|2"), QStringLiteral("2"));
    QCommandLineOption weightOpt({QStringLiteral("w"), QStringLiteral("weight")},
                                 QStringLiteral("weight in kg; default 12.34"), QStringLiteral("kg"),
                                 QStringLiteral("12.34"));
    QCommandLineOption rateOpt({QStringLiteral("r"), QStringLiteral("rate")},
                               QStringLiteral("telegrams per second; default 5"), QStringLiteral("n"),
                               QStringLiteral("5"));
    QCommandLineOption noiseOpt(
        QStringLiteral("noise"),
        QStringLiteral("send random bytes instead of telegrams, n per second (960 is 9600 baud)"), QStringLiteral("n"));
    QCommandLineOption dropOpt(QStringLiteral("drop-after"), QStringLiteral("pull the cable after this many seconds"),
                               QStringLiteral("s"));
    QCommandLineOption backOpt(QStringLiteral("back-after"),
                               QStringLiteral("plug a new line in this many seconds after the drop"),
                               QStringLiteral("s"));
    QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("seed of the random bytes"), QStringLiteral("n"),
                               QStringLiteral("1"));
    QCommandLineOption bytewiseOpt(QStringLiteral("bytewise"),
                                   QStringLiteral("telegrams back to back with no pause, each byte written on its own "
                                                  "at the line's speed (9600 baud); --rate does not apply"));
    QCommandLineOption thenOpt(QStringLiteral("then"),
                               QStringLiteral("the next parcel's weight in kg, sent from --after seconds after the "
                                              "program opened (or closed) the port"),
                               QStringLiteral("kg"));
    QCommandLineOption afterOpt(QStringLiteral("after"),
                                QStringLiteral("with --then: seconds of --weight after each open; default 1"),
                                QStringLiteral("s"), QStringLiteral("1"));
    parser.addOptions(
        {typeOpt, weightOpt, rateOpt, noiseOpt, dropOpt, backOpt, seedOpt, bytewiseOpt, thenOpt, afterOpt});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1) {
        say(QStringLiteral("give exactly one LINK path (see --help)"));
        return 2;
    }
    bool ok = true;
    const int type = parser.value(typeOpt).toInt(&ok);
    if (!ok || (type != 1 && type != 2)) {
        say(QStringLiteral("--type must be 1 or 2"));
        return 2;
    }
    const double weight = parser.value(weightOpt).toDouble(&ok);
    if (!ok || weight < 0 || weight >= 1000) {
        say(QStringLiteral("--weight must be a number of kg from 0 to 999.99"));
        return 2;
    }
    const double rate = parser.value(rateOpt).toDouble(&ok);
    if (!ok || rate <= 0 || rate > 1000) {
        say(QStringLiteral("--rate must be above 0 and at most 1000"));
        return 2;
    }
    int noisePerSecond = 0;
    if (parser.isSet(noiseOpt)) {
        noisePerSecond = parser.value(noiseOpt).toInt(&ok);
        if (!ok || noisePerSecond <= 0 || noisePerSecond > 100000) {
            say(QStringLiteral("--noise must be 1 to 100000 bytes per second"));
            return 2;
        }
    }
    const bool bytewise = parser.isSet(bytewiseOpt);
    if (bytewise && noisePerSecond) {
        say(QStringLiteral("--bytewise sends telegrams; it does not go with --noise"));
        return 2;
    }
    double thenWeight = -1;
    if (parser.isSet(thenOpt)) {
        thenWeight = parser.value(thenOpt).toDouble(&ok);
        if (!ok || thenWeight < 0 || thenWeight >= 1000) {
            say(QStringLiteral("--then must be a number of kg from 0 to 999.99"));
            return 2;
        }
        if (noisePerSecond) {
            say(QStringLiteral("--then sends telegrams; it does not go with --noise"));
            return 2;
        }
    }
    const double changeAfter = parser.value(afterOpt).toDouble(&ok);
    if (!ok || changeAfter < 0 || (parser.isSet(afterOpt) && thenWeight < 0)) {
        say(QStringLiteral("--after needs --then and a number of seconds"));
        return 2;
    }
    double dropAfter = -1, backAfter = -1;
    if (parser.isSet(dropOpt) && ((dropAfter = parser.value(dropOpt).toDouble(&ok)) < 0 || !ok)) {
        say(QStringLiteral("--drop-after must be a number of seconds"));
        return 2;
    }
    if (parser.isSet(backOpt) && ((backAfter = parser.value(backOpt).toDouble(&ok)) < 0 || !ok || dropAfter < 0)) {
        say(QStringLiteral("--back-after needs --drop-after and a number of seconds"));
        return 2;
    }

    scalesim::PtyScale scale;
    if (!scale.valid()) {
        say(scale.error());
        return 1;
    }
    if (!scale.linkAt(args.first())) {
        say(scale.error());
        return 1;
    }
    say(QStringLiteral("%1 -> %2, scale type %3, %4 kg%5%6")
            .arg(args.first(), scale.devicePath())
            .arg(type)
            .arg(weight, 0, 'f', 2)
            .arg(thenWeight >= 0 ? QStringLiteral(", %1 kg after %2 s").arg(thenWeight, 0, 'f', 2).arg(changeAfter)
                                 : QString())
            .arg(bytewise ? QStringLiteral(", byte by byte") : QString()));

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    using namespace std::chrono;
    std::mt19937 random(parser.value(seedOpt).toUInt());
    const QByteArray first = scalesim::ScaleTelegram::telegram(type, weight);
    const QByteArray then = thenWeight >= 0 ? scalesim::ScaleTelegram::telegram(type, thenWeight) : first;
    QByteArray telegram = first;
    const steady_clock::duration tick = bytewise ? scalesim::ScaleTelegram::byteTime(scalesim::ScaleTelegram::Baud)
                                        : noisePerSecond
                                            ? steady_clock::duration(milliseconds(20))
                                            : duration_cast<steady_clock::duration>(duration<double>(1.0 / rate));
    qsizetype nextByte = 0; // --bytewise: the telegram's byte due next
    // --then: the change comes after so many ticks since the program last
    // emptied the line, counted in ticks sent rather than in time, so that
    // a busy machine never moves it closer to the open.
    const qint64 changeTicks = static_cast<qint64>(changeAfter / duration<double>(tick).count() + 0.5);
    int flushesSeen = scale.inputFlushes();
    qint64 ticksSinceFlush = 0;
    const auto start = steady_clock::now();
    bool dropped = false;
    auto next = start;
    double noiseDue = 0;
    while (!g_stop) {
        next += tick;
        std::this_thread::sleep_until(next);
        // A line never runs faster than its speed: a late byte does not
        // make the next ones hurry.
        if (bytewise && steady_clock::now() - next > tick)
            next = steady_clock::now();
        const double elapsed = duration<double>(steady_clock::now() - start).count();
        if (!dropped && dropAfter >= 0 && elapsed >= dropAfter) {
            scale.unplug();
            dropped = true;
            say(QStringLiteral("line dropped"));
            if (backAfter < 0)
                break;
        }
        if (dropped) {
            if (elapsed >= dropAfter + backAfter) {
                if (!scale.plugIn()) {
                    say(scale.error());
                    return 1;
                }
                dropped = false;
                dropAfter = -1;
                say(QStringLiteral("line back: %1 -> %2").arg(scale.linkPath(), scale.devicePath()));
            }
            continue;
        }
        scale.drain(); // whatever the program writes is read and forgotten
        if (scale.inputFlushes() != flushesSeen) {
            flushesSeen = scale.inputFlushes(); // the program opened or closed its port
            ticksSinceFlush = 0;
        }
        // A new telegram starts with the weight of this moment.
        if (!bytewise || nextByte == 0)
            telegram = ticksSinceFlush >= changeTicks ? then : first;
        ++ticksSinceFlush;
        if (bytewise) {
            scale.send(telegram.mid(nextByte, 1));
            nextByte = (nextByte + 1) % telegram.size();
        } else if (noisePerSecond) {
            noiseDue += noisePerSecond * duration<double>(tick).count();
            const int n = static_cast<int>(noiseDue);
            noiseDue -= n;
            scale.send(scalesim::ScaleTelegram::noise(random, n));
        } else {
            scale.send(telegram);
        }
    }
    return 0;
}
