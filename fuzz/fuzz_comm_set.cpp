// Any file named comm.set: the reader must answer yes or no with a reason, and
// never hold more than it needs.
#include "core/CommSettingsFile.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    const envpanel::CommSettingsFile::Result result = envpanel::CommSettingsFile::check(in);
    if (result.ok != result.error.empty())
        std::abort();
    // Eight items of at most 64 characters and their separators.
    const std::streamoff consumed = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (consumed > 8 * 65)
        std::abort();
    return 0;
}
