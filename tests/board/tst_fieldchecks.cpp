// The operator's request fields: what is sent, or which message stops it.
#include "board/FieldChecks.h"

#include <QTest>

using namespace envpanel;

namespace {

// The window's messages, as the operator reads them.
const QString stationFormat = QString::fromUtf8("你输入的设备地址格式有误!");
const QString functionFormat = QString::fromUtf8("你输入的功能码格式有误!");
// The count has two messages: this one for text that is no number, countRange for a number outside
// 1 to 10. A row must name the right one, since the texts are compared whole, punctuation
// included.
const QString countFormat = QString::fromUtf8("你输入的数据长度格式有误!");
const QString startFormat = QString::fromUtf8("你输入的起始地址格式有误!");
const QString countRange = QString::fromUtf8("你输入的数据长度格式有误,正确的值应该为1-10!");
const QString periodFormat =
    QString::fromUtf8("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
const QString presentAddressFormat = QString::fromUtf8("你输入的原设备地址格式有误!");
const QString newAddressFormat = QString::fromUtf8("你输入的目标设备地址格式有误!");
// Differs from addressAbove only by the closing exclamation mark, which is what lets a row tell
// the lower limit from the upper one.
const QString addressZero = QString::fromUtf8("请指定正确的设备地址，正确值范围为1-250");
const QString addressAbove = QString::fromUtf8("请指定正确的设备地址，正确值范围为1-250!");

// Empty when the check let the request through.
template <typename T>
QString messageOf(const Checked<T> &checked)
{
    // The message is decoded as UTF-8, the same way as the constants above, so the Chinese texts
    // compare character by character.
    return QString::fromStdString(checked.message);
}

} // namespace

// Each check runs as a pair: Qt Test calls the _data slot to fill the table, then the slot of the
// same name once per row. A row holds the typed text, the expected message and the expected
// numbers; an empty message marks a row that must be accepted.
class TestFieldChecks : public QObject
{
    Q_OBJECT

private slots:
    void measurementFields_data();
    void measurementFields();
    void addressChange_data();
    void addressChange();
    void deviceInfoStation_data();
    void deviceInfoStation();
    void timerPeriod_data();
    void timerPeriod();
};

void TestFieldChecks::measurementFields_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("bytes"); // station, function, start, count

    QTest::newRow("usual") << "1" << "3" << "0" << "4" << "" << QByteArray::fromHex("01030004");
    // Spaces and tabs around a number are ignored in all four fields.
    QTest::newRow("blanks") << " 2 " << "\t3" << "0 " << " 10" << ""
                            << QByteArray::fromHex("0203000a");
    // Station and count drop their fraction, so 2.7 gives 2 and 10.9 gives 10, while the function
    // code is rounded with halves going to the even number: 2.5 gives 2 and 3.5 gives 4.
    QTest::newRow("station rounded down") << "2.7" << "3" << "0" << "4" << ""
                                          << QByteArray::fromHex("02030004");
    QTest::newRow("function halves to even") << "1" << "2.5" << "0" << "4" << ""
                                             << QByteArray::fromHex("01020004");
    QTest::newRow("function rounded up") << "1" << "3.5" << "0" << "4" << ""
                                         << QByteArray::fromHex("01040004");
    QTest::newRow("count 10.9") << "1" << "3" << "0" << "10.9" << ""
                                << QByteArray::fromHex("0103000a");
    QTest::newRow("count 1") << "1" << "3" << "0" << "1" << "" << QByteArray::fromHex("01030001");
    QTest::newRow("byte limits") << "255" << "255" << "255" << "1" << ""
                                 << QByteArray::fromHex("ffffff01");
    // Station 0 is accepted here, unlike in an address change, where 0 is refused for both
    // addresses.
    QTest::newRow("station 0") << "0" << "3" << "0" << "4" << "" << QByteArray::fromHex("00030004");

