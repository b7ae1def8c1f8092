/*
 * Asks one board for its device information and prints it as a single line. begin() sends the
 * request, and the step it hands to ask() ends the command, with a status for a printed reply, a
 * failed exchange or failed output. stopped() ends it instead when a stop comes first.
 */
#include "cli/InfoCommand.h"

#include "cli/BoardAnswers.h"
#include "cli/ExitStatus.h"

#include <cstdio>

namespace envpanel {

namespace {

// Device information as text a terminal shows safely: other bytes as \xNN.
std::string printable(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Holds a backslash, "x", two hex digits and the closing zero: a line feed becomes
            // \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

} // namespace

void InfoCommand::begin()
{
    ask(makeRequest(RequestKind::DeviceInfo, deviceInfoHead(std::uint8_t(m_options.address))),
        [this](const Exchange &exchange) {
            // Both are tested because the text is dereferenced below, and acceptance alone does
            // not show that it is there.
            if (exchange.outcome != Outcome::Accepted || !exchange.reply.deviceInfo)
                return finish(failure(addressText(m_options.address), exchange));
            finish(m_output.printLine(printable(*exchange.reply.deviceInfo)) ? CliExit::Success
                                                                             : m_output.outputFailure());
        });
}

void InfoCommand::stopped()
{
    m_output.message(addressText(m_options.address) + ": stopped before the reply");
    finish(CliExit::NoReply);
}

} // namespace envpanel
