#include "cli/CliRunner.h"

#include "cli/ReadingFormat.h"
#include "core/HexText.h"
#include "board/ReadingCsv.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace envpanel {

namespace {

constexpr std::uint8_t readHolding = function::readRegisters;
constexpr int progressWidth = 30;
// Of a failed reply, this much is shown as hex.
constexpr qsizetype shownBytes = 32;

std::string addressText(int address)
{
    return "address " + std::to_string(address);
}

const char *exceptionName(int code)
{
    switch (code) {
    case 1: return "illegal function";
    case 2: return "illegal data address";
    case 3: return "illegal data value";
    case 4: return "device failure";
    case 5: return "acknowledge";
    case 6: return "device busy";
    default: return "unknown exception";
    }
}

std::string hexOf(const QByteArray &bytes)
{
    const auto shown = bytes.left(shownBytes);
    std::string text = requestHexText(std::span(reinterpret_cast<const std::uint8_t *>(shown.constData()),
                                                std::size_t(shown.size())));
    if (!text.empty())
        text.pop_back();
    if (bytes.size() > shownBytes)
        text += " ...";
    return text;
}

std::string tries(int n)
{
    return std::to_string(n) + (n == 1 ? " try" : " tries");
}

// Device information as text a terminal shows safely: other bytes as \xNN.
std::string printable(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

} // namespace

CliRunner::CliRunner(const CliOptions &options, BoardSession &session)
    : m_options(options), m_session(session)
{
}

int CliRunner::run()
{
    switch (m_options.command) {
    case CliCommand::Read: return read();
    case CliCommand::Address: return readAddress();
    case CliCommand::SetAddress: return setAddress();
    case CliCommand::Info: return info();
    case CliCommand::Scan: return scan();
    }
    return UsageError;
}

int CliRunner::failure(const std::string &what, const BoardSession::Outcome &outcome)
{
    switch (outcome.status) {
    case BoardSession::Status::Silent:
        message(what + ": no reply after " + tries(outcome.tries));
        return NoReply;
    case BoardSession::Status::Garbled:
        message(what + ": no valid reply after " + tries(outcome.tries) + " (last received: "
                + hexOf(outcome.lastBytes) + ")");
        return NoReply;
    case BoardSession::Status::Exception:
        message(what + ": the board refused the request with exception "
                + std::to_string(outcome.exceptionCode) + " (" + exceptionName(outcome.exceptionCode) + ")");
        return NoReply;
    case BoardSession::Status::PortLost:
        message(m_session.deviceName().toStdString() + ": the device went away");
        return PortFailure;
    case BoardSession::Status::Interrupted:
        message(what + ": stopped before the reply");
        return NoReply;
    case BoardSession::Status::Accepted:
        break;
    }
    return NoReply;
}

bool CliRunner::printLine(const std::string &line)
{
    clearProgress();
    errno = 0;
    // A pipe or a log file gets every line as it is read.
    if (std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0)
        return true;
    m_outputError = errno;
    return false;
}

int CliRunner::outputFailure()
{
    // A full disk or a closed file: reading on would write nothing.
    message(std::string("standard output: ") + (m_outputError ? std::strerror(m_outputError) : "write failed"));
    return OutputFailure;
}

void CliRunner::message(const std::string &text)
{
    clearProgress();
    std::fprintf(stderr, "envpanel-cli: %s\n", text.c_str());
}

void CliRunner::showProgress(int reached, int found)
{
    if (!isatty(STDERR_FILENO))
        return;
    m_progress = scanProgressText(reached, m_options.scanFrom, m_options.scanTo, found, progressWidth);
    std::fprintf(stderr, "\r%s\033[K", m_progress.c_str());
    m_progressShown = true;
}

void CliRunner::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    m_progressShown = false;
}

int CliRunner::read()
{
    const RequestFrame request = withChecksum(measurementHead(std::uint8_t(m_options.address), readHolding, 0, 4));
    const std::string what = addressText(m_options.address);
    if (m_options.format == OutputFormat::Csv)
        if (!printLine(readingCsvHeader()))
            return outputFailure();

    int printed = 0;
    QElapsedTimer period;
    for (int n = 0; m_options.count == 0 || n < m_options.count; ++n) {
        period.start();
        const BoardSession::Outcome outcome = m_session.transact(RequestKind::Measurement, request);
        if (outcome.status == BoardSession::Status::Interrupted)
            break;
        if (outcome.status == BoardSession::Status::Accepted && outcome.reply.reading) {
            const std::string time = localTimeText(QDateTime::currentMSecsSinceEpoch());
            if (!printLine(readingLine(m_options.format, time, *outcome.reply.reading)))
                return outputFailure();
            ++printed;
        } else {
            const int status = failure(what, outcome);
            // Reading until stopped rides out a board that misses a reading.
            if (status == PortFailure || m_options.count != 0)
                return status;
        }
        if (m_options.count != 0 && n + 1 == m_options.count)
            break;
        m_session.pause(m_options.intervalMs - int(period.elapsed()));
        if (m_session.interrupted())
            break;
    }
    if (m_session.interrupted() && printed == 0) {
        message("stopped before any reading");
        return NoReply;
    }
    return Success;
}

