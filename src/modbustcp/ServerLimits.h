#pragma once

#include <cstddef>

namespace envpanel::serverlimits {

// What the line's Modbus TCP server allows, for the server and its --help.
// Clients at once: a site's few tools, with room; one more is closed as soon as it connects.
inline constexpr int clients = 16;
// A frame begun is whole within this time on any network a site has.
inline constexpr int midFrameTimeoutMs = 1000;
// Requests a client may send ahead of its replies.
inline constexpr std::size_t requestsAhead = 8;

} // namespace envpanel::serverlimits
