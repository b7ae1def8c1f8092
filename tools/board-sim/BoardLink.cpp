/*
 * Plays a serial board on a pseudo-terminal, answering eight-byte requests with optional line
 * timing and deliberate faults. After open has succeeded, the loop in run drives everything in one
 * thread: received bytes are cut into frames, frames wait in m_pending until due, the board model
 * answers them, and replies leave through m_output. Times are monotonic nanoseconds. The loop
 * sleeps until nextDeadline, so whatever waits for a moment in time must be considered there,
 * under the same conditions as in the step that handles it.
 */
#include "board-sim/BoardLink.h"

#include "core/Crc16.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace envpanel {

namespace {

constexpr std::int64_t nsPerMs = 1000000;
// Bytes that form no request are kept up to this number; receive then discards the oldest.
constexpr std::size_t receiveLimit = 512;

// termios speeds are codes and not necessarily rates, so they are translated one by one. 0 means
// there is no known rate, B0 included, and currentBaud then falls back to 9600.
int baudFromSpeed(speed_t speed)
{
    switch (speed) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B500000: return 500000;
    case B576000: return 576000;
    case B921600: return 921600;
    case B1000000: return 1000000;
    default: return 0;
    }
}

std::string hex(const std::uint8_t *bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Expects a time of zero or more, since a negative nanosecond part is invalid for ppoll; run
// clamps the wait before calling. 1500000000 becomes 1 s and 500000000 ns.
timespec toTimespec(std::int64_t ns)
{
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

} // namespace

// With a seed given, the board and the noise draw from separate generators, seed and seed + 1, so
// turning noise on does not alter the board's values. Without one, both are seeded at random.
BoardLink::BoardLink(const SimOptions &options)
    : m_options(options),
      m_model(newBoard(options, options.seed ? *options.seed : std::random_device{}())),
      m_noise(options.seed ? *options.seed + 1u : std::random_device{}())
{
}

// Used for the first board and for each one plugged in later, so all start with the same options
// and factory address.
BoardModel BoardLink::newBoard(const SimOptions &options, std::uint32_t seed)
{
    BoardModel board(options.address, seed);
    if (options.fixedValues)
        board.pinValues(*options.fixedValues);
    board.setChanging(options.changing);
    board.setKeepsAddress(options.keepAddress);
    board.setStandardEcho(options.standardEcho);
    return board;
}

BoardLink::~BoardLink()
{
    if (m_linked) {
        // Only take away the link if it still names this board.
        char target[4096];
        // readlink does not terminate the text, so its length is taken from the result.
        const ssize_t n = readlink(m_options.linkPath.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, std::size_t(n)) == m_devicePath)
            unlink(m_options.linkPath.c_str());
    }
    // Negative descriptors are skipped, so this also cleans up after an open that failed halfway.
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    if (m_closes >= 0)
        close(m_closes);
}

bool BoardLink::open(std::string &error)
{
    termios raw{};
    // Raw mode keeps the terminal from echoing, buffering lines or translating bytes, which would
    // corrupt binary frames. The 9600 set here is what currentBaud finds until the other side sets
    // its own speed.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        m_master = m_slave = -1;
        return false;
    }
    // Non-blocking, so a full terminal makes write in pumpOutput return EAGAIN instead of stopping
    // the whole loop.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_devicePath = name;
    // This end keeps the device open, so the exclusive mode a master sets
    // outlives a master that died before taking it back: every close clears it.
    m_closes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_closes < 0 || inotify_add_watch(m_closes, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        error = std::string("inotify: ") + std::strerror(errno);
        return false;
    }

    if (!m_options.linkPath.empty()) {
        const char *link = m_options.linkPath.c_str();
        struct stat info{};
        // lstat looks at the link itself, so a leftover link whose target is gone is still found
        // and replaced. Anything that is not a link is refused and left alone.
        if (lstat(link, &info) == 0) {
            if (!S_ISLNK(info.st_mode)) {
                error = m_options.linkPath + " exists and is not a symlink";
                return false;
            }
            unlink(link);
        }
        if (symlink(name, link) != 0) {
            error = "symlink " + m_options.linkPath + ": " + std::strerror(errno);
            return false;
        }
        // Set only once the link exists, so the destructor does not touch a path that open
        // refused.
        m_linked = true;
    }
    return true;
}

