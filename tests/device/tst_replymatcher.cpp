// Byte streams as a line delivers them, each against the request that was sent:
// only the reply asked for is taken, once. Frames are hand-computed.
#include "device/ReplyMatcher.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTest>

using namespace envpanel;

namespace {

// "-" marks a box the reply leaves as it is.
const QString untouched = QStringLiteral("-");
// One entry for each of the four values a measurement can carry. feed() compares the whole list,
// so its length must match decoded.values.
const QStringList noValues{untouched, untouched, untouched, untouched};

// No request sent: the matcher is never armed.
constexpr int nothingAsked = -1;

// The span only borrows the bytes. Some calls below pass a temporary that dies at the end of the
// statement, so the matcher may not rely on the span after the call.
std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QString textOf(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : untouched;
}

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped letter changes a
// frame without any error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QList<QByteArray> singleBytes(const QByteArray &bytes)
{
    QList<QByteArray> events;
    for (char c : bytes)
        events << QByteArray(1, c);
    return events;
}

// With no default case the compiler can warn about a verdict missing here; should one turn up
// anyway, '?' matches no letter in the table and the row fails.
char verdictLetter(ReplyMatcher::Verdict verdict)
{
    switch (verdict) {
    case ReplyMatcher::Verdict::Accepted: return 'A';
    case ReplyMatcher::Verdict::Pending: return 'P';
    case ReplyMatcher::Verdict::Refused: return 'R';
    }
    return '?';
}

} // namespace

// A row of feed_data() gives a request and the chunks that arrive after it. feed() arms a fresh
// matcher, hands it the chunks in order and notes the verdict and the bytes still wanted after
// each, then checks what the accepted reply decoded to and which bytes formed its frame.
// expectDropsWhatWasHeld() covers what a row can't: arming one matcher twice, and clearing it.
class TestReplyMatcher : public QObject
{
    Q_OBJECT

private slots:
    void feed_data();
    void feed();
    void expectDropsWhatWasHeld();
};

