// The operator's field texts read as numbers, whatever the C locale says.
#include "core/NumericText.h"

#include <QTest>
#include <QVariant>

#include <clocale>

using namespace envpanel;

namespace {

// Pins down how text becomes a double or a whole number, and how a whole number becomes a byte,
// mostly one rule per table row. A slot ending in _data fills the table that its partner reads row
// by row; the locale check has no table and works alone. An invalid QVariant, like this one,
// stands for a missing whole number, so present and missing results share one column type. The
// locale check changes process-wide state and has to restore it before any check can end the slot
// early.
const QVariant none;

QVariant whole(qint64 value)
{
    return QVariant::fromValue(value);
}

// Going through whole() matters: std::int64_t and qint64 can be different types of the same width,
// and both sides of a comparison should hold the same one.
QVariant variantOf(std::optional<std::int64_t> value)
{
    return value ? whole(*value) : none;
}

} // namespace

class TestNumericText : public QObject
{
    Q_OBJECT

private slots:
    void parseNumeric_data();
    void parseNumeric();
    void rounding_data();
    void rounding();
    void asByte_data();
    void asByte();
    void parseNumericIgnoresLocale();
};

void TestNumericText::parseNumeric_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << "42" << true << 42.0;
    QTest::newRow("blanks around") << " \t 42\t " << true << 42.0;
    QTest::newRow("plus sign") << "+7" << true << 7.0;
    QTest::newRow("minus sign") << "-7" << true << -7.0;
    QTest::newRow("decimal") << "2.5" << true << 2.5;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("exponent signed") << "25E-1" << true << 2.5;
    QTest::newRow("exponent plus") << "-1.5e+2" << true << -150.0;
    QTest::newRow("leading zeros") << "007" << true << 7.0;
    QTest::newRow("huge but finite") << "1e300" << true << 1e300;
    // Underflow still counts as a number and reads as zero, while overflow, as with 1e400 below,
    // counts as none.
    QTest::newRow("too small for a double") << "1e-400" << true << 0.0;

    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "  \t" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("trailing letter") << "12a" << false << 0.0;
    QTest::newRow("blank inside") << "1 2" << false << 0.0;
    QTest::newRow("thousands comma") << "1,000" << false << 0.0;
    QTest::newRow("decimal comma") << "2,5" << false << 0.0;
    // strtod would read this as 16, and both it and std::from_chars accept inf and nan, so a plain
    // library call would not pass all these rows.
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent sign only") << "1e+" << false << 0.0;
    QTest::newRow("exponent alone") << "e5" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("two signs") << "+-1" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("overflows a double") << "1e400" << false << 0.0;
    QTest::newRow("line break") << "1\n" << false << 0.0;
}

void TestNumericText::parseNumeric()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(double, value);

    const std::string utf8 = text.toStdString();
    // The qualifier is needed: inside this slot the bare name finds the slot itself, which takes
    // no argument.
    const std::optional<double> parsed = envpanel::parseNumeric(utf8);
    QCOMPARE(parsed.has_value(), numeric);
    if (numeric)
        QCOMPARE(*parsed, value);
}

