// The commissioning sequence against a line where boards are plugged in and
// taken off as a worker does: which address each board ends at, what is
// recorded, and that nothing is written while two boards are on the line.
#include "commission/CommissionSequence.h"

#include <QTest>

#include <algorithm>
#include <vector>

using namespace envpanel;

namespace {

using Result = CommissionSequence::Result;

// A board as the line sees it: its address, and whether it takes an address change.
struct Board {
    int address = 1;
    bool takesChange = true;
};

// The line: every board hears every request; more than one answering garbles it.
struct Line {
    std::vector<Board> boards;
    // Counts function 06 requests as they reach the line, before any board is looked up, so a
    // change sent to an absent or refusing board counts too.
    int changesWritten = 0;

    // Plays one exchange. When no board has the station asked for, the Result goes back as it was
    // constructed.
    Result answer(const Request &request)
    {
        const RequestFrame &frame = request.frame;
        Result result;
        const int station = frame[0];
        const int function = frame[1];
        // Station 250 is also an ordinary address, so frame[5] tells the two uses apart: the
        // address read FA 03 00 00 00 01 has 1 there, while a measurement of four registers has 4
        // and goes on to the lookup. The row that ends at 250 depends on this.
        if (station == 250 && frame[5] == 1) {
            if (boards.size() == 1) {
                result.outcome = Outcome::Accepted;
                result.address = boards.front().address;
            } else if (boards.size() > 1) {
                // Two boards answering together reach the master as a reply with a bad checksum,
                // not as silence.
                result.outcome = Outcome::Checksum;
            }
            return result;
        }
        auto it = std::find_if(boards.begin(), boards.end(), [&](const Board &b) { return b.address == station; });
        if (function == 0x06)
            ++changesWritten;
        if (it == boards.end())
            return result;
        result.outcome = Outcome::Accepted;
        if (function == 0x06) {
            if (it->takesChange)
                it->address = frame[5];
            else
                result.outcome = Outcome::Silent;
            // The address after the request. A board at 1 told to go to 11 reports 11 if it takes
            // the change; a refusing one still holds 1, and the outcome is Silent.
            result.address = it->address;
        } else if (function == 0x03) {
            result.registers = {0x0929, 0x11D7, 0x0064, 0x01C2};
            result.responseMs = 26.1;
        } else if (function == 0x26) {
            result.deviceInfo = "EPB-4 V1.03";
        }
        return result;
    }
};

} // namespace

class TestCommissionSequence : public QObject
{
    Q_OBJECT

private slots:
    void boardsOneAfterAnother_data();
    void boardsOneAfterAnother();
    void twoBoardsAtOnceAreNotAddressed();
};

// The lists run in parallel, one entry per board in the order of plugging in. Values must follow
// the order of the columns. A row whose "ended" is shorter than "factory" expects the run to
// finish before the remaining boards are plugged in.
void TestCommissionSequence::boardsOneAfterAnother_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("skip");
    QTest::addColumn<QList<int>>("factory");     // each board's address as it comes
    QTest::addColumn<QList<bool>>("takesChange");
    QTest::addColumn<QList<int>>("ended");       // where each board ended
    QTest::addColumn<QList<bool>>("ok");
    QTest::addColumn<QList<int>>("unplugged");   // boards taken off as soon as they took the change, or were found at it
    QTest::addColumn<QList<int>>("held");        // addresses an earlier run's report holds

    // QList<int>(10, 1) with parentheses is ten entries of 1; with braces it would be the two
    // entries 10 and 1.
    QTest::newRow("ten boards at 1 get 11 to 20")
        << 11 << 250 << QList<int>{} << QList<int>(10, 1) << QList<bool>(10, true)
        << QList<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20} << QList<bool>(10, true) << QList<int>{} << QList<int>{};
    QTest::newRow("skipped addresses are passed over")
        << 11 << 250 << QList<int>{12, 13} << QList<int>{1, 1, 1} << QList<bool>(3, true)
        << QList<int>{11, 14, 15} << QList<bool>(3, true) << QList<int>{} << QList<int>{};
    // The second board refuses 6 and stays at 1. Since 6 was not taken, the third board gets it.
    QTest::newRow("a board that keeps its address fails and leaves the address")
        << 5 << 250 << QList<int>{} << QList<int>{1, 1, 1} << QList<bool>{true, false, true}
        << QList<int>{5, 1, 6} << QList<bool>{true, false, true} << QList<int>{} << QList<int>{};
    QTest::newRow("a board already at the next address is confirmed")
        << 7 << 250 << QList<int>{} << QList<int>{7, 1} << QList<bool>{true, true}
        << QList<int>{7, 8} << QList<bool>{true, true} << QList<int>{} << QList<int>{};
    // Board 0 took 11 but was gone before it could be confirmed. It is recorded as failed, yet 11
    // counts as used: handing it out again would leave two boards with one address.
    QTest::newRow("a board unplugged before its confirmation keeps the address")
        << 11 << 250 << QList<int>{} << QList<int>{1, 1, 1} << QList<bool>(3, true)
        << QList<int>{11, 12, 13} << QList<bool>{false, true, true} << QList<int>{0} << QList<int>{};
    QTest::newRow("a board found at the next address and taken off before its confirmation keeps it")
        << 7 << 250 << QList<int>{} << QList<int>{7, 1} << QList<bool>(2, true)
        << QList<int>{7, 8} << QList<bool>{false, true} << QList<int>{0} << QList<int>{};
    // 11 and 12 are held, so the first board gets 13; 14 is held as well, so the second gets 15.
    QTest::newRow("addresses an earlier run holds are passed over")
        << 11 << 250 << QList<int>{} << QList<int>{1, 1} << QList<bool>(2, true)
        << QList<int>{13, 15} << QList<bool>(2, true) << QList<int>{} << QList<int>{11, 12, 14};
    // Two addresses for three boards: after 250 there is no next one, and the third board is never
    // plugged in.
    QTest::newRow("the last address ends the run")
        << 249 << 250 << QList<int>{} << QList<int>{1, 1, 1} << QList<bool>(3, true)
        << QList<int>{249, 250} << QList<bool>{true, true} << QList<int>{} << QList<int>{};
}

