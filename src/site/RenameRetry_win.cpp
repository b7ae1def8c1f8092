#include "site/RenameRetry.h"

#include <QThread>

namespace envpanel::RenameRetry {

int attempts()
{
    return 8;
}

void pauseBefore(int next)
{
    // 10, 20, ... 70 ms: under 300 ms in all before the failure is reported.
    QThread::msleep(10 * (next - 1));
}

} // namespace envpanel::RenameRetry
