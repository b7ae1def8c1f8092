#include "cli/CliRunner.h"

#include "board/BaudRates.h"
#include "board/ReadingCsv.h"
#include "cli/Console.h"
#include "cli/LineSummary.h"
#include "cli/ReadingFormat.h"
#include "cli/ScanTime.h"
#include "commission/CommissionReport.h"
#include "commission/Commissioner.h"
#include "core/HexText.h"
#include "modbustcp/Mbap.h"
#include "site/AtomicFile.h"
#include "site/InfluxLine.h"
#include "site/PromText.h"
#include "site/SiteValues.h"

#include <QDateTime>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace envpanel {

namespace {

constexpr int progressWidth = 30;
// Of a failed reply, this much is shown as hex.
constexpr std::size_t shownBytes = 32;

std::string addressText(int address)
{
    return "address " + std::to_string(address);
}

std::string hexOf(const std::vector<std::uint8_t> &bytes)
{
    std::string text = requestHexText(std::span(bytes).first(std::min(bytes.size(), shownBytes)));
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

// Register 0 of station: what a scan and set-address ask to learn whether a
// board is there. At 250 that read is the address read, which every board
// answers with its own address.
Request presenceRead(int station)
{
    const RequestHead head = measurementHead(std::uint8_t(station), function::readRegisters, 0, 1);
    return makeRequest(station == addressReadStation ? RequestKind::AddressRead : RequestKind::Measurement, head);
}

// The address a board answered the read at 250 with: the station it answered
// from. A Modbus TCP gateway answers under the unit id asked, 250, so there the
// register, which holds the same address, says it.
std::string answeringAddress(const Exchange &exchange, bool modbusTcp)
{
    if (modbusTcp && exchange.replyFrame.size() >= addressReadReplyLength)
        return std::to_string(std::uint8_t(exchange.replyFrame[4]));
    return exchange.reply.address.value_or(std::string());
}

// Whether a presence read found a board at station.
bool answersAt(int station, const Exchange &exchange, bool modbusTcp)
{
    if (exchange.outcome != Outcome::Accepted)
        return false;
    // Every board answers the read at 250 from its own address.
    return station != addressReadStation || answeringAddress(exchange, modbusTcp) == std::to_string(station);
}

// The exceptions a gateway answers for the line behind it.
bool fromGateway(int exceptionCode)
{
    return exceptionCode == mbap::pathUnavailable || exceptionCode == mbap::targetSilent;
}

// Nothing at all came back.
bool quiet(const Exchange &exchange)
{
    return exchange.outcome == Outcome::Silent && exchange.replyFrame.empty();
}

} // namespace

CliRunner::CliRunner(const CliOptions &options, CliPort &port, QObject *parent)
    : QObject(parent), m_options(options), m_port(port), m_master(port.transport())
{
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &CliRunner::onPauseOver);
    connect(&m_master, &BoardMaster::finished, this, &CliRunner::onFinished);
    connect(&m_awayRound, &QTimer::timeout, this, &CliRunner::onAwayRound);
}

CliRunner::~CliRunner() = default;

void CliRunner::start()
{
    switch (m_options.command) {
    case CliCommand::Read: return read();
    case CliCommand::Address: return readAddress();
    case CliCommand::SetAddress: return setAddress();
    case CliCommand::Info: return info();
    case CliCommand::Scan: return scan();
    case CliCommand::Check: return check();
    case CliCommand::Commission: return commission();
    case CliCommand::Serve: break; // run by ServeCommand
    }
}

void CliRunner::ask(const Request &request, Step then, bool retrySilent)
{
    BoardMaster::Policy policy;
    policy.timeoutMs = m_options.timeoutMs;
    // A check counts every request as it ended: a retry would hide the fault.
    policy.retries = m_options.command == CliCommand::Check ? 0 : m_options.retries;
    policy.retrySilent = retrySilent;
    m_master.setPolicy(policy);
    // A stop that came before the command began.
    if (m_stopping) {
        if (m_onStop)
            m_onStop();
        return;
    }
    m_then = std::move(then);
    // As the window does: whatever waits in the port is no answer to this
    // request (a reply left by an earlier program). While the line is held
    // for a late answer, the master takes what comes.
    if (!m_master.busy() && !m_master.lineHeld())
        m_port.transport().discardInput();
    m_pendingId = m_master.submit(request);
}

