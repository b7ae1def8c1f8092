/*
 * Decides which request comes next and what each outcome means for the board at hand, without
 * sending anything itself. The caller alternates: next() gives the request of the current step,
 * take() receives its outcome and moves on, and takeRecord() hands over a board that has ended.
 * The step selects the request, while the phase tells the caller how things stand and ends the
 * run. After a board is recorded, the sequence waits for it to leave before it looks for another.
 */
#include "commission/CommissionSequence.h"

#include <utility>

namespace envpanel {

namespace {

constexpr std::uint8_t measurementRegisters = 4;

} // namespace

// m_used is copied from m_settings because the parameter has been moved from by then; this relies
// on m_settings being declared first. With no free address the sequence starts out finished.
CommissionSequence::CommissionSequence(Settings settings)
    : m_settings(std::move(settings))
    , m_used(m_settings.used)
{
    m_next = freeAddressFrom(m_settings.first);
    if (m_next == 0)
        m_phase = Phase::Finished;
}

// Stays within 1 to 250 whatever the settings say, so 0 can mean that none is left. With last 5,
// skip {2} and used {1, 3}, a search from 1 gives 4.
int CommissionSequence::freeAddressFrom(int from) const
{
    for (int a = std::max(from, 1); a <= std::min(m_settings.last, 250); ++a) {
        if (!m_settings.skip.count(a) && !m_used.count(a))
            return a;
    }
    return 0;
}

// Changes nothing, so it gives the same request until take() is called: Commissioner asks once for
// the pause and again when it sends.
std::optional<CommissionSequence::Next> CommissionSequence::next() const
{
    if (m_phase == Phase::Finished || m_phase == Phase::Stopped)
        return std::nullopt;
    Next next;
    const auto station = std::uint8_t(m_target);
    switch (m_step) {
    case Step::Find:
    case Step::Leave:
        next.request = makeRequest(RequestKind::AddressRead, addressReadHead());
        // Only the two waiting steps pause; the steps on a board at hand keep 0 and follow at
        // once.
        next.pauseMs = pollPauseMs;
        break;
    case Step::Alone:
        next.request = makeRequest(RequestKind::Measurement,
                                   measurementHead(std::uint8_t(m_board.oldAddress), function::readRegisters, 0,
                                                   measurementRegisters));
        break;
    case Step::Change:
        next.request = makeRequest(RequestKind::AddressChange, addressChangeHead(std::uint8_t(m_board.oldAddress), station));
        break;
    case Step::ReadBack:
        // This read names no station, so a board that did not move can answer too and show where
        // it is.
        next.request = makeRequest(RequestKind::AddressRead, addressReadHead());
        break;
    case Step::Values:
        next.request = makeRequest(RequestKind::Measurement, measurementHead(station, function::readRegisters, 0, measurementRegisters));
        break;
    case Step::Info:
        next.request = makeRequest(RequestKind::DeviceInfo, deviceInfoHead(station));
        break;
    }
    return next;
}

void CommissionSequence::take(const Result &result)
{
    if (m_phase == Phase::Finished || m_phase == Phase::Stopped)
        return;
    if (result.outcome == Outcome::PortLost) {
        if (m_step != Step::Find && m_step != Step::Leave)
            fail(Failure::PortLost);
        // Must come after fail(), which sets the phase to TakeOff; otherwise next() would go on
        // giving requests.
        m_phase = Phase::Stopped;
        return;
    }
    const bool accepted = result.outcome == Outcome::Accepted;
    // Finding a board sets its count to 1, and the waiting reads are left out: a board changed and
    // confirmed without repeats ends with 6.
    if (m_step != Step::Find && m_step != Step::Leave)
        ++m_board.tries;

    switch (m_step) {
    case Step::Find:
        if (accepted && result.address) {
            m_board = Record{};
            m_board.oldAddress = *result.address;
            m_board.newAddress = m_target = m_next;
            m_board.tries = 1;
            // The phase waits until the board proves to be alone; Commissioner takes the change to
            // Setting or Confirming as the sign of a found board.
            m_step = Step::Alone;
        } else {
            m_phase = result.outcome == Outcome::Silent ? Phase::WaitingForBoard : Phase::SeveralBoards;
        }
        return;
    case Step::Alone:
        // Two boards at one address garble each other's values.
        if (result.outcome == Outcome::Checksum || result.outcome == Outcome::WrongStation
            || result.outcome == Outcome::WrongFunctionOrLength) {
            m_step = Step::Find;
            m_phase = Phase::SeveralBoards;
            return;
        }
        // A board that already sits at the next address is only confirmed.
        m_step = m_board.oldAddress == m_target ? Step::ReadBack : Step::Change;
        // Silence or an exception in the measurement read leads here too; only the garbled
        // outcomes above go back to Find.
        m_phase = m_step == Step::Change ? Phase::Setting : Phase::Confirming;
        m_stepTries = 0;
        return;
    case Step::Change:
        if (result.outcome == Outcome::Exception) {
            m_board.exceptionCode = result.exceptionCode;
            // A refusal is final: the change is not repeated, and the address stays free for the
            // next board.
            fail(Failure::RefusedChange);
            return;
        }
        // No answer, or one that is garbled: the read-back says whether it moved.
        m_step = Step::ReadBack;
        m_phase = Phase::Confirming;
        m_stepTries = 0;
        return;
    case Step::ReadBack:
        if (accepted && result.address == m_target) {
            m_step = Step::Values;
            m_stepTries = 0;
            return;
        }
        // A clean answer from another address fails the board at once, without further tries.
        if (accepted && result.address) {
            m_board.answeredAt = *result.address;
            fail(Failure::StillElsewhere);
            return;
        }
        // The third bad read fails the board, and its outcome picks the failure: garbled, garbled,
        // silent gives NoAnswer.
        if (++m_stepTries >= confirmTries)
            fail(result.outcome == Outcome::Silent ? Failure::NoAnswer : Failure::SeveralAnswer);
        return;
    case Step::Values:
        if (accepted) {
            // Stored before the device information is asked for, so the values are in the record
            // even if that step fails.
            m_board.registers = result.registers;
            m_board.responseMs = result.responseMs;
            m_step = Step::Info;
            m_stepTries = 0;
        } else if (++m_stepTries >= confirmTries) {
            fail(Failure::NoValues);
        }
        return;
    case Step::Info:
        if (accepted) {
            m_board.deviceInfo = result.deviceInfo.value_or(std::string());
            m_board.ok = true;
            m_used.insert(m_target);
            ++m_done;
            m_next = freeAddressFrom(m_target + 1);
            m_record = m_board;
            advance();
        } else if (++m_stepTries >= confirmTries) {
            fail(Failure::NoInfo);
        }
        return;
    case Step::Leave:
        // Gone once two reads in a row find nobody.
        if (result.outcome == Outcome::Silent) {
            if (++m_quietReads >= 2) {
                m_step = Step::Find;
                // With no address left, the run still waits for the last board to leave before it
                // finishes.
                m_phase = m_next == 0 ? Phase::Finished : Phase::WaitingForBoard;
            }
        } else {
            m_quietReads = 0;
        }
        return;
    }
}

// Details such as exceptionCode and answeredAt must be set before the call, because the record is
// copied here.
void CommissionSequence::fail(Failure failure)
{
    m_board.ok = false;
    m_board.failure = failure;
    ++m_failed;
    // A board that took the change and was unplugged before the read-back
    // sits at the new address: the next board must not get it too.
    if (holdsAddress(failure)) {
        m_used.insert(m_target);
        // If a board given 12 never confirms, the next one gets 13 or the next free address after
        // it; after a refusal m_next stays 12.
        m_next = freeAddressFrom(m_next);
    }
    m_record = m_board;
    advance();
}

void CommissionSequence::advance()
{
    m_step = Step::Leave;
    m_phase = Phase::TakeOff;
    m_quietReads = 0;
}

// Empties the record while handing it over, so each board is reported once.
std::optional<CommissionSequence::Record> CommissionSequence::takeRecord()
{
    return std::exchange(m_record, std::nullopt);
}

// Must agree with CommissionReport::heldAddresses, which draws the same line from the row texts,
// or a restarted run would see other addresses as free.
bool CommissionSequence::holdsAddress(Failure failure)
{
    return failure != Failure::RefusedChange && failure != Failure::StillElsewhere;
}

// These words begin the result cell of a failed row, and heldAddresses matches on them: with a new
// word for RefusedChange, refusals in existing reports would count as held.
const char *CommissionSequence::stepOf(Failure failure)
{
    switch (failure) {
    case Failure::None: return "";
    case Failure::RefusedChange: return "address";
    case Failure::StillElsewhere:
    case Failure::NoAnswer:
    case Failure::SeveralAnswer: return "confirm";
    case Failure::NoValues: return "values";
    case Failure::NoInfo: return "info";
    case Failure::PortLost: return "port";
    }
    return "";
}

std::string CommissionSequence::reasonText(const Record &record)
{
    const std::string at = std::to_string(record.newAddress);
    switch (record.failure) {
    case Failure::None: return "ok";
    case Failure::RefusedChange:
        return "the board refused the change with exception " + std::to_string(record.exceptionCode);
    case Failure::StillElsewhere:
        // With answeredAt 7 and newAddress 12: "the board still answers at 7 instead of 12".
        return stillElsewhereText + std::to_string(record.answeredAt) + " instead of " + at;
    case Failure::NoAnswer: return "no answer to the address read after the change to " + at;
    case Failure::SeveralAnswer: return "the address read came back garbled: more than one board on the line";
    case Failure::NoValues: return "no measurement reply at " + at;
    case Failure::NoInfo: return "no device information at " + at;
    case Failure::PortLost: return "the port went away";
    }
    return {};
}

} // namespace envpanel
