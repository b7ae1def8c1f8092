#pragma once

#include "cli/BoardCommand.h"

#include <cstddef>

namespace envpanel {

// scan: every address of a range asked once, at one rate or at every rate the
// board offers, a line for each board that answers and the progress line on a
// terminal.
class ScanCommand : public BoardCommand
{
    Q_OBJECT

public:
    using BoardCommand::BoardCommand;

protected:
    void begin() override;
    void stopped() override;

private:
    void scanAt(int address);
    void scanRate(std::size_t rateIndex);
    void showProgress(int reached);

    std::size_t m_rateIndex = 0;
    int m_found = 0;
};

} // namespace envpanel
