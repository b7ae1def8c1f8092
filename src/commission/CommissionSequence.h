#pragma once

#include "board/Outcome.h"
#include "board/Request.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace envpanel {

// The production line's sequence, one board after another, without any I/O:
// it says which request to send next and after what pause, and takes how each
// ended. For every board:
//   1. wait until exactly one board answers the address read at 250 (a garbled
//      answer means more than one is on the line); boards at the same address
//      answer that read alike, so a measurement read at the address found must
//      come back clean too;
//   2. change its address to the next free one;
//   3. confirm: the address read, a measurement read at the new address, the
//      device information;
//   4. record it, ok or failed with the step and the reason;
//   5. wait until it has left the line.
class CommissionSequence
{
public:
    struct Settings {
        int first = 1;
        int last = 250;
        std::set<int> skip;
        // Addresses an earlier run gave or may have given (its report's): never
        // given again.
        std::set<int> used;
    };

    // What became of one request, as the master ended it.
    struct Result {
        Outcome outcome = Outcome::Silent;
        int exceptionCode = 0;
        // Accepted only: what the reply said.
        std::optional<int> address;        // address read and address change
        std::vector<std::optional<std::uint16_t>> registers; // measurement read
        std::optional<std::string> deviceInfo;
        double responseMs = 0;             // to the reply's last byte
    };

    enum class Phase {
        WaitingForBoard, // nobody on the line yet
        SeveralBoards,   // the address read came back garbled
        Setting,         // changing the address
        Confirming,      // reading back at the new address
        TakeOff,         // recorded; waiting for the board to leave
        Finished,        // the last address is used up
        Stopped,         // the port went away
    };

    // Why a board failed; each names its step.
    enum class Failure {
        None,
        RefusedChange,  // address: the board answered the change with an exception
        StillElsewhere, // confirm: the address read gives another address
        NoAnswer,       // confirm: nothing answers the address read any more
        SeveralAnswer,  // confirm: the address read came back garbled
        NoValues,       // values: no measurement reply at the new address
        NoInfo,         // info: no device information at the new address
        PortLost,       // the line went away
    };

    struct Record {
        int oldAddress = 0;
        int newAddress = 0;
        std::string deviceInfo;
        std::vector<std::optional<std::uint16_t>> registers;
        int tries = 0;
        double responseMs = 0;
        bool ok = false;
        Failure failure = Failure::None;
        int exceptionCode = 0;  // RefusedChange
        int answeredAt = 0;     // StillElsewhere: the address it answered with
    };

    struct Next {
        Request request;
        int pauseMs = 0; // to wait before sending it
    };

    explicit CommissionSequence(Settings settings);

    // The request to send now; nothing once finished or stopped.
    std::optional<Next> next() const;
    // How the request that next() gave ended.
    void take(const Result &result);

    Phase phase() const { return m_phase; }
    // The address the next board gets; 0 when none is left.
    int nextAddress() const { return m_next; }
    // The address being set (Setting, Confirming) or the last one recorded (TakeOff).
    int currentAddress() const { return m_target; }
    // A board finished since the last call, ok or failed.
    std::optional<Record> takeRecord();
    // The board being commissioned, as recorded so far.
    const Record &board() const { return m_board; }
    // Whether a board that ended so still holds its new address: it may have
    // moved there (or sat there already), unless it refused the change or
    // still answers elsewhere.
    static bool holdsAddress(Failure failure);
    int done() const { return m_done; }
    // The step a failure belongs to and what it means, in plain English, for
    // the report and the command line: "confirm", "no answer at 12".
    static const char *stepOf(Failure failure);
    static std::string reasonText(const Record &record);
    // How the reason of StillElsewhere begins.
    static constexpr const char *stillElsewhereText = "the board still answers at ";
    int failed() const { return m_failed; }

    // Between address reads while waiting for a board to come or go: about
    // three a second.
    static constexpr int pollPauseMs = 330;
    // Tries of each confirming request before the board is failed.
    static constexpr int confirmTries = 3;

private:
    enum class Step { Find, Alone, Change, ReadBack, Values, Info, Leave };

    void fail(Failure failure);
    void advance();
    int freeAddressFrom(int from) const;

    Settings m_settings;
    Phase m_phase = Phase::WaitingForBoard;
    Step m_step = Step::Find;
    int m_next = 0;
    int m_target = 0;
    int m_stepTries = 0;
    int m_quietReads = 0;
    Record m_board;
    std::optional<Record> m_record;
    std::set<int> m_used;
    int m_done = 0;
    int m_failed = 0;
};

} // namespace envpanel
