#pragma once
// Runs a Python 3 script (given as text) with arguments, as an outside
// referee of files the client wrote: its exit status and what it printed.
#include <QString>
#include <QStringList>

namespace clientkit {

struct PythonResult {
    int nExit = -1;
    QString strOut;
    QString strErr;
};

PythonResult RunPython(const QString& script, const QStringList& args = {});

}  // namespace clientkit
