// Byte streams as a line delivers them, each against the request that was sent:
// only the reply asked for is taken, once. Frames are hand-computed.
#include "board/ReplyMatcher.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTest>

using namespace envpanel;

namespace {

// "-" marks a box the reply leaves as it is.
const QString untouched = QStringLiteral("-");
// What a DecodedReply shows when nothing was decoded, so it is also the expectation for each row
// whose bytes are not accepted.
const QStringList noValues{untouched, untouched, untouched, untouched};

// No request sent: the matcher is never armed.
constexpr int nothingAsked = -1;

// Borrows the bytes without copying them. Many calls below pass a temporary QByteArray, which is
// gone once the statement ends, so the matcher has to copy whatever it wants to hold between
// calls.
std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QString textOf(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : untouched;
}

// fromHex() takes both cases of digit and skips characters that are no hex digits without any
// error, so a mistyped frame comes out shorter and is not reported here.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Turns one frame into as many events as it has bytes, the finest split a serial line can deliver.
QList<QByteArray> singleBytes(const QByteArray &bytes)
{
    QList<QByteArray> events;
    for (char c : bytes)
        events << QByteArray(1, c);
    return events;
}

// One letter per event lets a row state a whole sequence of verdicts as a string, such as "PA".
char verdictLetter(ReplyMatcher::Verdict verdict)
{
    switch (verdict) {
    case ReplyMatcher::Verdict::Accepted: return 'A';
    case ReplyMatcher::Verdict::Pending: return 'P';
    case ReplyMatcher::Verdict::Refused: return 'R';
    case ReplyMatcher::Verdict::Exception: return 'E';
    }
    // Reached only by a value outside the enumeration; it matches no letter used in the rows, so
    // the comparison fails.
    return '?';
}

} // namespace

// feed() and exception() follow the verdicts event by event. classify() looks at what a request's
// window held once it is over, and isReplyTo() judges bytes against an earlier request without a
// matcher. Each row starts with a matcher of its own, so no bytes carry over from row to row.
class TestReplyMatcher : public QObject
{
    Q_OBJECT

private slots:
    void feed_data();
    void feed();
    void expectDropsWhatWasHeld();
    void exception_data();
    void exception();
    void classify_data();
    void classify();
    void isReplyTo_data();
    void isReplyTo();
    void answersTheRequest_data();
    void answersTheRequest();
};

