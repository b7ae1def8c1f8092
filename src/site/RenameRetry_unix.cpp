/*
 * A single attempt is allowed, so the pause has nothing to do.
 */
#include "site/RenameRetry.h"

namespace envpanel::RenameRetry {

int attempts()
{
    return 1;
}

void pauseBefore(int)
{
}

} // namespace envpanel::RenameRetry