BoardLink::Nanoseconds BoardLink::now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanoseconds(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A configured rate wins over the terminal's. Otherwise the terminal is asked on each call, as the
// other side may change its speed at any time.
int BoardLink::currentBaud() const
{
    if (m_options.baud > 0)
        return m_options.baud;
    // Both ends of a pseudo-terminal share one termios: this is the speed the
    // master configured on its side.
    termios settings{};
    if (tcgetattr(m_slave, &settings) == 0) {
        const int baud = baudFromSpeed(cfgetospeed(&settings));
        if (baud > 0)
            return baud;
    }
    return 9600;
}

BoardLink::Nanoseconds BoardLink::characterTime() const
{
    // Ten bits a character: start, eight data, stop.
    return Nanoseconds(10) * 1000000000 / currentBaud();
}

BoardLink::Nanoseconds BoardLink::silenceTime() const
{
    // The serial-line rule: 3.5 character times up to 19200 baud, a fixed
    // 1.75 ms above, where 3.5 characters would be too short to time.
    if (m_charTime < Nanoseconds(10) * 1000000000 / 19200)
        return 1750000;
    return m_charTime * 7 / 2;
}

void BoardLink::run(const volatile sig_atomic_t &stopRequested)
{
    sigset_t waitMask;
    // A null new set only reads the present mask. The three signals are then let through during
    // ppoll alone, which swaps the mask in atomically: if the caller keeps them blocked, none can
    // slip in between the test of stopRequested and the sleep.
    sigprocmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGHUP);

    while (!stopRequested) {
        Nanoseconds t = now();
        // The order lets one pass do all that is due: a request answered here puts its reply in
        // the queue that pumpOutput empties next.
        dropStaleBytes(t);
        handleDueRequests(t);
        pumpOutput(t);
        if (m_closing && outputDrained(t))
            break;

        pollfd fds[2] = {{m_master, 0, 0}, {m_closes, POLLIN, 0}};
        pollfd &fd = fds[0];
        // Once the last reply is decided, no more requests are read. POLLOUT is asked for only
        // while output is blocked, since a writable terminal would otherwise end every wait at
        // once.
        if (!m_leaving)
            fd.events |= POLLIN;
        if (m_outputBlocked)
            fd.events |= POLLOUT;
        const Nanoseconds deadline = nextDeadline(t);
        timespec timeout{};
        timespec *timeoutPointer = nullptr;
        if (deadline >= 0) {
            // The clock is read again because the steps above took time, and a deadline already
            // past becomes a wait of zero. Without a deadline the null pointer waits for an event
            // alone.
            timeout = toTimespec(std::max<Nanoseconds>(deadline - now(), 0));
            timeoutPointer = &timeout;
        }
        const int ready = ppoll(fds, 2, timeoutPointer, &waitMask);
        // An interrupted wait is no error: the loop goes round and looks at stopRequested.
        if (ready < 0 && errno != EINTR) {
            log(std::string("poll: ") + std::strerror(errno));
            break;
        }
        if (ready > 0 && (fd.revents & POLLOUT))
            m_outputBlocked = false;
        if (ready > 0 && (fd.revents & POLLIN))
            receive(now());
        if (ready > 0 && (fds[1].revents & POLLIN))
            masterClosed();
    }
}

void BoardLink::masterClosed()
{
    char events[4096];
    // The events' contents do not matter, but all must be read, or ppoll would report the
    // descriptor again at once. It is non-blocking, so the loop ends when it is empty.
    while (read(m_closes, events, sizeof events) > 0) {
    }
    ioctl(m_slave, TIOCNXCL);
}

