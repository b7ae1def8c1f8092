#pragma once

#include "cli/BoardCommand.h"

namespace envpanel {

// info: the device information of the board at an address, as a terminal shows it safely.
class InfoCommand : public BoardCommand
{
    Q_OBJECT

public:
    using BoardCommand::BoardCommand;

protected:
    void begin() override;
    void stopped() override;
};

} // namespace envpanel
