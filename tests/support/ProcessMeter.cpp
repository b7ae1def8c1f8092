/*
 * Measures the memory and processor time of its own process, and what a child has written, mostly
 * from Linux's /proc. procFile() reads an entry and field() picks a number out of its "key: value"
 * lines. The memory and child readings give -1 when their source cannot be read.
 */
#include "support/ProcessMeter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <ctime>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace envpanel::ProcessMeter {

namespace {

QByteArray procFile(const QByteArray &name)
{
    // /proc files report a size of 0: read until the end, not by size.
    QFile file(QString::fromLocal8Bit(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.readAll();
}

// The number after "key:" in a "key: value" listing; -1 when absent.
qint64 field(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        // The colon keeps a key from matching a longer one that starts the same. A value of "2048
        // kB" comes back as 2097152 bytes, and one without a unit as it stands.
        if (!line.startsWith(key + ':'))
            continue;
        QByteArray value = line.mid(key.size() + 1).trimmed();
        if (value.endsWith(" kB"))
            return value.chopped(3).trimmed().toLongLong() * 1024;
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        return ok ? n : -1;
    }
    return -1;
}

} // namespace

qint64 residentBytes()
{
    // The second field of statm is the resident size in pages: 512 pages of 4096 bytes make
    // 2097152.
    const QList<QByteArray> fields = procFile("/proc/self/statm").simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE);
}

bool resetPeakResident()
{
    // Writing 5 sets the peak, VmHWM, back to the present resident size, so that
    // peakResidentBytes() then covers only what follows.
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write("5") == 1;
}

qint64 peakResidentBytes()
{
    return field(procFile("/proc/self/status"), "VmHWM");
}

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

qint64 heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd, not in uordblks, so both
    // are needed.
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

qint64 cpuTimeNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 childBytesWritten(const QString &name)
{
    // The kernel cuts a process's comm to 15 bytes, so a longer name would never match.
    const QByteArray comm = name.left(15).toLocal8Bit();
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Each thread's children file lists only the children that thread started, so all threads are
    // searched.
    for (const QString &thread : threads) {
        const QByteArray children =
            procFile(qPrintable(QStringLiteral("/proc/self/task/%1/children").arg(thread)));
        for (const QByteArray &pid : children.simplified().split(' ')) {
            if (pid.isEmpty())
                continue;
            const QByteArray base = "/proc/" + pid;
            // The first child of that name counts. wchar is the bytes it passed to write calls,
            // whether or not they reached a disk.
            if (procFile(base + "/comm").trimmed() == comm)
                return field(procFile(base + "/io"), "wchar");
        }
    }
    return -1;
}

} // namespace envpanel::ProcessMeter