void BoardLink::receive(Nanoseconds at)
{
    std::uint8_t buffer[512];
    const ssize_t n = read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    // The rate is looked up when a new run of bytes begins. Bytes added to leftovers keep the
    // earlier character time, so one run is timed at one rate.
    if (m_received.empty() || m_charTime == 0)
        m_charTime = characterTime();
    // The terminal delivers bytes at once, so their time on a real line is added. Eight bytes at
    // 9600 on an idle line end 8333328 ns after arrival; bytes arriving sooner queue behind those
    // still on the wire. takeFrames needs this value, so it is set first.
    if (m_options.lineModel)
        m_wireEnd = std::max(m_wireEnd, at) + Nanoseconds(n) * m_charTime;
    else
        m_wireEnd = at;
    m_received.insert(m_received.end(), buffer, buffer + n);
    takeFrames();
    if (m_received.size() > receiveLimit)
        m_received.erase(m_received.begin(),
                         m_received.end() - std::ptrdiff_t(receiveLimit));
}

void BoardLink::takeFrames()
{
    // A request is taken as soon as eight bytes whose checksum holds are in; bytes
    // before it are noise.
    for (;;) {
        if (m_received.size() < 8)
            return;
        std::size_t offset = 0;
        // The size check above keeps this unsigned subtraction from wrapping. Ten bytes give 2, so
        // starts 0, 1 and 2 are tried.
        const std::size_t lastStart = m_received.size() - 8;
        while (offset <= lastStart
               && !envpanel::checksumHolds(std::span(m_received).subspan(offset, 8)))
            ++offset;
        // No start fits, so the bytes stay until more arrive or dropStaleBytes ends them.
        if (offset > lastStart)
            return;
        PendingRequest request{};
        std::copy_n(m_received.begin() + std::ptrdiff_t(offset), 8, request.frame.begin());
        if (offset > 0)
            log("dropped " + hex(m_received.data(), offset));
        const std::size_t after = m_received.size() - offset - 8;
        if (m_options.lineModel) {
            // m_wireEnd belongs to the last byte received, so the characters after this frame are
            // taken off. With three bytes following, the frame ended three character times
            // earlier.
            const Nanoseconds frameEnd = m_wireEnd - Nanoseconds(after) * m_charTime;
            request.due = frameEnd + silenceTime();
        } else {
            request.due = now();
        }
        m_pending.push_back(request);
        m_received.erase(m_received.begin(), m_received.begin() + std::ptrdiff_t(offset + 8));
    }
}

void BoardLink::dropStaleBytes(Nanoseconds at)
{
    // A silence after leftovers ends them: the next byte starts a new frame.
    if (!m_received.empty() && at >= m_wireEnd + silenceTime()) {
        log("dropped " + hex(m_received.data(), m_received.size()));
        m_received.clear();
    }
}

void BoardLink::handleDueRequests(Nanoseconds at)
{
    // m_leaving is tested on every turn because handleRequest can set it: requests queued behind
    // the last answered one stay unanswered. The request is copied before pop_front, which
    // destroys the original.
    while (!m_pending.empty() && m_pending.front().due <= at && !m_leaving) {
        const PendingRequest request = m_pending.front();
        m_pending.pop_front();
        handleRequest(request.frame, at);
    }
}

bool BoardLink::boardOnLine(Nanoseconds at)
{
    if (!m_boardOff)
        return true;
    // With no boards left the line stays dead. Otherwise the swap happens at the first request
    // after the delay, not at the moment the delay ends.
    if (m_boardsPlugged >= m_options.lineBoards
        || at - m_offSince < Nanoseconds(m_options.plugDelayMs) * 1000000)
        return false;
    // A new board from the box: the factory address, values of its own.
    ++m_boardsPlugged;
    // The steps of two stay clear of the noise generator's seed: with seed 10 the noise uses 11,
    // while later boards use even numbers.
    const std::uint32_t seed = m_options.seed ? *m_options.seed + std::uint32_t(m_boardsPlugged) * 2u
                                              : std::random_device{}();
    m_model = newBoard(m_options, seed);
    m_boardOff = false;
    log("board " + std::to_string(m_boardsPlugged) + " of " + std::to_string(m_options.lineBoards)
        + " plugged in");
    return true;
}