// The verdict tells what became of an event: Pending means that bytes were kept as a possible
// start of the reply, Refused that none were. bytesWanted() is what the reply still lacks, at its
// full length when nothing is held and 0 when no request is open.
void TestReplyMatcher::feed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QString>("verdicts");   // one letter an event: Accepted, Pending, Refused, Exception
    QTest::addColumn<QList<int>>("wanted");  // bytesWanted() after each event
    QTest::addColumn<QStringList>("values"); // of the accepted reply
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QByteArray>("frame");   // the bytes taken as the reply

    const int measurement = int(RequestKind::Measurement);
    // Station 01, function 03, from register 0, four registers. The reply must therefore have the
    // byte count 8 and be 3 + 8 + 2 = 13 bytes long, the number seen in the wanted column whenever
    // nothing is held.
    const QByteArray readFour = hex("0103000000044409");
    const QByteArray reply = hex("010308092911D7006401C25BF2");
    const QStringList measured{"23.45", "45.67", "100", "450"};

    QTest::newRow("whole reply") << measurement << readFour << QList<QByteArray>{reply} << "A"
                                 << QList<int>{0} << measured << untouched << untouched << reply;
    // After the first single byte 12 are still wanted and after the thirteenth none, which gives
    // the thirteen entries 12 down to 0.
    QList<int> countdown;
    for (int left = 12; left >= 0; --left)
        countdown << left;
    QTest::newRow("split into single bytes")
        << measurement << readFour << singleBytes(reply) << "PPPPPPPPPPPPA" << countdown << measured
        << untouched << untouched << reply;
    // Thirteen bytes arrive, as many as a reply has, but the first is noise. Twelve of them count,
    // so one more is wanted, and the frame taken must not contain the 00.
    QTest::newRow("stray byte before it")
        << measurement << readFour << QList<QByteArray>{hex("00") + reply.left(12), reply.mid(12)}
        << "PA" << QList<int>{1, 0} << measured << untouched << untouched << reply;
    // The first reply ends the request. What follows in the same event and in the next one is
    // refused, though together it forms a complete frame, and it must not replace the reading
    // taken.
    QTest::newRow("two replies glued")
        << measurement << readFour << QList<QByteArray>{reply + hex("0103080000000000000000"), hex("2409")}
        << "AR" << QList<int>{0, 0} << measured << untouched << untouched << reply;
    // The same reply a second time is refused as well: a request is answered once, and a new
    // expect() is needed before anything else is taken.
    QTest::newRow("noise after the accepted reply")
        << measurement << readFour << QList<QByteArray>{reply, hex("00FF17"), reply}
        << "ARR" << QList<int>{0, 0, 0} << measured << untouched << untouched << reply;
    // The frame is sound and comes from the right station with the right function, but its count
    // is 4 where the request calls for 8. Nothing of it is kept, so all 13 bytes are wanted again.
    QTest::newRow("byte count 4 for four registers, checksum holds")
        << measurement << readFour << QList<QByteArray>{hex("010304092911D76469")} << "R"
        << QList<int>{13} << noValues << untouched << untouched << QByteArray();
    // Same station and function as the reply awaited; only the byte count, 2 and not 8, gives it
    // away.
    QTest::newRow("address-read reply under a measurement read")
        << measurement << readFour << QList<QByteArray>{hex("01030200017984")} << "R"
        << QList<int>{13} << noValues << untouched << untouched << QByteArray();
    // Nine bytes of an older reply with two registers and four of the real one make thirteen.
    // Counting alone would take them for a full reply; the matcher has to drop the nine and keep
    // the four, which leaves 13 - 4 = 9.
    QTest::newRow("late reply of the previous read, then the reply")
        << measurement << readFour << QList<QByteArray>{hex("0103044E2000052CD2") + reply.left(4), reply.mid(4)}
        << "PA" << QList<int>{9, 0} << measured << untouched << untouched << reply;
    // Differs from the awaited reply in the station byte and in the checksum that goes with it.
    QTest::newRow("another board's reply")
        << measurement << readFour << QList<QByteArray>{hex("020308092911D7006401C254B6")} << "R"
        << QList<int>{13} << noValues << untouched << untouched << QByteArray();
    // The board's refusal ends the request: nothing more is awaited.
    QTest::newRow("exception reply")
        << measurement << readFour << QList<QByteArray>{hex("018302C0F1")} << "E" << QList<int>{0}
        << noValues << untouched << untouched << QByteArray();
    // A damaged reply does not end the request: it stays open at 13 bytes, and a sound reply that
    // follows is still accepted.
    QTest::newRow("bad checksum, then the reply")
        << measurement << readFour << QList<QByteArray>{hex("010308092911D7006401C25BF3"), reply}
        << "RA" << QList<int>{13, 0} << measured << untouched << untouched << reply;
    // The length awaited follows the request: one register makes a reply of 3 + 2 + 2 = 7 bytes.
    // The other three boxes stay untouched.
    QTest::newRow("one register") << measurement << hex("010300000001840A")
                                  << QList<QByteArray>{hex("01030209297FCA")} << "A" << QList<int>{0}
                                  << QStringList{"23.45", "-", "-", "-"} << untouched << untouched
                                  << hex("01030209297FCA");

    // Any byte may be the answering board's address: a last byte that no frame
    // took is the start the reply may still have.
    const int addressRead = int(RequestKind::AddressRead);
    // Sent to 250 (0xFA), while the reply carries the answering board's own address, so the first
    // byte cannot be compared with the request. The reply to one register is seven bytes long.
    const QByteArray readAddress = hex("FA03000000019181");
    QTest::newRow("address read") << addressRead << readAddress
                                  << QList<QByteArray>{hex("07030200077186")} << "A" << QList<int>{0}
                                  << noValues << "7" << untouched << hex("07030200077186");
    // Six bytes already show the address at 0, but it must not be reported before the checksum is
    // complete.
    QTest::newRow("address read, six bytes then the seventh")
        << addressRead << readAddress << QList<QByteArray>{hex("070302000771"), hex("86")} << "PA"
        << QList<int>{1, 0} << noValues << "7" << untouched << hex("07030200077186");
    // Four bytes of an old reply come first. The 01 among them could be a station, but C2 after it
    // is not the function. Only 07 03 02 is kept, which leaves 7 - 3 = 4.
    QTest::newRow("address read, tail of a measurement reply before it")
        << addressRead << readAddress << QList<QByteArray>{hex("01C25BF2070302"), hex("00077186")} << "PA"
        << QList<int>{4, 0} << noValues << "7" << untouched << hex("07030200077186");
    // Only the address at 0 is read: the register may hold anything.
    QTest::newRow("address read, register holds another address")
        << addressRead << readAddress << QList<QByteArray>{hex("07030200083182")} << "A" << QList<int>{0}
        << noValues << "7" << untouched << hex("07030200083182");
    // The value 0x000A differs from the station byte 09; the result is 9.
    QTest::newRow("address read, register 10 from board 9")
        << addressRead << readAddress << QList<QByteArray>{hex("090302000AD982")} << "A" << QList<int>{0}
        << noValues << "9" << untouched << hex("090302000AD982");
    // 0x1234 could not be an address at all, yet the reply is taken, because the register's value
    // is not checked.
    QTest::newRow("address read, register 1234 from board 9")
        << addressRead << readAddress << QList<QByteArray>{hex("090302123454F2")} << "A" << QList<int>{0}
        << noValues << "9" << untouched << hex("090302123454F2");
    // 250 is the highest station accepted; the next value is turned down two rows below.
    QTest::newRow("address read, from 250") << addressRead << readAddress << QList<QByteArray>{hex("FA030200FADDD3")}
                                            << "A" << QList<int>{0} << noValues << "250" << untouched
                                            << hex("FA030200FADDD3");
    // No board has address 0 or one above 250; the last byte may still start a reply.
    QTest::newRow("address read, from 0") << addressRead << readAddress << QList<QByteArray>{hex("00030200008584")}
                                          << "P" << QList<int>{6} << noValues << untouched << untouched << QByteArray();
    // 0xFB is 251. The frame holds but is not taken, and its last byte D3, 211, is kept as a
    // possible station, so 7 - 1 = 6 bytes are wanted.
    QTest::newRow("address read, from 251") << addressRead << readAddress << QList<QByteArray>{hex("FB030200FB21D3")}
                                            << "P" << QList<int>{6} << noValues << untouched << untouched
                                            << QByteArray();
    // A measurement read would give Refused here. With any station possible, the last byte 87 may
    // begin the real reply, so the verdict is Pending.
    QTest::newRow("address read, bad checksum")
        << addressRead << readAddress << QList<QByteArray>{hex("07030200077187")} << "P" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    // Function 03 fits but the count 08 does not, and no other place inside holds a frame of seven
    // bytes. What remains is the last byte, F2.
    QTest::newRow("measurement reply under an address read")
        << addressRead << readAddress << QList<QByteArray>{reply} << "P" << QList<int>{6} << noValues
        << untouched << untouched << QByteArray();

    const int addressChange = int(RequestKind::AddressChange);
    // Station 01, function 06, register 0x0B00, new value 12. Two replies are possible: six bytes
    // with the address at 3, or an echo of these eight bytes.
    const QByteArray changeTo12 = hex("01060B00000C8BEB");
    // The short form: 01 06 0B, then the new address 0C, then the checksum.
    QTest::newRow("address change") << addressChange << changeTo12 << QList<QByteArray>{hex("01060B0CE6EC")}
                                    << "A" << QList<int>{0} << noValues << "12" << untouched
                                    << hex("01060B0CE6EC");
    // Standard firmware answers with the echo of the write: eight bytes, the
    // new address at 5.
    QTest::newRow("address change, standard echo")
        << addressChange << changeTo12 << QList<QByteArray>{changeTo12} << "A" << QList<int>{0}
        << noValues << "12" << untouched << changeTo12;
    // The threshold is armed at the board's six bytes: the echo's last two come after.
    QTest::newRow("address change, standard echo in two events")
        << addressChange << changeTo12 << QList<QByteArray>{changeTo12.left(6), changeTo12.mid(6)} << "PA"
        << QList<int>{2, 0} << noValues << "12" << untouched << changeTo12;
    // The two noise bytes are dropped and three bytes are held. 01 06 0B begins both forms, so the
    // shorter one sets the count, 6 - 3 = 3, although five bytes are still to come.
    QTest::newRow("address change, noise before the standard echo")
        << addressChange << changeTo12 << QList<QByteArray>{hex("00FF") + changeTo12.left(3), changeTo12.mid(3)}
        << "PA" << QList<int>{3, 0} << noValues << "12" << untouched << changeTo12;
    // Sound and from the right station, but the value is 13 where 12 was written. Taking it would
    // report an address that was not asked for.
    QTest::newRow("address change, echo of a write to 13")
        << addressChange << changeTo12 << QList<QByteArray>{hex("01060B00000D4A2B")} << "R" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    // The value matches the request, but the checksum fails, so the echo does not confirm the
    // change.
    QTest::newRow("address change, echo with a bad checksum")
        << addressChange << changeTo12 << QList<QByteArray>{hex("01060B00000C8BEA")} << "R" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    // The answer to a change comes from the station the request was sent to, here 01. The short
    // form from 02 is turned down although it names the new address 12.
    QTest::newRow("address change, answered from another address")
        << addressChange << changeTo12 << QList<QByteArray>{hex("02060B0CE6A8")} << "R" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    // The request's kind decides which function is awaited; a sound 03 frame from the same station
    // is no answer to a write.
    QTest::newRow("address change, address-read reply")
        << addressChange << changeTo12 << QList<QByteArray>{hex("01030200017984")} << "R"
        << QList<int>{6} << noValues << untouched << untouched << QByteArray();

    const int deviceInfo = int(RequestKind::DeviceInfo);
    const QByteArray askInfo = hex("012600000005C80E");
    // 3 + 11 + 2 = 16 bytes. The characters 41 to 4B are the letters A to K, so a lost or shifted
    // character would show at once.
    const QByteArray info = hex("01260B4142434445464748494A4BF522");
    QTest::newRow("device information") << deviceInfo << askInfo << QList<QByteArray>{info} << "A"
                                        << QList<int>{0} << noValues << untouched << "ABCDEFGHIJK" << info;
    // As with a measurement read the station is known, so nothing of the damaged frame is kept and
    // all 16 bytes are wanted again.
    QTest::newRow("device information, bad checksum")
        << deviceInfo << askInfo << QList<QByteArray>{hex("01260B4142434445464748494A4BF523")} << "R"
        << QList<int>{16} << noValues << untouched << untouched << QByteArray();

    // The reply to a coil write is the request itself. It is accepted and its frame handed over,
    // but it fills no box.
    const QByteArray coil = hex("01050000FF008C3A");
    QTest::newRow("coil write echo") << int(RequestKind::CoilWrite) << coil << QList<QByteArray>{coil}
                                     << "A" << QList<int>{0} << noValues << untouched << untouched << coil;

    // Without a request even a sound reply is refused, and no bytes are wanted.
    QTest::newRow("nothing asked") << nothingAsked << QByteArray() << QList<QByteArray>{reply} << "R"
                                   << QList<int>{0} << noValues << untouched << untouched << QByteArray();
}