// A refusal doesn't end the wait: the wanted count returns to the full reply length and a good
// reply may still follow. For an armed matcher only acceptance brings the count to 0.
void TestReplyMatcher::feed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QString>("verdicts");   // one letter an event: Accepted, Pending, Refused
    QTest::addColumn<QList<int>>("wanted");  // bytesWanted() after each event
    QTest::addColumn<QStringList>("values"); // of the accepted reply
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QByteArray>("frame");   // the bytes taken as the reply

    const int measurement = int(RequestKind::Measurement);
    // Asks address 1, function 3, for 4 registers from register 0. A full reply is then 3 leading
    // bytes, 4 x 2 data bytes and 2 checksum bytes: 13.
    const QByteArray readFour = hex("0103000000044409");
    // After the byte count 08 come 0929, 11D7, 0064 and 01C2, that is 2345, 4567, 100 and 450; the
    // first two are shown divided by 100, as 23.45 and 45.67.
    const QByteArray reply = hex("010308092911D7006401C25BF2");
    const QStringList measured{"23.45", "45.67", "100", "450"};

    QTest::newRow("whole reply") << measurement << readFour << QList<QByteArray>{reply} << "A"
                                 << QList<int>{0} << measured << untouched << untouched << reply;
    QList<int> countdown;
    // Thirteen entries, one per byte: 12 are still wanted after the first and 0 after the last.
    for (int left = 12; left >= 0; --left)
        countdown << left;
    QTest::newRow("split into single bytes")
        << measurement << readFour << singleBytes(reply) << "PPPPPPPPPPPPA" << countdown << measured
        << untouched << untouched << reply;
    // The first chunk holds the stray 00 and 12 reply bytes, so 1 is still wanted; counting the
    // stray byte as part of the reply would give 0.
    QTest::newRow("stray byte before it")
        << measurement << readFour << QList<QByteArray>{hex("00") + reply.left(12), reply.mid(12)}
        << "PA" << QList<int>{1, 0} << measured << untouched << untouched << reply;
    // The first chunk also carries 11 bytes of a second reply, whose last 2 come later. One
    // request takes one reply, so after the first is accepted the rest is refused.
    QTest::newRow("two replies glued")
        << measurement << readFour << QList<QByteArray>{reply + hex("0103080000000000000000"), hex("2409")}
        << "AR" << QList<int>{0, 0} << measured << untouched << untouched << reply;
    QTest::newRow("noise after the accepted reply")
        << measurement << readFour << QList<QByteArray>{reply, hex("00FF17"), reply}
        << "ARR" << QList<int>{0, 0, 0} << measured << untouched << untouched << reply;
    // Only the length is wrong: four registers need a byte count of 8, so a matching checksum is
    // not enough.
    QTest::newRow("byte count 4 for four registers, checksum holds")
        << measurement << readFour << QList<QByteArray>{hex("010304092911D76469")} << "R"
        << QList<int>{13} << noValues << untouched << untouched << QByteArray();
    QTest::newRow("address-read reply under a measurement read")
        << measurement << readFour << QList<QByteArray>{hex("01030200017984")} << "R"
        << QList<int>{13} << noValues << untouched << untouched << QByteArray();
    // The late frame is 9 bytes long. It is passed over inside the chunk, and the 4 bytes behind
    // it still count as the start of the real reply, leaving 13 - 4 = 9 wanted.
    QTest::newRow("late reply of the previous read, then the reply")
        << measurement << readFour << QList<QByteArray>{hex("0103044E2000052CD2") + reply.left(4), reply.mid(4)}
        << "PA" << QList<int>{9, 0} << measured << untouched << untouched << reply;
    QTest::newRow("another board's reply")
        << measurement << readFour << QList<QByteArray>{hex("020308092911D7006401C254B6")} << "R"
        << QList<int>{13} << noValues << untouched << untouched << QByteArray();
    // Function 83 is function 03 with its high bit set, which marks an exception in Modbus.
    QTest::newRow("exception reply")
        << measurement << readFour << QList<QByteArray>{hex("018302C0F1")} << "R" << QList<int>{13}
        << noValues << untouched << untouched << QByteArray();
    QTest::newRow("bad checksum, then the reply")
        << measurement << readFour << QList<QByteArray>{hex("010308092911D7006401C25BF3"), reply}
        << "RA" << QList<int>{13, 0} << measured << untouched << untouched << reply;
    // The expected length follows the register count in the request: one register makes a 7-byte
    // reply, and the other three values stay untouched.
    QTest::newRow("one register") << measurement << hex("010300000001840A")
                                  << QList<QByteArray>{hex("01030209297FCA")} << "A" << QList<int>{0}
                                  << QStringList{"23.45", "-", "-", "-"} << untouched << untouched
                                  << hex("01030209297FCA");

    // Any byte may be the answering board's address: a last byte that no frame
    // took is the start the reply may still have.
    const int addressRead = int(RequestKind::AddressRead);
    const QByteArray readAddress = hex("FA03000000019181");
    // The request goes to FA but the answer comes from 07, so the reply is checked against itself:
    // its leading byte and its data, 0007, must agree.
    QTest::newRow("address read") << addressRead << readAddress
                                  << QList<QByteArray>{hex("07030200077186")} << "A" << QList<int>{0}
                                  << noValues << "7" << untouched << hex("07030200077186");
    QTest::newRow("address read, six bytes then the seventh")
        << addressRead << readAddress << QList<QByteArray>{hex("070302000771"), hex("86")} << "PA"
        << QList<int>{1, 0} << noValues << "7" << untouched << hex("07030200077186");
    QTest::newRow("address read, tail of a measurement reply before it")
        << addressRead << readAddress << QList<QByteArray>{hex("01C25BF2070302"), hex("00077186")} << "PA"
        << QList<int>{4, 0} << noValues << "7" << untouched << hex("07030200077186");
    // Leading byte 07 disagrees with data 0008, so the frame is dropped. Its last byte, 82, is
    // kept as a possible start, hence 7 - 1 = 6 wanted and Pending, not Refused.
    QTest::newRow("address read, two addresses disagree")
        << addressRead << readAddress << QList<QByteArray>{hex("07030200083182")} << "P" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    QTest::newRow("address read, bad checksum")
        << addressRead << readAddress << QList<QByteArray>{hex("07030200077187")} << "P" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    QTest::newRow("measurement reply under an address read")
        << addressRead << readAddress << QList<QByteArray>{reply} << "P" << QList<int>{6} << noValues
        << untouched << untouched << QByteArray();

    const int addressChange = int(RequestKind::AddressChange);
    const QByteArray changeTo12 = hex("01060B00000C8BEB");
    // The accepted reply is 6 bytes, with the new address 0C, 12, in a single byte after 0B.
    QTest::newRow("address change") << addressChange << changeTo12 << QList<QByteArray>{hex("01060B0CE6EC")}
                                    << "A" << QList<int>{0} << noValues << "12" << untouched
                                    << hex("01060B0CE6EC");
    // The request sent back unchanged is 8 bytes and has 00 where the 6-byte reply carries the
    // address, so it is refused.
    QTest::newRow("address change, standard echo")
        << addressChange << changeTo12 << QList<QByteArray>{changeTo12} << "R" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    QTest::newRow("address change, answered from another address")
        << addressChange << changeTo12 << QList<QByteArray>{hex("02060B0CE6A8")} << "R" << QList<int>{6}
        << noValues << untouched << untouched << QByteArray();
    QTest::newRow("address change, address-read reply")
        << addressChange << changeTo12 << QList<QByteArray>{hex("01030200017984")} << "R"
        << QList<int>{6} << noValues << untouched << untouched << QByteArray();

    const int deviceInfo = int(RequestKind::DeviceInfo);
    const QByteArray askInfo = hex("012600000005C80E");
    const QByteArray info = hex("01260B4142434445464748494A4BF522");
    // Byte count 0B is 11, the letters A to K, which makes 3 + 11 + 2 = 16 bytes in all.
    QTest::newRow("device information") << deviceInfo << askInfo << QList<QByteArray>{info} << "A"
                                        << QList<int>{0} << noValues << untouched << "ABCDEFGHIJK" << info;
    QTest::newRow("device information, bad checksum")
        << deviceInfo << askInfo << QList<QByteArray>{hex("01260B4142434445464748494A4BF523")} << "R"
        << QList<int>{16} << noValues << untouched << untouched << QByteArray();

    const QByteArray coil = hex("01050000FF008C3A");
    // Here the reply equals the request byte for byte and decodes to no values, so the frame
    // column alone shows what was taken.
    QTest::newRow("coil write echo") << int(RequestKind::CoilWrite) << coil << QList<QByteArray>{coil}
                                     << "A" << QList<int>{0} << noValues << untouched << untouched << coil;

    QTest::newRow("nothing asked") << nothingAsked << QByteArray() << QList<QByteArray>{reply} << "R"
                                   << QList<int>{0} << noValues << untouched << untouched << QByteArray();
}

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
    // nothingAsked is no RequestKind, so it must not reach the cast.
    if (kind != nothingAsked)
        matcher.expect(RequestKind(kind), bytesOf(request));

    QString seen;
    QList<int> left;
    std::optional<ReplyMatcher::Outcome> accepted;
    for (const QByteArray &event : events) {
        ReplyMatcher::Outcome outcome = matcher.feed(bytesOf(event));
        seen += QLatin1Char(verdictLetter(outcome.verdict));
        left << matcher.bytesWanted();
        if (outcome.verdict == ReplyMatcher::Verdict::Accepted)
            accepted = std::move(outcome);
    }
    QCOMPARE(seen, verdicts);
    QCOMPARE(left, wanted);

    // When nothing was accepted, a default DecodedReply takes its place, and its empty fields show
    // as "-", as the refused and pending rows expect.
    const DecodedReply decoded = accepted ? accepted->reply : DecodedReply{};
    QStringList shown;
    for (const auto &value : decoded.values)
        shown << textOf(value);
    QCOMPARE(shown, values);
    QCOMPARE(textOf(decoded.address), address);
    QCOMPARE(textOf(decoded.deviceInfo), info);
    const QByteArray taken = accepted ? QByteArray(reinterpret_cast<const char *>(accepted->frame.data()),
                                                   qsizetype(accepted->frame.size()))
                                      : QByteArray();
    QCOMPARE(taken.toHex(' '), frame.toHex(' '));
    if (accepted && kind == int(RequestKind::Measurement))
        QVERIFY(decoded.reading.has_value());
}