void BoardLink::afterAnswer(const std::array<std::uint8_t, 8> &frame, Nanoseconds at)
{
    // The worker takes a board off once it has been confirmed at its new address,
    // the device information being the last thing asked.
    if (m_options.lineBoards == 0 || frame[1] != 0x26 || m_model.address() == m_options.address)
        return;
    m_boardOff = true;
    m_offSince = at;
    log("board " + std::to_string(m_boardsPlugged) + " of " + std::to_string(m_options.lineBoards)
        + " taken off at address " + std::to_string(m_model.address()));
}

void BoardLink::handleRequest(const std::array<std::uint8_t, 8> &frame, Nanoseconds at)
{
    auto reply = boardOnLine(at) ? m_model.answer(frame) : std::nullopt;
    if (!reply) {
        if (m_options.verbose)
            log("rx " + hex(frame.data(), frame.size()) + " -> (not for this board)");
        return;
    }
    // Only answered requests count towards faultEvery and exitAfter.
    ++m_answered;
    afterAnswer(frame, at);

    // Sent once, ahead of the first reply, as it enters the queue before it.
    if (!m_flooded && m_options.floodBytes > 0) {
        m_flooded = true;
        Outgoing flood;
        flood.bytes = randomBytes(std::size_t(m_options.floodBytes));
        flood.due = at;
        m_output.push_back(std::move(flood));
    }

    Nanoseconds due = at;
    // 0 makes every reply faulty; 3 makes the third, sixth and so on faulty.
    const bool faulty = m_options.faultEvery == 0 || m_answered % m_options.faultEvery == 0;
    if (faulty)
        applyFaults(*reply, frame[1], due);
    const bool last = m_options.exitAfter > 0 && m_answered >= m_options.exitAfter;

    if (m_options.verbose) {
        log("rx " + hex(frame.data(), frame.size()) + " -> "
            + (faulty && m_options.silent ? std::string("(silent)")
                                          : "tx " + hex(reply->data(), reply->size())));
    }
    if (!(faulty && m_options.silent)) {
        Outgoing out;
        out.bytes = std::move(*reply);
        out.due = due;
        out.paced = m_options.lineModel;
        out.last = last;
        m_output.push_back(std::move(out));
    }
    if (last) {
        m_leaving = true;
        // If the last reply was suppressed, nothing in the queue carries the mark that starts
        // closing in pumpOutput, so it starts here. Earlier replies still go out first, as
        // outputDrained waits for an empty queue.
        if (m_output.empty() || !m_output.back().last) {
            m_closing = true;
            m_closeNoEarlier = at;
            m_closeDeadline = at;
        }
    }
}

void BoardLink::applyFaults(std::vector<std::uint8_t> &reply, std::uint8_t function,
                            Nanoseconds &due)
{
    // The order of the faults matters: whole replies are replaced or readdressed first, then the
    // checksum is spoiled, then the end is cut, and noise goes in front last so that the cut does
    // not count it.
    if (m_options.exceptionCode >= 0)
        reply = BoardModel::exceptionReply(reply[0], function,
                                           static_cast<std::uint8_t>(m_options.exceptionCode));
    if (m_options.wrongAddress) {
        reply[0] = static_cast<std::uint8_t>(reply[0] + 1);
        // The two old checksum bytes go and a fitting one is added, so the address is the only
        // thing wrong with the reply.
        reply.resize(reply.size() - 2);
        BoardModel::appendChecksum(reply);
    }
    if (m_options.badCrc) {
        reply[reply.size() - 1] ^= 0xFF;
        reply[reply.size() - 2] ^= 0xFF;
    }
    // A negative value turns the cut off, while 0 leaves an empty reply.
    if (m_options.truncate >= 0 && std::size_t(m_options.truncate) < reply.size())
        reply.resize(std::size_t(m_options.truncate));
    if (m_options.noiseBytes > 0) {
        std::vector<std::uint8_t> noisy = randomBytes(std::size_t(m_options.noiseBytes));
        noisy.insert(noisy.end(), reply.begin(), reply.end());
        reply = std::move(noisy);
    }
    due += Nanoseconds(m_options.delayMs) * nsPerMs;
}