// Feeds a row's events in order and notes the verdict and the bytes wanted after each. It checks
// these two sequences first, then the content of the accepted reply.
void TestReplyMatcher::feed()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, events);
    QFETCH(QString, verdicts);
    QFETCH(QList<int>, wanted);
    QFETCH(QStringList, values);
    QFETCH(QString, address);
    QFETCH(QString, info);
    QFETCH(QByteArray, frame);

    ReplyMatcher matcher;
    // The kind -1 is no RequestKind, so it must not be cast; the matcher then stays as it was
    // constructed.
    if (kind != nothingAsked)
        matcher.expect(RequestKind(kind), bytesOf(request));

    QString seen;
    QList<int> left;
    std::optional<ReplyMatcher::Outcome> accepted;
    for (const QByteArray &event : events) {
        ReplyMatcher::Outcome outcome = matcher.feed(bytesOf(event));
        seen += QLatin1Char(verdictLetter(outcome.verdict));
        // Read straight after each feed(), since the next event changes it.
        left << matcher.bytesWanted();
        // Moving leaves the outcome unusable, so this comes after its verdict was read. Rows with
        // a later refusal show that the accepted one is kept.
        if (outcome.verdict == ReplyMatcher::Verdict::Accepted)
            accepted = std::move(outcome);
    }
    QCOMPARE(seen, verdicts);
    QCOMPARE(left, wanted);

    // With no accepted reply a default DecodedReply takes its place, in which every box is empty
    // and shows as "-".
    const DecodedReply decoded = accepted ? accepted->reply : DecodedReply{};
    QStringList shown;
    for (const auto &value : decoded.values)
        shown << textOf(value);
    QCOMPARE(shown, values);
    QCOMPARE(textOf(decoded.address), address);
    QCOMPARE(textOf(decoded.deviceInfo), info);
    // Copies the bytes out of the outcome; without an accepted reply the array is empty, as those
    // rows expect.
    const QByteArray taken = accepted ? QByteArray(reinterpret_cast<const char *>(accepted->frame.data()),
                                                   qsizetype(accepted->frame.size()))
                                      : QByteArray();
    // Compared as spaced hex, so that a failure prints the two frames in readable form.
    QCOMPARE(taken.toHex(' '), frame.toHex(' '));
    // Only a measurement has registers to turn into a reading, so the other kinds are left out.
    if (accepted && kind == int(RequestKind::Measurement))
        QVERIFY(decoded.reading.has_value());
}

