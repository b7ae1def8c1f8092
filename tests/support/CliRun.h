#pragma once

#include <QString>
#include <QStringList>

// envpanel-cli run to its end, as a script runs it: the program the build
// names in ENVPANEL_CLI.
struct CliResult {
    bool finished = false;
    int exitCode = -1; // -1 when it did not exit by itself
    QString out;
    QString err;
};

QString cliProgram();

// Killed when it has not finished within timeoutMs. outputFile: standard
// output goes there instead; program: another copy of envpanel-cli.
CliResult runCli(const QStringList &arguments, int timeoutMs = 30000, const QString &outputFile = {},
                 const QString &program = cliProgram());
