/*
 * Runs python3 -c with the script and its arguments, waiting up to 60 s. A run that has not
 * finished by then is killed and reaped, and leaves nExit at -1 with a note in strErr; a crashed
 * run also reports -1.
 */
#include "PythonCheck.h"

#include <QProcess>

namespace clientkit {

PythonResult RunPython(const QString& script, const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
    PythonResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.strErr = QStringLiteral("python3 did not finish");
        return result;
    }
    result.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.strOut = QString::fromUtf8(process.readAllStandardOutput());
    result.strErr = QString::fromUtf8(process.readAllStandardError());
    return result;
}

}  // namespace clientkit