// A new request forgets the first half of the previous reply.
void TestReplyMatcher::expectDropsWhatWasHeld()
{
    const QByteArray reply = hex("010308092911D7006401C25BF2");
    ReplyMatcher matcher;
    // The request is a temporary that is gone after this statement, while the matcher is used
    // further on.
    matcher.expect(RequestKind::Measurement, bytesOf(hex("0103000000044409")));
    QCOMPARE(matcher.feed(bytesOf(reply.left(6))).verdict, ReplyMatcher::Verdict::Pending);
    // The same request again: even then the six bytes held must go, or the coming second half
    // would complete a reply to the earlier request.
    matcher.expect(RequestKind::Measurement, bytesOf(hex("0103000000044409")));
    // The full length, not the 7 bytes that the first half left open.
    QCOMPARE(matcher.bytesWanted(), 13);
    // The last seven bytes alone. Their only 01 is followed by C2 and not by 03, so nothing in
    // them can start a reply. If the first half were still held, this would be Accepted.
    QCOMPARE(matcher.feed(bytesOf(reply.mid(6))).verdict, ReplyMatcher::Verdict::Refused);
    // clear() ends the request without a new one, after which a complete reply is refused and no
    // bytes are wanted.
    matcher.clear();
    QCOMPARE(matcher.feed(bytesOf(reply)).verdict, ReplyMatcher::Verdict::Refused);
    QCOMPARE(matcher.bytesWanted(), 0);
}

