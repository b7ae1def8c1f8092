/*
 * Asks for the board's address with the read at 250 and prints it. The exchange's ending, or a
 * stop, leads to finish() with the exit status.
 */
#include "cli/AddressCommand.h"

#include "cli/BoardAnswers.h"
#include "cli/ExitStatus.h"

namespace envpanel {

void AddressCommand::begin()
{
    ask(makeRequest(RequestKind::AddressRead, addressReadHead()), [this](const Exchange &exchange) {
        // An accepted reply that holds no address ends as NoReply too.
        if (exchange.outcome != Outcome::Accepted || !exchange.reply.address)
            return finish(failure("the address read at 250", exchange));
        finish(m_output.printLine(answeringAddress(exchange, m_port.isModbusTcp())) ? CliExit::Success
                                                                                    : m_output.outputFailure());
    });
}

void AddressCommand::stopped()
{
    m_output.message("the address read at 250: stopped before the reply");
    finish(CliExit::NoReply);
}

} // namespace envpanel
