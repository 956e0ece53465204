// Takes the station check's pictures in docs/ from the real program:
// App::Check on a small station made for it (a few customers and branches,
// one branch appended behind the indexes' back, the default Label.RPT, two
// lines in FEHLER.LOG, Com1 linked to a simulated old scale that streams
// its telegrams), each page grabbed in turn: the scale page after
// "Starten", the printer page after "Testdruck" for the first branch, the
// tables page after "Prüfen". Run under a display or offscreen, best with a
// CUPS server of its own whose default queue holds its jobs, so that the
// test print stands in the list (tests/report/private_cupsd.sh, backend
// hold:DIR):
//   QT_QPA_PLATFORM=offscreen build/tests/shell/etk_check_screenshot docs
#include "files/ErrorLog.h"
#include "maintenance/StationCheck.h"
#include "startup/App.h"
#include "station/FirstStart.h"
#include "station/StationDirectory.h"
#include "tables/DBServer.h"
#include "tools/scale-sim/PtyScale.h"
#include "tools/scale-sim/ScaleTelegram.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void fill(const QString& dir)
{
    station::FirstStart(dir).run();
    {
        tables::DBServer t(dir + QStringLiteral("/KUNDEN.DBF"));
        for (qint64 k : {1001, 1002}) {
            t.Append();
            t.FieldPut(QStringLiteral("KUNR"), QVariant::fromValue(k));
            t.FieldPut(QStringLiteral("NAME"), QStringLiteral("Kunde %1").arg(k));
        }
        t.CreateIndex(dir + QStringLiteral("/KU1.NTX"), QStringLiteral("KUNDEN->KUNR"));
        t.Close();
    }
    {
        tables::DBServer t(dir + QStringLiteral("/FILIALE.DBF"));
        for (int i = 0; i < 6; ++i) {
            t.Append();
            t.FieldPut(QStringLiteral("KUNR"), QStringLiteral("1001"));
            t.FieldPut(QStringLiteral("FINR"), QString::number(4711 + i));
            t.FieldPut(QStringLiteral("NAME"), QStringLiteral("Filiale %1").arg(i + 1));
            for (const char* day : {"MO", "DI", "MI", "DO", "FR", "SA"}) {
                t.FieldPut(QLatin1String(day), QStringLiteral("%1 früh").arg(QLatin1String(day)));
                t.FieldPut(u'T' + QLatin1String(day), QStringLiteral("T%1").arg(i + 1));
            }
        }
        t.Close();
    }
    // The branches' indexes as the reorganisation builds them; then one more
    // branch that none of them holds.
    for (const auto& [file, key] :
         {std::pair{"FI1", "FILIALE->KUNR+FILIALE->FINR"}, std::pair{"FI2", "FILIALE->NAME"},
          std::pair{"FI3", "FILIALE->PLZ"}, std::pair{"FI4", "FILIALE->ORT"}, std::pair{"FI5", "FILIALE->FINR"}}) {
        tables::DBServer t(dir + QStringLiteral("/FILIALE.DBF"));
        t.CreateIndex(dir + QLatin1Char('/') + QLatin1String(file) + QStringLiteral(".NTX"), QLatin1String(key));
        t.Close();
    }
    tables::DBServer t(dir + QStringLiteral("/FILIALE.DBF"));
    t.Append();
    t.FieldPut(QStringLiteral("KUNR"), QStringLiteral("1002"));
    t.FieldPut(QStringLiteral("FINR"), QStringLiteral("4800"));
    t.Close();
    if (!QFile::copy(station::StationDirectory::builtInTemplate(), dir + QStringLiteral("/Label.RPT")))
        std::fprintf(stderr, "Label.RPT not written\n");
    const bool logged = files::ErrorLog::append(dir, QStringLiteral("Etikett drucken"), QStringLiteral("Etiketten"),
                                                QStringLiteral("Drucker nicht bereit (angehalten)")) &&
                        files::ErrorLog::append(dir, QStringLiteral("Index öffnen"), QStringLiteral("FI5.NTX"),
                                                QStringLiteral("Datei fehlt"));
    if (!logged)
        std::fprintf(stderr, "FEHLER.LOG not written\n");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir dir;
    fill(dir.path());
    scalesim::PtyScale scale;
    if (!scale.valid() || !scale.linkAt(dir.path() + QStringLiteral("/Com1"))) {
        std::fprintf(stderr, "no simulated scale: %s\n", qPrintable(scale.error()));
        return 1;
    }
    QTimer stream;
    QObject::connect(&stream, &QTimer::timeout, [&] { scale.send(scalesim::ScaleTelegram::type2(12.34)); });
    stream.start(20);

    startup::App app(dir.path());
    int saved = 0;
    auto grab = [&](maintenance::StationCheck* check, const char* name) {
        const QString file = out + QStringLiteral("/station-check-") + QLatin1String(name) + QStringLiteral(".png");
        const bool ok = check->grab().save(file, "PNG");
        saved += ok ? 1 : 0;
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    };
    app.setCheckShown([&](maintenance::StationCheck* check) {
        QTimer::singleShot(200, check, [check] { check->oCCPushButtonStart->click(); });
        QTimer::singleShot(900, check, [&, check] {
            grab(check, "waage");
            check->oCCPushButtonStop->click();
            check->oDCPages->setCurrentIndex(maintenance::StationCheck::Drucker);
            check->oCCPushButtonTestPrint->click();
        });
        QTimer::singleShot(1300, check, [&, check] {
            grab(check, "drucker");
            check->oDCPages->setCurrentIndex(maintenance::StationCheck::Tabellen);
            check->oCCPushButtonCheck->click();
        });
        QTimer::singleShot(1700, check, [&, check] {
            grab(check, "tabellen");
            check->reject();
        });
    });
    app.Check();
    return saved == 3 ? 0 : 1;
}
