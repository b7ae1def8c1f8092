/*
 * Moves a board to a new address through a chain of requests, each sent from the callback of the
 * one before. The new address is probed first, then the change is written, and reads at the new
 * and old addresses settle whether the board moved, since the answer to the write alone does not
 * prove it. The run ends in success only after a board has answered at the new address.
 */
#include "cli/SetAddressCommand.h"

#include "cli/BoardAnswers.h"
#include "cli/ExitStatus.h"

namespace envpanel {

void SetAddressCommand::begin()
{
    const int to = m_options.newAddress;
    // Two boards at one address answer over each other: a new address that
    // already answers is refused before anything is written.
    ask(presenceRead(to), [this, to](const Exchange &probe) {
        // A lost port says nothing about the address, so it ends the run before the probe is
        // judged.
        if (probe.outcome == Outcome::PortLost)
            return finish(failure(addressText(to), probe));
        // The address read answered by a board elsewhere leaves 250 free.
        const bool elsewhere = to == addressReadStation && probe.outcome == Outcome::Accepted
                && !answersAt(to, probe, m_port.isModbusTcp());
        if (!quiet(probe) && !elsewhere) {
            m_output.message(addressText(to) + ": a board already answers there"
                             + (probe.outcome == Outcome::Accepted ? std::string()
                                                                   : " (received: " + shownHex(probe.replyFrame) + ")")
                             + "; nothing was written");
            return finish(CliExit::NoReply);
        }
        changeAddress();
    });
}

void SetAddressCommand::stopped()
{
    // A stop may come after the write went out, so the board can already be at the new address;
    // the message claims only that nothing was confirmed.
    m_output.message(addressText(m_options.presentAddress) + ": stopped before the change was confirmed");
    finish(CliExit::NoReply);
}

void SetAddressCommand::changeAddress()
{
    const int from = m_options.presentAddress;
    const int to = m_options.newAddress;
    // Copied into the callbacks below, which may run after this method has returned.
    const auto moved = [this, from, to] {
        finish(m_output.printLine(std::to_string(from) + " -> " + std::to_string(to)) ? CliExit::Success
                                                                                      : m_output.outputFailure());
    };
    ask(makeRequest(RequestKind::AddressChange, addressChangeHead(std::uint8_t(from), std::uint8_t(to))),
        [this, from, to, moved](const Exchange &change) {
            // Kept as a member because the unanswered branch reports it two requests later.
            m_change = change;
            // An exception is a definite refusal from the board, so no read is needed to settle
            // it; a lost port leaves no line to read on.
            if (change.outcome == Outcome::Exception || change.outcome == Outcome::PortLost)
                return finish(failure(addressText(from), change));
            if (change.outcome == Outcome::Accepted) {
                // Confirmed by a read at the new address.
                ask(presenceRead(to), [this, from, to, moved](const Exchange &confirm) {
                    if (answersAt(to, confirm, m_port.isModbusTcp()))
                        return moved();
                    // A slave that echoes every write answers the change and stays where it is.
                    ask(presenceRead(from), [this, from, to, confirm](const Exchange &old) {
                        if (answersAt(from, old, m_port.isModbusTcp())) {
                            m_output.message(addressText(from) + ": the change to " + std::to_string(to)
                                             + " was answered, but the board still answers at "
                                             + std::to_string(from));
                            return finish(CliExit::NoReply);
                        }
                        m_output.message(addressText(from) + ": the board answered the change to "
                                         + std::to_string(to) + ", but not the read there");
                        finish(failure(addressText(to), confirm));
                    });
                });
                // Keeps the answered case from also starting the reads of the unanswered one.
                return;
            }
            // The answer was lost, or the board did not take the change: it
            // moved only if the old address has gone quiet and the new one answers.
            ask(presenceRead(from), [this, from, to, moved](const Exchange &old) {
                if (old.outcome == Outcome::PortLost)
                    return finish(failure(addressText(from), old));
                // Whatever is not quiet here, not only a proper presence answer, counts as the
                // board still being at its old address.
                if (!quiet(old)) {
                    m_output.message(addressText(from) + ": the change to " + std::to_string(to)
                                     + " was not answered, and the board still answers at " + std::to_string(from));
                    return finish(CliExit::NoReply);
                }
                ask(presenceRead(to), [this, from, to, moved](const Exchange &confirm) {
                    if (answersAt(to, confirm, m_port.isModbusTcp())) {
                        m_output.message(addressText(from) + ": the change was not answered, but the board answers at "
                                         + std::to_string(to) + " and no longer at " + std::to_string(from));
                        return moved();
                    }
                    // Called for its report alone: the exit status comes from the read at the new
                    // address, and the user is told of both failures.
                    failure(addressText(from), m_change);
                    finish(failure(addressText(to), confirm));
                });
            });
        });
}

} // namespace envpanel
