#pragma once

#include "cli/BoardCommand.h"

namespace envpanel {

// address: the address the one board on the line answers the read at 250 with.
class AddressCommand : public BoardCommand
{
    Q_OBJECT

public:
    using BoardCommand::BoardCommand;

protected:
    void begin() override;
    void stopped() override;
};

} // namespace envpanel
