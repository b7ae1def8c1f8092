#pragma once

namespace envpanel {

class WindowHarness;

// Loads the main window of a harness with the program's folders as envpanel
// would: comm.set beside the program, COM1 where ENVPANEL_COM_DIR says and
// never the machine's own serial port, each message box said on standard
// error (a box would wait for a click nobody gives). 0 when it loaded; else
// the tool's exit status, the failure said.
int loadProgramWindow(WindowHarness &harness);

} // namespace envpanel
