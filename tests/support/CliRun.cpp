/*
 * Runs the command-line program to its end and collects exit code and output; with an output file
 * given, out stays empty.
 */
#include "support/CliRun.h"

#include <QProcess>

QString cliProgram()
{
    return qEnvironmentVariable("ENVPANEL_CLI");
}

CliResult runCli(const QStringList &arguments, int timeoutMs, const QString &outputFile, const QString &program)
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(program, arguments);
    CliResult result;
    result.finished = process.waitForFinished(timeoutMs);
    // Killed and waited for before the results are read, so that what it printed until then is
    // still returned.
    if (!result.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
