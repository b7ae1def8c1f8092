#pragma once

#include "site/SiteBoard.h"

#include <cstdint>
#include <vector>

namespace envpanel {

// What a watcher of several boards on one line keeps from round to round: each
// board's last values, whether it answered this round, when it last did; and
// whether a change is news. A board that stops answering is news once, and so
// is its recovery; the rounds in between say nothing of it.
class LineWatch
{
public:
    explicit LineWatch(const std::vector<int> &addresses);

    // The board's reading of this round was accepted. True when it had stopped
    // answering: its recovery is to be reported.
    bool accepted(int address, std::vector<SiteValue> values, std::int64_t unixMs);
    // Its reading failed. True the first time since it last answered (or since
    // the start): its silence is to be reported.
    bool failed(int address);
    // Its last reading was accepted (a line lost since changes nothing): a
    // watch gives the retries only to such a board, and asks a silent address
    // once a round.
    bool answeredLast(int address) const;
    // The line to every board went away (a gateway): none answers now, and
    // that is no news of any one board, nor is its answer once the line is back.
    void lineLost();

    const std::vector<SiteBoard> &boards() const { return m_boards; }

private:
    SiteBoard *board(int address);
    std::size_t indexOf(int address) const;

    std::vector<SiteBoard> m_boards;
    std::vector<bool> m_reported; // its failure has been reported
    std::vector<bool> m_answeredLast;
};

} // namespace envpanel