void CliRunner::onFinished(const Exchange &exchange)
{
    if (exchange.id != m_pendingId || m_finished)
        return;
    m_pendingId = 0;
    if (m_stopping) {
        if (m_onStop)
            m_onStop();
        return;
    }
    // The step may ask again, which sets the next one.
    const Step then = std::move(m_then);
    m_then = nullptr;
    then(exchange);
}

void CliRunner::pause(int ms, std::function<void()> next)
{
    m_afterPause = std::move(next);
    m_pause.start(std::max(0, ms));
}

void CliRunner::onPauseOver()
{
    const std::function<void()> next = std::move(m_afterPause);
    m_afterPause = nullptr;
    if (next && !m_finished)
        next();
}

void CliRunner::stop()
{
    if (m_stopping || m_finished)
        return;
    m_stopping = true;
    m_pause.stop();
    if (m_pendingId != 0) {
        // The request in flight ends as silent at once; its ending runs m_onStop.
        m_master.cancelAll();
        if (m_pendingId == 0)
            return;
    }
    if (m_onStop)
        m_onStop();
}

void CliRunner::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_pause.stop();
    m_awayRound.stop();
    clearProgress();
    emit done(status);
}

int CliRunner::failure(const std::string &what, const Exchange &exchange)
{
    switch (exchange.outcome) {
    case Outcome::Accepted:
        break;
    case Outcome::PortLost:
        message(m_port.lostText().toStdString());
        return PortFailure;
    case Outcome::Exception:
        message(what + (fromGateway(exchange.exceptionCode) ? ": the gateway answered with exception "
                                                            : ": the board refused the request with exception ")
                + std::to_string(exchange.exceptionCode) + " (" + exceptionName(exchange.exceptionCode) + ")");
        return NoReply;
    default:
        if (quiet(exchange))
            message(what + ": no reply after " + tries(exchange.tries));
        else
            message(what + ": no valid reply after " + tries(exchange.tries) + " (last received: "
                    + hexOf(exchange.replyFrame) + ")");
        return NoReply;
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
    if (!Console::drawsProgress())
        return;
    std::string progress = scanProgressText(reached, m_options.scanFrom, m_options.scanTo, found, progressWidth);
    if (m_options.everyBaudRate) {
        progress = std::to_string(boardBaudRates[m_rateIndex]) + " baud " + progress;
        // Every rate in turn takes a minute or more: say how long is left.
        const std::span<const int> rates(boardBaudRates.begin() + std::ptrdiff_t(m_rateIndex), boardBaudRates.end());
        const double left = scanSecondsLeft(reached, m_options.scanFrom, m_options.scanTo, rates, m_options.timeoutMs);
        progress += ", about " + std::to_string(int(left + 0.5)) + " s left";
    }
    std::fprintf(stderr, "\r%s\033[K", progress.c_str());
    m_progressShown = true;
}

void CliRunner::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    m_progressShown = false;
}

// ---------------------------------------------------------------------------
// read

void CliRunner::read()
{
    m_onStop = [this] {
        if (m_printed == 0) {
            message("stopped before any reading");
            finishRead(NoReply);
        } else {
            finishRead(Success);
        }
    };
    m_watch = std::make_unique<LineWatch>(m_options.addresses);
    // Reading until stopped rides out a gateway that goes away, as it rides
    // out a board that does not answer.
    if (m_options.count == 0 && m_port.keepConnected()) {
        m_reconnects = true;
        connect(&m_port.transport(), &Transport::restored, this, &CliRunner::onLineRestored);
    }
    if (m_options.format == OutputFormat::Csv && !printLine(readingCsvHeader()))
        return finishRead(outputFailure());
    readRound();
}

void CliRunner::readRound()
{
    m_period.start();
    m_nextBoard = 0;
    m_roundStatus = Success;
    readOne();
}

void CliRunner::readOne()
{
    const int address = m_options.addresses[m_nextBoard];
    // A counted read ends with the first round that fails: every board is
    // worth its retries. A watch gives them only to a board that answered when
    // last asked: three tries at each of 247 empty addresses made a round of
    // 1-250 take 165 s.
    const bool retrySilent = m_options.count != 0 || m_watch->answeredLast(address);
    ask(makeRequest(RequestKind::Measurement, measurementHead(std::uint8_t(address), function::readRegisters, 0, 4)),
        [this](const Exchange &exchange) { onReading(exchange); }, retrySilent);
}

