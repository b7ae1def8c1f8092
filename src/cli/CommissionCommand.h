#pragma once

#include "cli/BoardCommand.h"

#include <memory>
#include <string>

namespace envpanel {

class CommissionReport;
class Commissioner;

// commission: the production line's sequence, each board a line on standard
// output and in the report, until the addresses run out or it is stopped.
class CommissionCommand : public BoardCommand
{
    Q_OBJECT

public:
    CommissionCommand(const CliOptions &options, CliPort &port, QObject *parent = nullptr);
    ~CommissionCommand() override;

protected:
    void begin() override;
    void stopped() override;

private:
    void showProgress(const std::string &doing);
    void finishCommission(int status);

    std::unique_ptr<CommissionReport> m_report;
    std::unique_ptr<Commissioner> m_commissioner;
};

} // namespace envpanel
