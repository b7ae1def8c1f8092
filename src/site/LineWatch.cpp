/*
 * Keeps a record for each board in m_boards, with two flag vectors that share its index; the
 * constructor sizes them together and nothing resizes them later. accepted() and failed() look up
 * the record by address, update it and its flags, and return whether the change is news.
 * lineLost() touches the records alone and leaves both flag vectors as they were.
 */
#include "site/LineWatch.h"

#include <algorithm>

namespace envpanel {

LineWatch::LineWatch(const std::vector<int> &addresses)
{
    for (const int a : addresses) {
        SiteBoard b;
        b.address = a;
        m_boards.push_back(b);
    }
    m_reported.assign(m_boards.size(), false);
    m_answeredLast.assign(m_boards.size(), false);
}

// An unknown address gives the number of boards, one past the last valid index, so callers compare
// before they index.
std::size_t LineWatch::indexOf(int address) const
{
    const auto found = std::find_if(m_boards.begin(), m_boards.end(),
                                    [address](const SiteBoard &b) { return b.address == address; });
    return std::size_t(found - m_boards.begin());
}

SiteBoard *LineWatch::board(int address)
{
    const std::size_t i = indexOf(address);
    return i == m_boards.size() ? nullptr : &m_boards[i];
}

bool LineWatch::answeredLast(int address) const
{
    const std::size_t i = indexOf(address);
    return i < m_answeredLast.size() && m_answeredLast[i];
}

bool LineWatch::accepted(int address, std::vector<SiteValue> values, std::int64_t unixMs)
{
    SiteBoard *b = board(address);
    if (!b)
        return false;
    b->answered = true;
    b->lastReadingMs = unixMs;
    b->values = std::move(values);
    const std::size_t i = std::size_t(b - m_boards.data());
    // Read before it is cleared: the calls failed, failed, accepted return true, false, true.
    const bool recovered = m_reported[i];
    m_reported[i] = false;
    m_answeredLast[i] = true;
    return recovered;
}

bool LineWatch::failed(int address)
{
    SiteBoard *b = board(address);
    if (!b)
        return false;
    // Its old values would read as current: they go, its last reading's time stays.
    b->answered = false;
    b->values.clear();
    const std::size_t i = std::size_t(b - m_boards.data());
    const bool news = !m_reported[i];
    m_reported[i] = true;
    m_answeredLast[i] = false;
    return news;
}

void LineWatch::lineLost()
{
    for (SiteBoard &b : m_boards) {
        b.answered = false;
        b.values.clear();
    }
}

} // namespace envpanel