    // With all four fields bad, the station's message must come out: the first failing check
    // decides. The rows further down fix the rest of the order as function, count format, start,
    // count range.
    QTest::newRow("station abc first") << "abc" << "x" << "y" << "z" << stationFormat
                                       << QByteArray();
    QTest::newRow("station empty") << "" << "3" << "0" << "4" << stationFormat << QByteArray();
    QTest::newRow("station 300") << "300" << "3" << "0" << "4" << stationFormat << QByteArray();
    QTest::newRow("station -1") << "-1" << "3" << "0" << "4" << stationFormat << QByteArray();
    // Dropping the fraction would turn -0.5 into 0, a valid station, so this row demands that the
    // sign is judged before the fraction goes.
    QTest::newRow("station -0.5") << "-0.5" << "3" << "0" << "4" << stationFormat << QByteArray();
    // A number far beyond any integer type must be refused like 300, not wrap round into a byte.
    QTest::newRow("station 1e300") << "1e300" << "3" << "0" << "4" << stationFormat
                                   << QByteArray();
    QTest::newRow("function x") << "1" << "x" << "0" << "4" << functionFormat << QByteArray();
    QTest::newRow("function 256") << "1" << "256" << "0" << "4" << functionFormat << QByteArray();
    // Rounding 255.5 to even gives 256, one more than a byte holds.
    QTest::newRow("function 255.5") << "1" << "255.5" << "0" << "4" << functionFormat
                                    << QByteArray();
    // Start and count are both unreadable, and the count is reported: its format is checked before
    // the start, against the order of the fields.
    QTest::newRow("count before start") << "1" << "3" << "x" << "abc" << countFormat
                                        << QByteArray();
    QTest::newRow("count empty") << "1" << "3" << "0" << "" << countFormat << QByteArray();
    QTest::newRow("start x") << "1" << "3" << "x" << "4" << startFormat << QByteArray();
    QTest::newRow("start 256") << "1" << "3" << "256" << "4" << startFormat << QByteArray();
    // Start -1 and count 11 are both out of range, and the start is reported: the count's range is
    // checked last.
    QTest::newRow("start before count range") << "1" << "3" << "-1" << "11" << startFormat
                                              << QByteArray();
    QTest::newRow("count 11") << "1" << "3" << "0" << "11" << countRange << QByteArray();
    QTest::newRow("count 0") << "1" << "3" << "0" << "0" << countRange << QByteArray();
    QTest::newRow("count -1") << "1" << "3" << "0" << "-1" << countRange << QByteArray();
    // The whole part of 0.5 is 0, below the least count of 1, so this is a range error and not a
    // format error.
    QTest::newRow("count 0.5") << "1" << "3" << "0" << "0.5" << countRange << QByteArray();
    QTest::newRow("count 1e300") << "1" << "3" << "0" << "1e300" << countRange << QByteArray();
}

void TestFieldChecks::measurementFields()
{
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, count);
    QFETCH(QString, message);
    QFETCH(QByteArray, bytes);

    const std::string stationText = station.toStdString();
    const std::string functionText = function.toStdString();
    const std::string startText = start.toStdString();
    const std::string countText = count.toStdString();
    const Checked<MeasurementBytes> checked =
        checkMeasurementFields({stationText, functionText, startText, countText});
    QCOMPARE(messageOf(checked), message);
    // A value must be present exactly when there is no message, so a refusal without a reason and
    // an acceptance with one both fail. Refused rows leave bytes empty, and it is then not
    // compared.
    QCOMPARE(checked.value.has_value(), message.isEmpty());
    if (checked.value) {
        const MeasurementBytes &v = *checked.value;
        const char raw[] = {char(v.station), char(v.function), char(v.startRegister),
                            char(v.registerCount)};
        // The length is passed because the bytes may include 0, as a start of 0 does, and the
        // array has no terminator. Comparing as hex makes a failure readable and leaves the sign
        // of char without effect.
        const QByteArray sent(raw, sizeof raw);
        QCOMPARE(sent.toHex(' '), bytes.toHex(' '));
    }
}

void TestFieldChecks::addressChange_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("presentByte");
    QTest::addColumn<int>("newByte");

    QTest::newRow("1 to 2") << "1" << "2" << "" << 1 << 2;
    QTest::newRow("1 to 250") << "1" << "250" << "" << 1 << 250;
    // The upper limit applies to the whole part, so 250.9 passes as 250 while 251 is refused.
    QTest::newRow("1 to 250.9") << "1" << "250.9" << "" << 1 << 250;
    // The present address may be any byte from 1 to 255; the limit of 250 holds for the new
    // address only.
    QTest::newRow("255 to 1") << "255" << "1" << "" << 0xFF << 1;
    QTest::newRow("2.9 to 3.9") << "2.9" << "3.9" << "" << 2 << 3;

    // The new address 0 is wrong too, but unreadable text is reported before any range.
    QTest::newRow("present abc") << "abc" << "0" << presentAddressFormat << 0 << 0;
    QTest::newRow("present empty") << "" << "1" << presentAddressFormat << 0 << 0;
    QTest::newRow("new abc") << "1" << "abc" << newAddressFormat << 0 << 0;
    QTest::newRow("new empty") << "1" << "" << newAddressFormat << 0 << 0;
    QTest::newRow("present 0") << "0" << "5" << addressZero << 0 << 0;
    QTest::newRow("present 0.5") << "0.5" << "5" << addressZero << 0 << 0;
    QTest::newRow("new 0") << "1" << "0" << addressZero << 0 << 0;
    QTest::newRow("new 0.5") << "1" << "0.5" << addressZero << 0 << 0;
    // A negative new address counts as too low and gets addressZero, whereas a present address of
    // -1 gets the format message.
    QTest::newRow("new -3") << "1" << "-3" << addressZero << 0 << 0;
    QTest::newRow("new 251") << "1" << "251" << addressAbove << 0 << 0;
    QTest::newRow("new 1e300") << "1" << "1e300" << addressAbove << 0 << 0;
    // Both addresses are too high, and the new one is reported: its upper limit is checked before
    // the present address is fitted to a byte.
    QTest::newRow("new above before present range") << "300" << "251" << addressAbove << 0 << 0;
    QTest::newRow("present 300") << "300" << "1" << presentAddressFormat << 0 << 0;
    QTest::newRow("present 256") << "256" << "1" << presentAddressFormat << 0 << 0;
    QTest::newRow("present -1") << "-1" << "1" << presentAddressFormat << 0 << 0;
    QTest::newRow("present 1e300") << "1e300" << "1" << presentAddressFormat << 0 << 0;
}

