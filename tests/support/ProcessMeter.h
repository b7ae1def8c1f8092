#pragma once

#include <QString>
#include <QtGlobal>

// What this process uses, read from the kernel: resident memory, its peak, the
// heap, CPU time; and what a child of it has written.
namespace envpanel::ProcessMeter {

// Resident set now (/proc/self/statm), in bytes; -1 when it cannot be read.
qint64 residentBytes();
// Starts the peak anew at the present resident set (writes 5 to
// /proc/self/clear_refs); false where the kernel does not allow it.
bool resetPeakResident();
// Highest resident set since start or the last reset (VmHWM), in bytes.
qint64 peakResidentBytes();
// Whether this build runs under AddressSanitizer.
bool underAddressSanitizer();
// Bytes of heap the program holds now (under AddressSanitizer, without its
// quarantine); -1 where it cannot be told.
qint64 heapBytesInUse();
// CPU time of the whole process, every thread, in nanoseconds.
qint64 cpuTimeNs();
// Bytes written so far by this process's child named name (its first 15
// characters, as the kernel keeps them); -1 when there is none.
qint64 childBytesWritten(const QString &name);

} // namespace envpanel::ProcessMeter
