#pragma once

#include "board/Request.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace envpanel {

namespace schedule {
// What one try keeps of the bytes it received, and what is kept of the bytes
// between exchanges: a flood must not grow them without end.
inline constexpr std::size_t keptBytes = 4096;
void appendKept(std::vector<std::uint8_t> &to, std::span<const std::uint8_t> bytes);
} // namespace schedule

// The request that last ended without its reply, whose answer may still come,
// and the bytes the line brought while no exchange was on it. A board answers
// once, so the watch ends with the late answer, or when the line is lost.
class LateReplyWatch
{
public:
    // A try ended without its reply; received: what it took in meanwhile, the
    // start of a late answer perhaps.
    void watch(std::uint64_t id, const Request &request, std::int64_t sentUs,
               std::span<const std::uint8_t> received);
    void clear();

    bool watching() const { return m_request.has_value(); }
    // The submitted request's id (its tries share it), and the request.
    std::uint64_t id() const { return m_id; }
    const Request &request() const { return *m_request; }
    // When the watched request's last byte left.
    std::int64_t sentUs() const { return m_sentUs; }

    // Whether bytes are the watched request's reply.
    bool answeredBy(std::span<const std::uint8_t> bytes) const;
    // Bytes that came with no exchange on the line; true when they complete
    // the watched request's late reply, which idle() then holds.
    bool takeIdle(std::span<const std::uint8_t> bytes);
    const std::vector<std::uint8_t> &idle() const { return m_idle; }
    // What came between exchanges is forgotten; returns how many bytes that
    // were no late reply (nobody's, when nothing is watched).
    std::size_t dropIdle();

private:
    std::optional<Request> m_request;
    std::uint64_t m_id = 0;
    std::int64_t m_sentUs = 0;
    // Bytes received since the last exchange ended, bounded.
    std::vector<std::uint8_t> m_idle;
};

} // namespace envpanel