void TestFieldChecks::addressChange()
{
    QFETCH(QString, present);
    QFETCH(QString, next);
    QFETCH(QString, message);
    QFETCH(int, presentByte);
    QFETCH(int, newByte);

    const Checked<AddressChangeBytes> checked =
        checkAddressChange(present.toStdString(), next.toStdString());
    QCOMPARE(messageOf(checked), message);
    QCOMPARE(checked.value.has_value(), message.isEmpty());
    if (checked.value) {
        QCOMPARE(int(checked.value->presentAddress), presentByte);
        QCOMPARE(int(checked.value->newAddress), newByte);
    }
}

void TestFieldChecks::deviceInfoStation_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("byte");

    QTest::newRow("2") << "2" << "" << 2;
    QTest::newRow("2.5") << "2.5" << "" << 2;
    // This station is rounded, halves to even, where the measurement request's drops its fraction:
    // 2.7 gives 3 here and 2 there.
    QTest::newRow("2.7") << "2.7" << "" << 3;
    QTest::newRow("0") << "0" << "" << 0;
    QTest::newRow("255") << "255" << "" << 255;
    // Rounds to 0 and is accepted, while the measurement station refuses -0.5. At the other end
    // 255.5 rounds to 256 and is refused.
    QTest::newRow("-0.4") << "-0.4" << "" << 0;
    QTest::newRow("abc") << "abc" << stationFormat << 0;
    QTest::newRow("empty") << "" << stationFormat << 0;
    QTest::newRow("256") << "256" << stationFormat << 0;
    QTest::newRow("255.5") << "255.5" << stationFormat << 0;
    QTest::newRow("-1") << "-1" << stationFormat << 0;
}

void TestFieldChecks::deviceInfoStation()
{
    QFETCH(QString, station);
    QFETCH(QString, message);
    QFETCH(int, byte);

    const Checked<std::uint8_t> checked = checkDeviceInfoStation(station.toStdString());
    QCOMPARE(messageOf(checked), message);
    QCOMPARE(checked.value.has_value(), message.isEmpty());
    if (checked.value)
        QCOMPARE(int(*checked.value), byte);
}

void TestFieldChecks::timerPeriod_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("period");

    QTest::newRow("1000") << "1000" << "" << 1000;
    QTest::newRow("50") << "50" << "" << 50;
    QTest::newRow("50.5") << "50.5" << "" << 50;
    QTest::newRow("60000") << "60000" << "" << 60000;
    // The limit and the rounding act separately: 60000.9 passes and becomes 60001, yet 60001 typed
    // outright is refused.
    QTest::newRow("60000.9") << "60000.9" << "" << 60001;
    QTest::newRow("abc") << "abc" << periodFormat << 0;
    QTest::newRow("empty") << "" << periodFormat << 0;
    // Refused although it would round to 50, so the lower limit is held against the number before
    // rounding.
    QTest::newRow("49.9") << "49.9" << periodFormat << 0;
    QTest::newRow("60001") << "60001" << periodFormat << 0;
    QTest::newRow("1e300") << "1e300" << periodFormat << 0;
}

void TestFieldChecks::timerPeriod()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, period);

    const Checked<int> checked = checkTimerPeriod(text.toStdString());
    QCOMPARE(messageOf(checked), message);
    QCOMPARE(checked.value.has_value(), message.isEmpty());
    if (checked.value)
        QCOMPARE(*checked.value, period);
}

// The checks take and return plain values, so no application object is needed. The include after
// it brings in the moc output, which Q_OBJECT requires for a class defined in a .cpp file.
QTEST_APPLESS_MAIN(TestFieldChecks)

#include "tst_fieldchecks.moc"
