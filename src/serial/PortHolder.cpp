#include "serial/PortHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace envpanel {

namespace {

#ifdef Q_OS_LINUX
QString programName(qint64 pid)
{
    // argv[0] names the program in full; comm is cut at 15 characters.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
        if (!argv0.isEmpty())
            return QFileInfo(QFile::decodeName(argv0)).fileName();
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
    return {};
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 2027 00:19:3 0 EOF", the
// file given as its filesystem's major:minor and its inode, in hex and decimal.
qint64 flockHolder(const struct stat &device)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiting lock is marked "->" and shifts the fields by one.
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        const QList<QByteArray> file = fields[5].split(':');
        if (file.size() != 3)
            continue;
        bool ok = false;
        const unsigned major = file[0].toUInt(&ok, 16);
        const unsigned minor = ok ? file[1].toUInt(&ok, 16) : 0;
        const qulonglong inode = ok ? file[2].toULongLong(&ok) : 0;
        if (ok && major == ::major(device.st_dev) && minor == ::minor(device.st_dev)
            && inode == device.st_ino) {
            const qint64 pid = fields[4].toLongLong();
            if (pid > 0)
                return pid;
        }
    }
    return 0;
}

// Another process with the device open. The pseudo-terminal's own keeper holds
// it too, so this is only the last resort.
qint64 openedBy(const struct stat &device)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &entry : pids) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            struct stat st {};
            if (::stat(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), &st) == 0
                && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev)
                return pid;
        }
    }
    return 0;
}
#endif

} // namespace

PortHolder findPortHolder(const QString &device)
{
    PortHolder holder;
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return holder;
    holder.pid = flockHolder(st);
    if (holder.pid == 0) {
        // Qt's lock file for the device, named as QSerialPort names it.
        QString portName = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
        const QString lockName = QStringLiteral("LCK..") + portName.replace(QLatin1Char('/'), QLatin1Char('_'));
        for (const char *dir : {"/var/lock", "/run/lock", "/tmp"}) {
            QLockFile lock(QLatin1String(dir) + QLatin1Char('/') + lockName);
            qint64 pid = 0;
            QString host;
            QString app;
            if (lock.getLockInfo(&pid, &host, &app) && pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) {
                holder.pid = pid;
                break;
            }
        }
    }
    if (holder.pid == 0)
        holder.pid = openedBy(st);
    if (holder.pid != 0)
        holder.name = programName(holder.pid);
#else
    Q_UNUSED(device);
#endif
    return holder;
}

} // namespace envpanel
