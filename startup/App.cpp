#include "App.h"

#include "DbError.h"
#include "Engine.h"
#include "ErrorReport.h"
#include "FirstStart.h"
#include "SerialMessageHook.h"
#include "Fonts.h"
#include "StandardShellWindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>


App::App(QString workDir) : m_workDir(std::move(workDir)) {}

App::~App()
{
    if (m_translatorInstalled)
        QCoreApplication::removeTranslator(&m_qtbase);
}

void App::applyConventions()
{
    // Numbers with "." as decimal point and "," between thousands, 24-hour
    // times, compared by character code: the C locale.
    QLocale::setDefault(QLocale::c());
    resources::installFontSubstitutes();
    if (!m_translatorInstalled
        && m_qtbase.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_translatorInstalled = QCoreApplication::installTranslator(&m_qtbase);
    tables::SetCharSet(tables::CharSet::Ansi);
    tables::SetExclusive(false);
    ErrorReport::setWorkingDirectory(m_workDir);
    SerialMessageHook::install();
}

int App::Start()
{
    applyConventions();

    // Missing base tables are created silently; an engine failure goes to
    // the error report, where the operator may end the program or go on
    // with the next step.
    FirstStart first(m_workDir, [](const tables::DbError& e) { return ErrorReport::report(e); });
    first.run();
    if (first.stopped())
        return 1;

    // The weekday comes first, before any other window exists.
    {
        TagOpen dialog(nullptr, m_today);
        dialog.exec();
    }

    StandardShellWindow shell(m_workDir);
    shell.showNormal();
    if (m_shellShown)
        m_shellShown(&shell);
    return QApplication::exec();
}