void CliRunner::onReading(const Exchange &exchange)
{
    const int address = m_options.addresses[m_nextBoard];
    m_retriesAt[address] += std::uint64_t(std::max(0, exchange.tries - 1));
    if (exchange.outcome == Outcome::Accepted && exchange.reply.reading) {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        std::vector<SiteValue> values = siteValues(*exchange.reply.reading);
        const std::string line = m_options.format == OutputFormat::Influx
            ? influxLine("envpanel", {{"port", portLabel()}, {"address", std::to_string(address)}}, values,
                         ms * 1000000)
            : readingLine(m_options.format, localTimeText(ms), *exchange.reply.reading);
        // An influx line needs a value: a board with no sensor fitted gives none.
        if (!line.empty() && !printLine(line))
            return finishRead(outputFailure());
        ++m_printed;
        if (m_watch->accepted(address, std::move(values), ms))
            message(addressText(address) + ": answers again");
    } else if (exchange.outcome == Outcome::PortLost) {
        if (m_reconnects)
            return lineAway();
        return finishRead(failure(addressText(address), exchange));
    } else {
        // Reading until stopped rides out a board that does not answer: said
        // once, asked again each round. A count ends the run after the round.
        const bool news = m_watch->failed(address);
        if (news || m_options.count != 0)
            m_roundStatus = failure(addressText(address), exchange);
    }
    if (++m_nextBoard < m_options.addresses.size())
        return readOne();

    ++m_taken;
    m_roundMs = m_period.elapsed();
    writePromFile();
    if (m_options.count != 0 && m_roundStatus != Success)
        return finishRead(m_roundStatus);
    if (m_options.count != 0 && m_taken == m_options.count)
        return finishRead(Success);
    pause(m_options.intervalMs - int(m_period.elapsed()), [this] { readRound(); });
}

void CliRunner::writePromFile()
{
    if (m_options.promFile.empty())
        return;
    const QString path = QString::fromStdString(m_options.promFile);
    QString why;
    const bool written = writeFileAtomically(
        path, QByteArray::fromStdString(promText(portLabel(), m_watch->boards(), shownRecord())), &why);
    // A failure is said once, and so is the file's return; the readings go on.
    if (written == m_promFileFailed)
        message(m_options.promFile + (written ? ": written again" : ": " + why.toStdString()));
    m_promFileFailed = !written;
}

void CliRunner::lineAway()
{
    message(m_port.lostText().toStdString() + "; connecting again");
    m_away = true;
    m_awayClock.start();
    m_watch->lineLost();
    // The request on the line ended as the line's loss; the boards after it
    // in this round go unasked.
    for (std::size_t i = m_nextBoard + 1; i < m_options.addresses.size(); ++i)
        ++m_roundsAway[m_options.addresses[i]];
    writePromFile();
    // A round away takes as long as the rounds did; never a spin.
    m_awayRound.start(int(std::max<qint64>({m_options.intervalMs, m_roundMs, 10})));
}

void CliRunner::onAwayRound()
{
    if (!m_away || m_finished)
        return;
    for (const int address : m_options.addresses)
        ++m_roundsAway[address];
    ++m_taken;
    writePromFile();
}

void CliRunner::onLineRestored()
{
    if (!m_away || m_finished)
        return;
    m_away = false;
    m_awayRound.stop();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(m_awayClock.elapsed()) / 1000.0);
    message(m_port.name().toStdString() + ": connected again after " + seconds + " s");
    if (m_stopping)
        return;
    readRound();
}

LineRecord CliRunner::shownRecord() const
{
    LineRecord record = m_master.record();
    for (const auto &[address, rounds] : m_roundsAway)
        record.addSilentRounds(address, rounds);
    return record;
}

std::string CliRunner::portLabel() const
{
    return envpanel::portLabel(m_options);
}

void CliRunner::finishRead(int status)
{
    if (m_finished)
        return;
    // The last request's late answer may yet come: it belongs in the summary.
    if (m_master.lineHeld() && !m_stopping) {
        connect(&m_master, &BoardMaster::lineReleased, this, [this, status] { finishRead(status); },
                Qt::SingleShotConnection);
        return;
    }
    // As ping does: what became of the requests, when the run ends however it ends.
    if (!m_options.quiet) {
        const LineRecord record = shownRecord();
        const auto &stations = record.stations();
        clearProgress();
        for (const int address : m_options.addresses) {
            const auto found = stations.find(address);
            LineFigures figures = lineFigures(found == stations.end() ? LineRecord::Station{} : found->second);
            figures.retries = m_retriesAt[address];
            std::fprintf(stderr, "%s\n", summaryLine(m_port.name().toStdString(), address, figures).c_str());
        }
    }
    finish(status);
}