// The board's refusal of the request in flight: station asked, function | 0x80,
// code, checksum; complete at five bytes.
void TestReplyMatcher::exception_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QString>("verdicts");
    QTest::addColumn<int>("code");       // of the exception taken, -1 for none
    QTest::addColumn<QByteArray>("frame");

    const int measurement = int(RequestKind::Measurement);
    const QByteArray readFour = hex("0103000000044409");
    // Station 01, function 03 with its top bit set, code 02, checksum.
    const QByteArray refusal = hex("018302C0F1");
    QTest::newRow("illegal data address") << measurement << readFour << QList<QByteArray>{refusal} << "E" << 2
                                          << refusal;
    // Two bytes are enough to keep the event as a possible refusal. The matcher must act at five
    // bytes and not wait for the thirteen of a full reply.
    QTest::newRow("in two pieces") << measurement << readFour
                                   << QList<QByteArray>{refusal.left(2), refusal.mid(2)} << "PE" << 2 << refusal;
    QTest::newRow("after noise") << measurement << readFour << QList<QByteArray>{hex("00FF") + refusal} << "E"
                                 << 2 << refusal;
    // The refusal belongs to station 02, so the request to station 01 stays open.
    QTest::newRow("from another station") << measurement << readFour << QList<QByteArray>{hex("02830230F1")}
                                          << "R" << -1 << QByteArray();
    // Without a sound checksum a refusal must not end the request, since the reply may still come.
    QTest::newRow("checksum fails") << measurement << readFour << QList<QByteArray>{hex("018302C0F2")} << "R"
                                    << -1 << QByteArray();
    // 0x85 is function 05 with the top bit set. It refuses a coil write, not the read that is in
    // flight.
    QTest::newRow("another function refused") << measurement << readFour
                                              << QList<QByteArray>{hex("01850AC297")} << "R" << -1 << QByteArray();
    // 0x26 with the top bit set is 0xA6, so the rule holds for the board's own function as well.
    QTest::newRow("device information refused")
        << int(RequestKind::DeviceInfo) << hex("012600000005C80E") << QList<QByteArray>{hex("01A6019A60")} << "E"
        << 1 << hex("01A6019A60");
    // The board answers, and refuses, the address read from its own address.
    QTest::newRow("address read refused by board 7")
        << int(RequestKind::AddressRead) << hex("FA03000000019181") << QList<QByteArray>{hex("078304A0F2")} << "E"
        << 4 << hex("078304A0F2");
}

