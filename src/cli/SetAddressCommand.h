#pragma once

#include "cli/BoardCommand.h"

namespace envpanel {

// set-address: moves the board at one address to another, refused when a
// board already answers there, and confirmed by reading at the new address.
class SetAddressCommand : public BoardCommand
{
    Q_OBJECT

public:
    using BoardCommand::BoardCommand;

protected:
    void begin() override;
    void stopped() override;

private:
    void changeAddress();

    // The change's own ending.
    Exchange m_change;
};

} // namespace envpanel