int CliRunner::readAddress()
{
    const BoardSession::Outcome outcome = m_session.transact(RequestKind::AddressRead, withChecksum(addressReadHead()));
    if (outcome.status != BoardSession::Status::Accepted || !outcome.reply.address)
        return failure("the address read at 250", outcome);
    return printLine(*outcome.reply.address) ? Success : outputFailure();
}

int CliRunner::setAddress()
{
    const int from = m_options.presentAddress;
    const int to = m_options.newAddress;
    const BoardSession::Outcome change = m_session.transact(
            RequestKind::AddressChange, withChecksum(addressChangeHead(std::uint8_t(from), std::uint8_t(to))));
    switch (change.status) {
    case BoardSession::Status::Accepted:
    case BoardSession::Status::Silent:
    case BoardSession::Status::Garbled:
        break;
    default:
        return failure(addressText(from), change);
    }

    // Confirmed by a read at the new address even when the change's answer was
    // lost: the board may have taken the change all the same.
    const BoardSession::Outcome confirm = m_session.transact(
            RequestKind::Measurement, withChecksum(measurementHead(std::uint8_t(to), readHolding, 0, 1)));
    if (confirm.status == BoardSession::Status::Accepted) {
        if (change.status != BoardSession::Status::Accepted)
            message(addressText(from) + ": the change was not answered, but the board answers at "
                    + std::to_string(to));
        return printLine(std::to_string(from) + " -> " + std::to_string(to)) ? Success : outputFailure();
    }
    if (change.status != BoardSession::Status::Accepted) {
        failure(addressText(from), change);
        return failure(addressText(to), confirm);
    }
    message(addressText(from) + ": the board answered the change to " + std::to_string(to)
            + ", but not the read there");
    return failure(addressText(to), confirm);
}

int CliRunner::info()
{
    const BoardSession::Outcome outcome = m_session.transact(
            RequestKind::DeviceInfo, withChecksum(deviceInfoHead(std::uint8_t(m_options.address))));
    if (outcome.status != BoardSession::Status::Accepted || !outcome.reply.deviceInfo)
        return failure(addressText(m_options.address), outcome);
    return printLine(printable(*outcome.reply.deviceInfo)) ? Success : outputFailure();
}

int CliRunner::scan()
{
    int found = 0;
    for (int address = m_options.scanFrom; address <= m_options.scanTo; ++address) {
        showProgress(address, found);
        // Register 0 at 250 is the address read, which every board answers from
        // its own address: only an answer that carries 250 is a board there.
        const bool atAddressRead = address == addressReadStation;
        const BoardSession::Outcome outcome = m_session.transact(
                atAddressRead ? RequestKind::AddressRead : RequestKind::Measurement,
                withChecksum(measurementHead(std::uint8_t(address), readHolding, 0, 1)),
                BoardSession::RetryRule::UnlessSilent);
        if (outcome.status == BoardSession::Status::Interrupted)
            break;
        if (outcome.status == BoardSession::Status::Accepted
            && (!atAddressRead || outcome.reply.address == std::to_string(address))) {
            if (!printLine(scanLine(m_options.format, address)))
                return outputFailure();
            ++found;
        } else if (outcome.status != BoardSession::Status::Silent) {
            // Something answered but no board of ours: worth a word, not a line on stdout.
            if (failure(addressText(address), outcome) == PortFailure)
                return PortFailure;
        }
    }
    if (m_session.interrupted()) {
        // A scan cut short is no answer to "which boards are on the line".
        message("stopped before the scan reached " + std::to_string(m_options.scanTo));
        return NoReply;
    }
    showProgress(m_options.scanTo, found);
    clearProgress();
    if (found == 0) {
        message("no board answered in " + std::to_string(m_options.scanFrom) + ".."
                + std::to_string(m_options.scanTo));
        return NoReply;
    }
    return Success;
}

} // namespace envpanel