// Checks the verdicts, the code and the frame, then whether the matcher still awaits a reply.
void TestReplyMatcher::exception()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, events);
    QFETCH(QString, verdicts);
    QFETCH(int, code);
    QFETCH(QByteArray, frame);

    ReplyMatcher matcher;
    matcher.expect(RequestKind(kind), bytesOf(request));
    QString seen;
    // -1 cannot come from a code byte, so it marks that no exception was taken.
    int taken = -1;
    QByteArray takenFrame;
    for (const QByteArray &event : events) {
        const ReplyMatcher::Outcome outcome = matcher.feed(bytesOf(event));
        seen += QLatin1Char(verdictLetter(outcome.verdict));
        if (outcome.verdict == ReplyMatcher::Verdict::Exception) {
            taken = outcome.exceptionCode;
            takenFrame = QByteArray(reinterpret_cast<const char *>(outcome.frame.data()),
                                    qsizetype(outcome.frame.size()));
        }
    }
    QCOMPARE(seen, verdicts);
    QCOMPARE(taken, code);
    QCOMPARE(takenFrame.toHex(' '), frame.toHex(' '));
    // An exception ends the request; after a refused frame it must stay open.
    QCOMPARE(matcher.awaiting(), code < 0);
    // Outcome here is the enumeration in envpanel that classify() returns, not the structure
    // ReplyMatcher::Outcome that feed() returns.
    QCOMPARE(matcher.classify() == Outcome::Exception, code >= 0);
}