// ---------------------------------------------------------------------------
// address, info

void CliRunner::readAddress()
{
    m_onStop = [this] {
        message("the address read at 250: stopped before the reply");
        finish(NoReply);
    };
    ask(makeRequest(RequestKind::AddressRead, addressReadHead()), [this](const Exchange &exchange) {
        if (exchange.outcome != Outcome::Accepted || !exchange.reply.address)
            return finish(failure("the address read at 250", exchange));
        finish(printLine(answeringAddress(exchange, m_port.isModbusTcp())) ? Success : outputFailure());
    });
}

void CliRunner::info()
{
    const std::string what = addressText(m_options.address);
    m_onStop = [this, what] {
        message(what + ": stopped before the reply");
        finish(NoReply);
    };
    ask(makeRequest(RequestKind::DeviceInfo, deviceInfoHead(std::uint8_t(m_options.address))),
        [this, what](const Exchange &exchange) {
            if (exchange.outcome != Outcome::Accepted || !exchange.reply.deviceInfo)
                return finish(failure(what, exchange));
            finish(printLine(printable(*exchange.reply.deviceInfo)) ? Success : outputFailure());
        });
}

// ---------------------------------------------------------------------------
// set-address

void CliRunner::setAddress()
{
    const int to = m_options.newAddress;
    m_onStop = [this] {
        message(addressText(m_options.presentAddress) + ": stopped before the change was confirmed");
        finish(NoReply);
    };
    // Two boards at one address answer over each other: a new address that
    // already answers is refused before anything is written.
    ask(presenceRead(to), [this, to](const Exchange &probe) {
        if (probe.outcome == Outcome::PortLost)
            return finish(failure(addressText(to), probe));
        // The address read answered by a board elsewhere leaves 250 free.
        const bool elsewhere = to == addressReadStation && probe.outcome == Outcome::Accepted
                && !answersAt(to, probe, m_port.isModbusTcp());
        if (!quiet(probe) && !elsewhere) {
            message(addressText(to) + ": a board already answers there"
                    + (probe.outcome == Outcome::Accepted ? std::string()
                                                          : " (received: " + hexOf(probe.replyFrame) + ")")
                    + "; nothing was written");
            return finish(NoReply);
        }
        changeAddress();
    });
}

void CliRunner::changeAddress()
{
    const int from = m_options.presentAddress;
    const int to = m_options.newAddress;
    ask(makeRequest(RequestKind::AddressChange, addressChangeHead(std::uint8_t(from), std::uint8_t(to))),
        [this, from, to](const Exchange &change) {
            m_change = change;
            if (change.outcome == Outcome::Exception || change.outcome == Outcome::PortLost)
                return finish(failure(addressText(from), change));
            if (change.outcome == Outcome::Accepted) {
                // Confirmed by a read at the new address.
                ask(presenceRead(to), [this, from, to](const Exchange &confirm) {
                    if (answersAt(to, confirm, m_port.isModbusTcp()))
                        return finish(printLine(std::to_string(from) + " -> " + std::to_string(to)) ? Success
                                                                                                : outputFailure());
                    // A slave that echoes every write answers the change and stays where it is.
                    ask(presenceRead(from), [this, from, to, confirm](const Exchange &old) {
                        if (answersAt(from, old, m_port.isModbusTcp())) {
                            message(addressText(from) + ": the change to " + std::to_string(to)
                                    + " was answered, but the board still answers at " + std::to_string(from));
                            return finish(NoReply);
                        }
                        message(addressText(from) + ": the board answered the change to " + std::to_string(to)
                                + ", but not the read there");
                        finish(failure(addressText(to), confirm));
                    });
                });
                return;
            }
            // The answer was lost, or the board did not take the change: it
            // moved only if the old address has gone quiet and the new one answers.
            ask(presenceRead(from), [this, from, to](const Exchange &old) {
                if (old.outcome == Outcome::PortLost)
                    return finish(failure(addressText(from), old));
                if (!quiet(old)) {
                    message(addressText(from) + ": the change to " + std::to_string(to)
                            + " was not answered, and the board still answers at " + std::to_string(from));
                    return finish(NoReply);
                }
                ask(presenceRead(to), [this, from, to](const Exchange &confirm) {
                    if (answersAt(to, confirm, m_port.isModbusTcp())) {
                        message(addressText(from) + ": the change was not answered, but the board answers at "
                                + std::to_string(to) + " and no longer at " + std::to_string(from));
                        return finish(printLine(std::to_string(from) + " -> " + std::to_string(to)) ? Success
                                                                                                : outputFailure());
                    }
                    failure(addressText(from), m_change);
                    finish(failure(addressText(to), confirm));
                });
            });
        });
}