void BoardLink::pumpOutput(Nanoseconds at)
{
    while (!m_output.empty() && !m_outputBlocked) {
        Outgoing &out = m_output.front();
        if (!out.started) {
            if (at < out.due)
                return;
            out.started = true;
            // A paced reply waits for the previous one to leave the line, even when it was due
            // earlier.
            out.startAt = out.paced ? std::max(out.due, m_lineFreeAt) : at;
        }
        std::size_t allowed = out.bytes.size();
        if (out.paced) {
            // A chunk goes out when its last byte would have been complete on the
            // wire, as a UART's receive FIFO hands it on.
            const Nanoseconds elapsed = at - out.startAt;
            const std::size_t complete = elapsed < 0 ? 0
                                                     : std::min(out.bytes.size(),
                                                                std::size_t(elapsed / m_charTime));
            const std::size_t chunk = std::size_t(m_options.fifo);
            if (complete == out.bytes.size())
                allowed = complete;
            else if (complete > out.sent)
                allowed = out.sent + (complete - out.sent) / chunk * chunk;
            else
                allowed = out.sent;
        }
        while (out.sent < allowed) {
            const ssize_t n = write(m_master, out.bytes.data() + out.sent, allowed - out.sent);
            if (n > 0) {
                out.sent += std::size_t(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                m_outputBlocked = true;
                return;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                log(std::string("write: ") + std::strerror(errno));
                // Counting the rest as sent abandons this reply, so a failed write does not hold
                // up the queue.
                out.sent = out.bytes.size();
                allowed = out.sent;
            }
        }
        if (out.sent < out.bytes.size())
            return;
        // Reckoned from the start time and not from now, so late wake-ups do not add up over
        // several replies.
        if (out.paced)
            m_lineFreeAt = out.startAt + Nanoseconds(out.bytes.size()) * m_charTime;
        if (out.last) {
            m_closing = true;
            // The reply must reach the reader before the hang-up flushes it.
            m_closeNoEarlier = at + 20 * nsPerMs;
            m_closeDeadline = at + 1000 * nsPerMs;
        }
        m_output.pop_front();
    }
}

BoardLink::Nanoseconds BoardLink::nextDeadline(Nanoseconds at) const
{
    // -1 stands for no deadline, which makes run wait for events alone.
    Nanoseconds deadline = -1;
    auto consider = [&deadline](Nanoseconds t) {
        if (deadline < 0 || t < deadline)
            deadline = t;
    };
    if (!m_received.empty())
        consider(m_wireEnd + silenceTime());
    // A request left waiting while leaving is skipped here as in handleDueRequests; its past due
    // time would otherwise turn every wait into zero and keep the loop spinning.
    if (!m_pending.empty() && !m_leaving)
        consider(m_pending.front().due);
    if (!m_output.empty() && !m_outputBlocked) {
        const Outgoing &out = m_output.front();
        if (!out.started)
            consider(out.due);
        else if (out.paced)
            consider(out.startAt + Nanoseconds(out.sent + nextChunk(out)) * m_charTime);
        else
            consider(at);
    }
    if (m_closing)
        consider(std::min(m_closeDeadline, std::max(m_closeNoEarlier, at + 5 * nsPerMs)));
    return deadline;
}

std::size_t BoardLink::nextChunk(const Outgoing &out) const
{
    return std::min(out.bytes.size() - out.sent, std::size_t(m_options.fifo));
}

bool BoardLink::outputDrained(Nanoseconds at)
{
    if (!m_output.empty())
        return false;
    if (at >= m_closeDeadline)
        return true;
    if (at < m_closeNoEarlier)
        return false;
    int waiting = 0;
    // Counts the bytes the other side has not read yet. If the count cannot be had, the output is
    // taken as drained rather than holding up the exit.
    return ioctl(m_slave, TIOCINQ, &waiting) != 0 || waiting == 0;
}

std::vector<std::uint8_t> BoardLink::randomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (auto &byte : bytes)
        byte = static_cast<std::uint8_t>(m_noise() & 0xFF);
    return bytes;
}

void BoardLink::log(const std::string &line) const
{
    if (m_options.verbose)
        std::fprintf(stderr, "board-sim: %s\n", line.c_str());
}

} // namespace envpanel