// A new request forgets the first half of the previous reply.
void TestReplyMatcher::expectDropsWhatWasHeld()
{
    const QByteArray reply = hex("010308092911D7006401C25BF2");
    ReplyMatcher matcher;
    matcher.expect(RequestKind::Measurement, bytesOf(hex("0103000000044409")));
    QCOMPARE(matcher.feed(bytesOf(reply.left(6))).verdict, ReplyMatcher::Verdict::Pending);
    matcher.expect(RequestKind::Measurement, bytesOf(hex("0103000000044409")));
    // The 6 bytes held before no longer count; had they been kept, 7 would be wanted.
    QCOMPARE(matcher.bytesWanted(), 13);
    // These 7 bytes would complete the earlier reply if its first half had survived.
    QCOMPARE(matcher.feed(bytesOf(reply.mid(6))).verdict, ReplyMatcher::Verdict::Refused);
    // Clearing disarms the matcher: even a whole, correct reply is then refused and 0 bytes are
    // wanted, as when nothing was asked.
    matcher.clear();
    QCOMPARE(matcher.feed(bytesOf(reply)).verdict, ReplyMatcher::Verdict::Refused);
    QCOMPARE(matcher.bytesWanted(), 0);
}

QTEST_MAIN(TestReplyMatcher)
#include "tst_replymatcher.moc"
