#pragma once

#include <string>

namespace envpanel {

// Why a file could not be opened, read or written, in the operator's Chinese
// (UTF-8), from the system's error number (errno, or on Windows GetLastError):
// "磁盘空间不足" for a full disk. An error without words of its own gives its
// number and the system's text.
std::string systemReasonText(int error);

// The system's own English text of the same number, for envpanel-cli.
std::string systemErrorText(int error);

} // namespace envpanel
