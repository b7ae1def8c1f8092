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

bool SyncedCsvFile::open(const std::string &path, std::string_view header)
{
    close();
    m_path = path;
    m_error = 0;
    m_regular = false;
    bool needsHeader = true;
    if (isStandardOutput()) {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out == nullptr || out == INVALID_HANDLE_VALUE)
            return fail(ERROR_INVALID_HANDLE);
        m_fd = reinterpret_cast<std::intptr_t>(out);
    } else {
        const std::wstring wide = wideFromUtf8(path);
        // Appending only, so that every row lands at the end; others may read,
        // write, rename or remove it meanwhile, as on Linux, and the check below
        // notices a removal or replacement.
        const HANDLE h = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return fail(int(GetLastError()));
        m_fd = reinterpret_cast<std::intptr_t>(h);
        m_regular = GetFileType(h) == FILE_TYPE_DISK;
        unsigned long long size = 0;
        if (m_regular) {
            BY_HANDLE_FILE_INFORMATION info {};
            if (!GetFileInformationByHandle(h, &info))
                return fail(int(GetLastError()));
            m_device = info.dwVolumeSerialNumber;
            m_inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        }
        if (m_regular && size > 0) {
            needsHeader = false;
            // A row cut short by a crash would run into the next one.
            char last = '\n';
            const HANDLE tail = CreateFileW(wide.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (tail != INVALID_HANDLE_VALUE) {
                OVERLAPPED at {};
                at.Offset = DWORD((size - 1) & 0xffffffffu);
                at.OffsetHigh = DWORD((size - 1) >> 32);
                DWORD got = 0;
                if (!ReadFile(tail, &last, 1, &got, &at) || got != 1)
                    last = '\n';
                CloseHandle(tail);
            }
            if (last != '\n' && !writeText("\n"))
                return false;
        }
    }
    if (needsHeader && !writeRow(header))
        return false;
    return true;
}

bool SyncedCsvFile::writeText(std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!WriteFile(handleOf(m_fd), text.data() + done, DWORD(text.size() - done), &n, nullptr))
            return fail(int(GetLastError()));
        if (n == 0)
            return fail(ERROR_WRITE_FAULT);
        done += n;
    }
    // On the disk, not only in the system's cache.
    if (m_regular && !FlushFileBuffers(handleOf(m_fd)))
        return fail(int(GetLastError()));
    return check();
}

bool SyncedCsvFile::check()
{
    if (!isOpen())
        return false;
    if (!m_regular)
        return true;
    // Writing to a file that was removed or replaced reaches nobody. A file
    // removed while held open lingers, marked for deletion, until it is closed.
    FILE_STANDARD_INFO standard {};
    if (GetFileInformationByHandleEx(handleOf(m_fd), FileStandardInfo, &standard, sizeof standard)
        && standard.DeletePending)
        return fail(replacedError);
    unsigned long long volume = 0, index = 0;
    if (!identityOf(wideFromUtf8(m_path), &volume, &index) || volume != m_device || index != m_inode)
        return fail(replacedError);
    return true;
}

void SyncedCsvFile::close()
{
    if (m_fd != -1 && !isStandardOutput())
        CloseHandle(handleOf(m_fd));
    m_fd = -1;
}

} // namespace envpanel