// ---------------------------------------------------------------------------
// scan

void CliRunner::scan()
{
    m_onStop = [this] {
        // A scan cut short is no answer to "which boards are on the line".
        message("stopped before the scan reached " + std::to_string(m_options.scanTo)
                + (m_options.everyBaudRate ? " at " + std::to_string(boardBaudRates[m_rateIndex]) + " baud" : ""));
        finish(NoReply);
    };
    if (m_options.everyBaudRate)
        return scanRate(0);
    scanAt(m_options.scanFrom);
}

void CliRunner::scanRate(std::size_t rateIndex)
{
    m_rateIndex = rateIndex;
    if (!m_port.reopenAt(boardBaudRates[rateIndex])) {
        message(m_port.errorString().toStdString());
        return finish(PortFailure);
    }
    scanAt(m_options.scanFrom);
}

void CliRunner::scanAt(int address)
{
    m_reached = address;
    showProgress(address, m_found);
    // A silent address has no board: it is asked once.
    ask(presenceRead(address), [this, address](const Exchange &exchange) {
        if (answersAt(address, exchange, m_port.isModbusTcp())) {
            const int baud = m_options.everyBaudRate ? boardBaudRates[m_rateIndex] : 0;
            if (!printLine(scanLine(m_options.format, address, baud)))
                return finish(outputFailure());
            ++m_found;
        } else if (!quiet(exchange)) {
            // Something answered but no board of ours: worth a word, not a line on stdout.
            if (failure(addressText(address), exchange) == PortFailure)
                return finish(PortFailure);
        }
        if (address < m_options.scanTo)
            return scanAt(address + 1);
        showProgress(address, m_found);
        if (m_options.everyBaudRate && m_rateIndex + 1 < boardBaudRates.size())
            return scanRate(m_rateIndex + 1);
        clearProgress();
        if (m_found == 0) {
            message("no board answered in " + std::to_string(m_options.scanFrom) + ".."
                    + std::to_string(m_options.scanTo)
                    + (m_options.everyBaudRate ? " at any rate" : ""));
            return finish(NoReply);
        }
        finish(Success);
    }, false);
}

// ---------------------------------------------------------------------------
// check

void CliRunner::check()
{
    m_checkTime = localTimeText(QDateTime::currentMSecsSinceEpoch());
    m_onStop = [this] { finishCheck(Success); };
    checkOne();
}

void CliRunner::checkOne()
{
    m_period.start();
    ask(makeRequest(RequestKind::Measurement,
                    measurementHead(std::uint8_t(m_options.address), function::readRegisters, 0, 4)),
        [this](const Exchange &exchange) {
            ++m_taken;
            if (exchange.outcome == Outcome::PortLost)
                return finishCheck(PortFailure);
            if (m_options.count != 0 && m_taken == m_options.count)
                return finishCheck(Success);
            pause(m_options.intervalMs - int(m_period.elapsed()), [this] { checkOne(); });
        });
}

void CliRunner::finishCheck(int status)
{
    CheckSetting setting;
    setting.port = m_port.name().toStdString();
    setting.baud = m_port.transport().baudRate();
    setting.address = m_options.address;
    setting.time = m_checkTime;
    setting.minSuccess = m_options.minSuccess;
    const auto &stations = m_master.record().stations();
    const auto found = stations.find(m_options.address);
    const LineFigures figures = lineFigures(found == stations.end() ? LineRecord::Station{} : found->second);
    if (!printLine(checkReport(m_options.format, setting, figures)))
        return finish(outputFailure());
    if (status == PortFailure) {
        message(m_port.lostText().toStdString());
        return finish(PortFailure);
    }
    finish(checkPassed(setting, figures) ? Success : NoReply);
}

} // namespace envpanel
