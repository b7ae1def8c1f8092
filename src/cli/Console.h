#pragma once

#include <string>
#include <vector>

namespace envpanel::Console {

// Readies standard output and standard error for envpanel-cli's lines: on
// Windows UTF-8 (so that Chinese and "—" show) and line ends as written, the
// same bytes as on Linux.
void prepare();

// Once the port is open: a reader that went away (a pipe into a program that
// failed) is an output failure to report, not a death that skips closing the
// port. On Unix SIGPIPE is ignored.
void failClosedPipeWrites();

// Whether standard error is a terminal that draws the progress line: "\r",
// the text, and "\033[K" to clear what is left of the line.
bool drawsProgress();

// The command line in UTF-8: on Windows from the system's UTF-16, since a
// program's narrow arguments there lose what the code page lacks (a Chinese
// folder name).
std::vector<std::string> arguments(int argc, char **argv);

} // namespace envpanel::Console
