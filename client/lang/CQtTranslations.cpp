/*
 * Keeps at most one Qt translator installed in the application. Each call to Use first removes the
 * previous translator; language 0 then loads Qt's Chinese translations from Qt's translations
 * folder and owns that translator until the next call.
 */
#include "CQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "CDebugLog.h"

namespace {

// The installed translator, while one is; GUI thread.
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

bool CQtTranslations::Use(int nLanguage) {
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (nLanguage != 0) return true;
    // Installed only after load succeeds; on failure the unique_ptr frees it and none remains, so
    // Qt's English shows.
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        g_DebugLog.Trace("[WARN]Qt's Chinese texts not found in %s: standard buttons stay English\n",
                         qPrintable(folder));
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