// What the bytes of a request's window held when no reply was taken.
void TestReplyMatcher::classify_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("events");
    // Stored as int and cast back for the comparison, so the enumeration need not be declared to
    // Qt's meta-type system.
    QTest::addColumn<int>("outcome");

    const int measurement = int(RequestKind::Measurement);
    const QByteArray readFour = hex("0103000000044409");
    const QByteArray reply = hex("010308092911D7006401C25BF2");
    // Silent means that no byte came at all; any byte leads to one of the other outcomes.
    QTest::newRow("nothing came") << measurement << readFour << QList<QByteArray>{} << int(Outcome::Silent);
    QTest::newRow("the reply") << measurement << readFour << QList<QByteArray>{reply} << int(Outcome::Accepted);
    QTest::newRow("the refusal") << measurement << readFour << QList<QByteArray>{hex("018302C0F1")}
                                 << int(Outcome::Exception);
    // The frame has the awaited start and length and only the checksum fails, which points to a
    // disturbed line.
    QTest::newRow("last checksum byte wrong") << measurement << readFour
                                              << QList<QByteArray>{hex("010308092911D7006401C25BF3")}
                                              << int(Outcome::Checksum);
    // 0x65 stands in place of 0x64, and the frame is split after five bytes. The whole window is
    // judged, not the last event, which by itself resembles no reply.
    QTest::newRow("a data byte wrong, in pieces")
        << measurement << readFour << QList<QByteArray>{hex("0103080929"), hex("11D7006501C25BF2")}
        << int(Outcome::Checksum);
    // 01 with its top bit flipped is 81. The checksum no longer fits, so the byte is not believed
    // as a station and the result is not WrongStation.
    QTest::newRow("the station byte wrong") << measurement << readFour
                                            << QList<QByteArray>{hex("810308092911D7006401C25BF2")}
                                            << int(Outcome::Checksum);
    // Here the checksum holds, so the station byte can be believed and another board did answer.
    QTest::newRow("another board's reply") << measurement << readFour
                                           << QList<QByteArray>{hex("020308092911D7006401C254B6")}
                                           << int(Outcome::WrongStation);
    // Both the station and the length differ from what was asked; the station decides.
    QTest::newRow("another board's one register") << measurement << readFour
                                                  << QList<QByteArray>{hex("02030209293BCA")}
                                                  << int(Outcome::WrongStation);
    // Right station and a sound frame, but the count is 4 and not 8.
    QTest::newRow("two registers for four") << measurement << readFour
                                            << QList<QByteArray>{hex("0103044E2000052CD2")}
                                            << int(Outcome::WrongFunctionOrLength);
    QTest::newRow("address-read reply") << measurement << readFour << QList<QByteArray>{hex("01030200017984")}
                                        << int(Outcome::WrongFunctionOrLength);
    // Twelve bytes of thirteen do not give a frame whose checksum could be tested, so this counts
    // as a wrong length and not as a checksum error.
    QTest::newRow("cut short") << measurement << readFour << QList<QByteArray>{reply.left(12)}
                               << int(Outcome::WrongFunctionOrLength);
    QTest::newRow("address change, the standard echo")
        << int(RequestKind::AddressChange) << hex("01060B00000C8BEB") << QList<QByteArray>{hex("01060B00000C8BEB")}
        << int(Outcome::Accepted);
    // A frame that holds, from the station asked, but the echo of another write.
    QTest::newRow("address change, echo of a write to 13")
        << int(RequestKind::AddressChange) << hex("01060B00000C8BEB") << QList<QByteArray>{hex("01060B00000D4A2B")}
        << int(Outcome::WrongFunctionOrLength);
}

// Feeds all events, ends the request and only then asks, as the polling code would.
void TestReplyMatcher::classify()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, events);
    QFETCH(int, outcome);

    ReplyMatcher matcher;
    matcher.expect(RequestKind(kind), bytesOf(request));
    // The verdicts are not looked at here; feed() and exception() cover them.
    for (const QByteArray &event : events)
        matcher.feed(bytesOf(event));
    // The master gives up on the request before it asks.
    matcher.clear();
    // clear() has to leave the record of the window in place, or each row would come out as
    // Silent.
    QCOMPARE(int(matcher.classify()), outcome);
}

