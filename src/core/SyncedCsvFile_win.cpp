/*
 * Does the Windows part of appending rows: opening, writing, flushing and noticing a replaced
 * file. m_fd holds the handle as an integer, and volume serial number and file index stand in for
 * device and inode. openFile records that pair for a disk file, and isSameFile compares it with
 * what the path names now. Failures go through fail(), which keeps the error and closes the
 * handle.
 */
#include "core/SyncedCsvFile.h"

#include "core/WideText_win.h"

#include <windows.h>

namespace envpanel {

namespace {

HANDLE handleOf(std::intptr_t fd)
{
    return reinterpret_cast<HANDLE>(fd);
}

// The file a path names now, as its volume and index; false when it names none.
bool identityOf(const std::wstring &path, unsigned long long *volume, unsigned long long *index)
{
    // Asking for attributes only is enough to identify the file, and backup semantics lets a
    // folder that has taken its place open as well.
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return false;
    *volume = info.dwVolumeSerialNumber;
    *index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

} // namespace

bool SyncedCsvFile::openStandardOutput()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // The handle is null when the process has no standard output, and INVALID_HANDLE_VALUE when
    // the call fails.
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return fail(ERROR_INVALID_HANDLE);
    m_fd = reinterpret_cast<std::intptr_t>(out);
    return true;
}

bool SyncedCsvFile::openFile(unsigned long long *size)
{
    // Appending only, so that every row lands at the end; others may read,
    // write, rename or remove it meanwhile, as on Linux, and check() notices a
    // removal or replacement.
    const HANDLE h = CreateFileW(wideFromUtf8(m_path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(int(GetLastError()));
    m_fd = reinterpret_cast<std::intptr_t>(h);
    m_regular = GetFileType(h) == FILE_TYPE_DISK;
    if (m_regular) {
        BY_HANDLE_FILE_INFORMATION info {};
        // m_fd is already set, so fail() closes the handle as well.
        if (!GetFileInformationByHandle(h, &info))
            return fail(int(GetLastError()));
        m_device = info.dwVolumeSerialNumber;
        m_inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        *size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    return true;
}

char SyncedCsvFile::lastByte(unsigned long long size) const
{
    char last = '\n';
    const HANDLE tail = CreateFileW(wideFromUtf8(m_path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (tail != INVALID_HANDLE_VALUE) {
        // On a handle opened for synchronous use the OVERLAPPED only carries the position to read
        // from, split into two 32-bit halves. A size of 0x100000001 puts the last byte at
        // 0x100000000: Offset 0, OffsetHigh 1.
        OVERLAPPED at {};
        at.Offset = DWORD((size - 1) & 0xffffffffu);
        at.OffsetHigh = DWORD((size - 1) >> 32);
        DWORD got = 0;
        if (!ReadFile(tail, &last, 1, &got, &at) || got != 1)
            last = '\n';
        CloseHandle(tail);
    }
    return last;
}

long long SyncedCsvFile::writeSome(std::string_view text)
{
    DWORD n = 0;
    if (!WriteFile(handleOf(m_fd), text.data(), DWORD(text.size()), &n, nullptr)) {
        fail(int(GetLastError()));
        return -1;
    }
    // A success that wrote nothing is made a failure; writeText would otherwise loop on the same
    // text.
    if (n == 0) {
        fail(ERROR_WRITE_FAULT);
        return -1;
    }
    return n;
}

bool SyncedCsvFile::syncToDisk()
{
    if (!FlushFileBuffers(handleOf(m_fd)))
        return fail(int(GetLastError()));
    return true;
}

bool SyncedCsvFile::isSameFile() const
{
    // A file removed while held open lingers, marked for deletion, until it is
    // closed.
    FILE_STANDARD_INFO standard {};
    // If this query fails, the comparison of identities below decides alone.
    if (GetFileInformationByHandleEx(handleOf(m_fd), FileStandardInfo, &standard, sizeof standard)
        && standard.DeletePending)
        return false;
    unsigned long long volume = 0, index = 0;
    return identityOf(wideFromUtf8(m_path), &volume, &index) && volume == m_device && index == m_inode;
}

void SyncedCsvFile::close()
{
    // Whether the handle is standard output is read from m_path, so open() has to call close()
    // before it stores the new path.
    if (m_fd != -1 && !isStandardOutput())
        CloseHandle(handleOf(m_fd));
    m_fd = -1;
}

} // namespace envpanel
