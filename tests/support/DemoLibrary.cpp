#include "DemoLibrary.h"

#include <QDebug>
#include <QProcess>

#ifndef VELLMO_SCRIPTS_DIR
#error "VELLMO_SCRIPTS_DIR must name the scripts folder (set by tests/CMakeLists.txt)"
#endif

namespace vellmo::test {

QByteArray RunDemoLibrary(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral("bash"));
    process.setArguments(QStringList{QStringLiteral("-c"), QStringLiteral(". \"$0\" && \"$@\""),
                                     QStringLiteral(VELLMO_SCRIPTS_DIR "/lib/demo.sh")} +
                         arguments);
    process.start();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << arguments << "failed:" << process.readAllStandardError();
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

} // namespace vellmo::test