void TestCommissionSequence::boardsOneAfterAnother()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, skip);
    QFETCH(QList<int>, factory);
    QFETCH(QList<bool>, takesChange);
    QFETCH(QList<int>, ended);
    QFETCH(QList<bool>, ok);
    QFETCH(QList<int>, unplugged);
    QFETCH(QList<int>, held);

    CommissionSequence sequence({first, last, {skip.begin(), skip.end()}, {held.begin(), held.end()}});
    Line line;
    // Index of the next board to plug in; plugged - 1 is the board plugged in last.
    qsizetype plugged = 0;
    int goneAt = 0; // where the board unplugged last sat
    QList<int> endedAt;
    QList<bool> recordedOk;
    std::vector<CommissionSequence::Record> records;
    // The bound turns a sequence that gets stuck into a failed comparison instead of a hang. An
    // empty next() ends the loop when the run is finished.
    for (int step = 0; step < 10000 && sequence.next(); ++step) {
        // The worker plugs the next board in once the line is empty.
        if (line.boards.empty() && plugged < factory.size() && sequence.phase() == CommissionSequence::Phase::WaitingForBoard) {
            line.boards.push_back({factory[plugged], takesChange[plugged]});
            ++plugged;
        }
        // Copied before take(), which may move the sequence on to another request; the kind of
        // this one is still needed below.
        const Request request = sequence.next()->request;
        sequence.take(line.answer(request));
        // A board at the next address already is read there once before it is confirmed.
        const bool found = request.kind == RequestKind::Measurement && !line.boards.empty()
            && sequence.phase() == CommissionSequence::Phase::Confirming
            && line.boards.front().address == sequence.currentAddress();
        // The reply has already been taken, so the sequence knows of the change or the reading,
        // but its next question meets an empty line. The address is kept in goneAt because the
        // board is dropped here.
        if ((request.kind == RequestKind::AddressChange || found) && unplugged.contains(int(plugged - 1))) {
            goneAt = line.boards.front().address;
            line.boards.clear();
        }
        if (auto record = sequence.takeRecord()) {
            records.push_back(*record);
            recordedOk.append(record->ok);
            // A board unplugged early is no longer on the line, so its last address comes from
            // goneAt.
            endedAt.append(line.boards.empty() ? goneAt : line.boards.front().address);
            // ...and takes it off when told to.
            line.boards.clear();
        }
        // Every board has been handled and the sequence is polling again; without this it would
        // poll an empty line up to the step bound.
        if (plugged == factory.size() && line.boards.empty()
            && sequence.phase() == CommissionSequence::Phase::WaitingForBoard)
            break;
    }
    QCOMPARE(endedAt, ended);
    QCOMPARE(recordedOk, ok);
    for (const auto &record : records) {
        QCOMPARE(record.oldAddress == 0, false);
        // A failed board either gave no answer or was still found at 1, the address that the
        // refusing board in the rows keeps.
        if (record.ok) {
            QCOMPARE(record.deviceInfo, std::string("EPB-4 V1.03"));
            QCOMPARE(record.registers.size(), std::size_t(4));
            QCOMPARE(record.failure, CommissionSequence::Failure::None);
        } else if (record.failure != CommissionSequence::Failure::NoAnswer) {
            QCOMPARE(record.failure, CommissionSequence::Failure::StillElsewhere);
            QCOMPARE(record.answeredAt, 1);
        }
    }
    if (ended.size() < factory.size())
        QCOMPARE(sequence.phase(), CommissionSequence::Phase::Finished);
}

void TestCommissionSequence::twoBoardsAtOnceAreNotAddressed()
{
    CommissionSequence sequence({11, 250, {}, {}});
    Line line;
    line.boards = {{1, true}, {1, true}};
    // next() is dereferenced unchecked: the run must keep asking while two boards are on the line.
    for (int i = 0; i < 20; ++i)
        sequence.take(line.answer(sequence.next()->request));
    QCOMPARE(sequence.phase(), CommissionSequence::Phase::SeveralBoards);
    QCOMPARE(line.changesWritten, 0);
    QCOMPARE(sequence.next()->pauseMs, CommissionSequence::pollPauseMs);

    // One taken off: the other is addressed.
    line.boards.pop_back();
    // takeRecord() hands the record over, so the loop stops at the first one, after ten exchanges
    // at most.
    for (int i = 0; i < 10 && !sequence.takeRecord(); ++i)
        sequence.take(line.answer(sequence.next()->request));
    QCOMPARE(line.boards.front().address, 11);
    // The count runs on from the first half, where it was 0: the remaining board took exactly one
    // write.
    QCOMPARE(line.changesWritten, 1);
}

QTEST_GUILESS_MAIN(TestCommissionSequence)
#include "tst_commissionsequence.moc"
