#pragma once

#include "cli/BoardCommand.h"

#include <QElapsedTimer>

#include <string>

namespace envpanel {

// check: a board read a count of times or until stopped, then a report of how
// the line did and whether it passed the success rate asked for.
class CheckCommand : public BoardCommand
{
    Q_OBJECT

public:
    CheckCommand(const CliOptions &options, CliPort &port, QObject *parent = nullptr);

protected:
    void begin() override;
    void stopped() override;

private:
    void checkOne();
    void finishCheck(int status);

    int m_taken = 0;
    QElapsedTimer m_period;
    std::string m_checkTime;
};

} // namespace envpanel
