/*
 * Opens a path through the Windows file calls, sorts what the handle refers to, and passes on only
 * a regular disk file, as a stream buffer. openReadableFile closes the handle when it refuses;
 * otherwise HandleBuffer owns it and closes it on destruction.
 */
#include "core/ReadableFile.h"

#include "core/WideText_win.h"

#include <windows.h>

namespace envpanel {

namespace {

// Reads a handle it owns, a block at a time.
class HandleBuffer : public std::streambuf
{
public:
    explicit HandleBuffer(HANDLE h) : m_handle(h) {}
    ~HandleBuffer() override { CloseHandle(m_handle); }

protected:
    int_type underflow() override
    {
        DWORD n = 0;
        // At the end of a file ReadFile succeeds with zero bytes, so the count has to be tested as
        // well as the result.
        if (!ReadFile(m_handle, m_block, sizeof m_block, &n, nullptr) || n == 0)
            return traits_type::eof();
        // Only the n bytes just read become readable; once they are used up the stream calls
        // underflow again for the next block.
        setg(m_block, m_block, m_block + n);
        return traits_type::to_int_type(m_block[0]);
    }

private:
    HANDLE m_handle;
    char m_block[4096];
};

} // namespace

ReadableFile openReadableFile(const std::string &path)
{
    ReadableFile file;
    // Folders open too (backup semantics), so that the error can say it is one;
    // others may go on writing, renaming or removing the file meanwhile.
    const HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        file.error = int(GetLastError());
        file.kind = file.error == ERROR_FILE_NOT_FOUND || file.error == ERROR_PATH_NOT_FOUND
            ? ReadableFile::Kind::Missing
            : file.error == ERROR_ACCESS_DENIED ? ReadableFile::Kind::Denied
                                                : ReadableFile::Kind::Failed;
        return file;
    }
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info {};
    // Attributes are asked of disk handles only. When known is false, the handle is no disk file
    // or the query failed, and type alone then separates a pipe from the rest.
    const bool known = type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        file.kind = known                     ? ReadableFile::Kind::Folder
            : type == FILE_TYPE_PIPE          ? ReadableFile::Kind::Pipe
                                              : ReadableFile::Kind::NotRegular;
        return file;
    }
    file.kind = ReadableFile::Kind::Regular;
    file.bytes = std::make_unique<HandleBuffer>(h);
    return file;
}

} // namespace envpanel
