/*
 * Opens a path without waiting, finds out from the open descriptor what it is, and passes on only
 * a regular file, as a stream buffer. The descriptor has one owner at a time: openReadableFile
 * closes it on a refusal, and DescriptorBuffer closes it after the handover.
 */
#include "core/ReadableFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace envpanel {

namespace {

// Reads a descriptor it owns, a block at a time.
class DescriptorBuffer : public std::streambuf
{
public:
    explicit DescriptorBuffer(int fd) : m_fd(fd) {}
    ~DescriptorBuffer() override { ::close(m_fd); }

protected:
    int_type underflow() override
    {
        ssize_t n;
        // A signal may interrupt the read before any byte arrives; without the retry that would
        // pass for the end of the file.
        do
            n = ::read(m_fd, m_block, sizeof m_block);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return traits_type::eof();
        setg(m_block, m_block, m_block + n);
        return traits_type::to_int_type(m_block[0]);
    }

private:
    int m_fd;
    char m_block[4096];
};

} // namespace

ReadableFile openReadableFile(const std::string &path)
{
    ReadableFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        file.kind = file.error == ENOENT ? ReadableFile::Kind::Missing
            : file.error == EACCES      ? ReadableFile::Kind::Denied
                                        : ReadableFile::Kind::Failed;
        return file;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    // Judged by the descriptor rather than the path, so the file checked is the file read.
    if (!statted || !S_ISREG(st.st_mode)) {
        ::close(fd);
        file.kind = statted && S_ISDIR(st.st_mode) ? ReadableFile::Kind::Folder
            : statted && S_ISFIFO(st.st_mode)      ? ReadableFile::Kind::Pipe
                                                   : ReadableFile::Kind::NotRegular;
        return file;
    }
    file.kind = ReadableFile::Kind::Regular;
    file.bytes = std::make_unique<DescriptorBuffer>(fd);
    return file;
}

} // namespace envpanel
