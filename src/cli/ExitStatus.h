#pragma once

namespace envpanel::CliExit {

// envpanel-cli's exit statuses, for scripts: 0 done, 1 no valid reply (or
// nothing found, or a check that failed), 2 a usage error, 3 the port failed,
// 4 the output could not be written.
enum Status { Success = 0, NoReply = 1, UsageError = 2, PortFailure = 3, OutputFailure = 4 };

} // namespace envpanel::CliExit