void TestNumericText::rounding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("down");
    QTest::addColumn<QVariant>("nearest");

    // Nearest sends a half to the even neighbour: 2.5 gives 2, but 3.5 gives 4.
    QTest::newRow("2.5") << "2.5" << whole(2) << whole(2);
    QTest::newRow("3.5") << "3.5" << whole(3) << whole(4);
    QTest::newRow("2.7") << "2.7" << whole(2) << whole(3);
    QTest::newRow("2.3") << "2.3" << whole(2) << whole(2);
    QTest::newRow("0.5") << "0.5" << whole(0) << whole(0);
    QTest::newRow("1.5") << "1.5" << whole(1) << whole(2);
    QTest::newRow("50.5") << "50.5" << whole(50) << whole(50);
    QTest::newRow("60000.9") << "60000.9" << whole(60000) << whole(60001);
    QTest::newRow("10.9") << "10.9" << whole(10) << whole(11);
    // Down means towards minus infinity, not towards zero, so -0.5 gives -1, while nearest takes
    // the even 0.
    QTest::newRow("-0.5") << "-0.5" << whole(-1) << whole(0);
    QTest::newRow("-1.5") << "-1.5" << whole(-2) << whole(-2);
    QTest::newRow("-2.5") << "-2.5" << whole(-3) << whole(-2);
    QTest::newRow("-2.7") << "-2.7" << whole(-3) << whole(-3);
    QTest::newRow("-0.2") << "-0.2" << whole(-1) << whole(0);
    QTest::newRow("exponent") << "2.5e1" << whole(25) << whole(25);
    // As a double this underflows to zero, whose floor is 0, yet the text is below zero, so
    // rounding down must still give -1.
    QTest::newRow("tiny negative") << "-1e-400" << whole(-1) << whole(0);
    QTest::newRow("int32 max") << "2147483647" << whole(2147483647) << whole(2147483647);
    QTest::newRow("int32 min") << "-2147483648" << whole(-2147483648LL) << whole(-2147483648LL);
    // The int32 limits apply to the rounded result: down gives 2147483647, which fits, but nearest
    // goes to the even 2147483648, one too many. The next row mirrors this at the lower end, where
    // down gives -2147483649.
    QTest::newRow("just below max") << "2147483647.5" << whole(2147483647) << none;
    QTest::newRow("just above min") << "-2147483648.4" << none << whole(-2147483648LL);
    QTest::newRow("beyond int32") << "2147483648" << none << none;
    QTest::newRow("below int32") << "-2147483649" << none << none;
    QTest::newRow("1e300") << "1e300" << none << none;
    QTest::newRow("-1e300") << "-1e300" << none << none;
    QTest::newRow("not numeric") << "abc" << none << none;
    QTest::newRow("empty") << "" << none << none;
}

void TestNumericText::rounding()
{
    QFETCH(QString, text);
    QFETCH(QVariant, down);
    QFETCH(QVariant, nearest);

    const std::string utf8 = text.toStdString();
    QCOMPARE(variantOf(roundedDown(utf8)), down);
    QCOMPARE(variantOf(roundedToNearest(utf8)), nearest);
}

void TestNumericText::asByte_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("byte"); // -1: no byte

    QTest::newRow("0") << whole(0) << 0;
    QTest::newRow("255") << whole(255) << 255;
    QTest::newRow("256") << whole(256) << -1;
    QTest::newRow("-1") << whole(-1) << -1;
    // This is 4294967297, whose low 32 bits and low 8 bits both equal 1, so narrowing before the
    // range check would yield byte 1.
    QTest::newRow("beyond a wrap") << whole(0x1'0000'0001LL) << -1;
    QTest::newRow("nothing") << none << -1;
}

void TestNumericText::asByte()
{
    QFETCH(QVariant, value);
    QFETCH(int, byte);

    // The invalid variant is caught first because value<qint64>() would turn it into 0, which is a
    // valid byte.
    const std::optional<std::int64_t> input =
        value.isValid() ? std::optional<std::int64_t>(value.value<qint64>()) : std::nullopt;
    const std::optional<std::uint8_t> result = envpanel::asByte(input);
    QCOMPARE(result ? int(*result) : -1, byte);
}

void TestNumericText::parseNumericIgnoresLocale()
{
    // A program with a decimal-comma locale in force still reads "2.5" as 2.5.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char *commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    bool switched = false;
    for (const char *name : commaLocales) {
        // A null return leaves the current locale in force, so the next spelling can be tried.
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    }
    if (!switched)
        QSKIP("No locale with a decimal comma is installed");
    // Both readings are taken before any check, since a failing QVERIFY or QCOMPARE returns at
    // once and would leave the comma locale on.
    const std::optional<double> point = envpanel::parseNumeric("2.5");
    const std::optional<double> comma = envpanel::parseNumeric("2,5");
    // The old name was copied into a std::string because a later setlocale() may overwrite the
    // buffer it returned.
    std::setlocale(LC_NUMERIC, previous.c_str());
    QVERIFY(point.has_value());
    QCOMPARE(*point, 2.5);
    QVERIFY(!comma.has_value());
}

QTEST_APPLESS_MAIN(TestNumericText)

#include "tst_numerictext.moc"