// A reply that comes after its request ended is told by the request it answers.
void TestReplyMatcher::isReplyTo_data()
{
    // The earlier request is given as kind and frame, since both are needed to know what its
    // answer looks like.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answers");

    const int measurement = int(RequestKind::Measurement);
    const QByteArray readFour = hex("0103000000044409");
    const QByteArray reply = hex("010308092911D7006401C25BF2");
    QTest::newRow("the reading") << measurement << readFour << reply << true;
    // The reply is searched for within the bytes and need not start at the first one.
    QTest::newRow("the reading after noise") << measurement << readFour << hex("00") + reply << true;
    // A refusal answers its request just as a reading does.
    QTest::newRow("the refusal") << measurement << readFour << hex("018302C0F1") << true;
    QTest::newRow("another board's reading") << measurement << readFour << hex("020308092911D7006401C254B6")
                                             << false;
    // Seven bytes of thirteen: a start that fits is not yet an answer.
    QTest::newRow("half the reading") << measurement << readFour << reply.left(7) << false;
    // The address read's answer from board 1 has the shape of a one-register
    // reading of board 1, but not of a four-register one.
    QTest::newRow("address answer, to the address read")
        << int(RequestKind::AddressRead) << hex("FA03000000019181") << hex("01030200017984") << true;
    // The very bytes of the row above, now against a read that needs the count 8 and not 2.
    QTest::newRow("address answer, to a read of four") << measurement << readFour << hex("01030200017984")
                                                       << false;
}

// Builds the Request by hand, as no matcher sent it, and calls the static check, which needs no
// matcher.
void TestReplyMatcher::isReplyTo()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answers);

    Request request;
    request.kind = RequestKind(kind);
    // The count comes from the destination, so a row must give at least that many bytes in
    // earlier, or the copy reads past its end.
    std::copy_n(reinterpret_cast<const std::uint8_t *>(earlier.constData()), request.frame.size(),
                request.frame.begin());
    QCOMPARE(ReplyMatcher::isReplyTo(request, bytesOf(bytes)), answers);
}

// A sound frame from another board, or for another function, is no answer.
void TestReplyMatcher::answersTheRequest_data()
{
    // Each row is one request and one complete, sound frame, so only the match of station and
    // function decides.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("taken");

    const int measurement = int(RequestKind::Measurement);
    const int deviceInfo = int(RequestKind::DeviceInfo);
    const QByteArray read1 = hex("0103000000044409");
    const QByteArray reply = hex("010308092911d7006401c25bf2");
    // The same registers from address 2 (checksum from an independent routine).
    const QByteArray fromBoard2 = hex("020308092911d7006401c254b6");
    QTest::newRow("the board asked") << measurement << read1 << reply << true;
    QTest::newRow("another board") << measurement << read1 << fromBoard2 << false;
    // The request asks with function 04 and the frame carries 03. The registers would decode
    // equally well, but the function has to be the one asked.
    QTest::newRow("function 4 asked") << measurement << hex("010400000004f1c9") << reply << false;
    QTest::newRow("information from the board asked")
        << deviceInfo << hex("012600000005c80e") << hex("01260b4142434445464748494a4bf522") << true;
    // Station 02 was asked and 01 answers; the device information text itself would be readable.
    QTest::newRow("information from another board")
        << deviceInfo << hex("022600000005c83d") << hex("01260b4142434445464748494a4bf522") << false;
    // The address read goes to 250 and is answered from the board's own address.
    QTest::newRow("address read") << int(RequestKind::AddressRead) << hex("fa03000000019181")
                                  << hex("07030200077186") << true;
}

// Checks that a frame turned down also leaves no decoded content behind, which a caller could show
// by mistake.
void TestReplyMatcher::answersTheRequest()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, taken);
    ReplyMatcher matcher;
    matcher.expect(RequestKind(kind), bytesOf(request));
    const ReplyMatcher::Outcome outcome = matcher.feed(bytesOf(reply));
    QCOMPARE(outcome.verdict == ReplyMatcher::Verdict::Accepted, taken);
    const DecodedReply &decoded = outcome.reply;
    // One box of each kind is enough: the first register, the address or the device information is
    // set in each row that is taken.
    const bool anything = decoded.values[0] || decoded.address || decoded.deviceInfo;
    QCOMPARE(anything, taken);
}

// Runs the slots under an application object. The moc file below supplies the meta-object of the
// class declared in this source file.
QTEST_MAIN(TestReplyMatcher)
#include "tst_replymatcher.moc"
