// The board's table: each quantity's value and texts from its raw register, a
// sensor not fitted, the turn to negative at 20000 for temperature and humidity
// only, and steps of any number of decimals.
#include "board/BoardTable.h"

#include <QTest>

#include <optional>

using namespace envpanel;

Q_DECLARE_METATYPE(std::optional<double>)

class TestBoardTable : public QObject
{
    Q_OBJECT

private slots:
    void registers_data();
    void registers();
    void decimals_data();
    void decimals();
};

void TestBoardTable::registers_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("raw");
    QTest::addColumn<std::optional<double>>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("window");

    const std::optional<double> none;
    // 23.45 ℃, 45.67 %RH, 100 LUX, 450 PPM from the board's own reply.
    QTest::newRow("temperature") << 0 << 0x0929 << std::optional(23.45) << "23.45" << "23.45";
    QTest::newRow("humidity") << 1 << 0x11D7 << std::optional(45.67) << "45.67" << "45.67";
    QTest::newRow("illuminance") << 2 << 0x0064 << std::optional(100.0) << "100" << "100";
    QTest::newRow("CO2") << 3 << 0x01C2 << std::optional(450.0) << "450" << "450";
    // Two's complement above 20000 for the hundredths.
    QTest::newRow("temperature 20000") << 0 << 0x4E20 << std::optional(200.0) << "200.00" << "200.00";
    QTest::newRow("humidity 20001") << 1 << 0x4E21 << std::optional(-455.35) << "-455.35" << "-455.35";
    QTest::newRow("temperature -2.00") << 0 << 0xFF38 << std::optional(-2.0) << "-2.00" << "-2.00";
    QTest::newRow("temperature -0.05") << 0 << 0xFFFB << std::optional(-0.05) << "-0.05" << "-0.05";
    QTest::newRow("illuminance 32768") << 2 << 0x8000 << std::optional(32768.0) << "32768" << "32768";
    QTest::newRow("CO2 65534") << 3 << 0xFFFE << std::optional(65534.0) << "65534" << "65534";
    // No sensor fitted: no value, no text; the window's box shows 0.
    QTest::newRow("temperature not fitted") << 0 << 0xFFFF << none << "" << "0.00";
    QTest::newRow("humidity not fitted") << 1 << 0xFFFF << none << "" << "0.00";
    QTest::newRow("illuminance not fitted") << 2 << 0xFFFF << none << "" << "0";
    QTest::newRow("CO2 not fitted") << 3 << 0xFFFF << none << "" << "0";
}

void TestBoardTable::registers()
{
    QFETCH(int, quantity);
    QFETCH(int, raw);
    QFETCH(std::optional<double>, value);
    QFETCH(QString, text);
    QFETCH(QString, window);
    const Quantity &q = BoardTable::standard()[std::size_t(quantity)];
    const std::optional<double> got = envpanel::value(q, std::uint16_t(raw));
    QCOMPARE(got.has_value(), value.has_value());
    if (value)
        QCOMPARE(*got, *value);
    QCOMPARE(QString::fromStdString(envpanel::text(q, std::uint16_t(raw))), text);
    QCOMPARE(QString::fromStdString(windowText(q, std::uint16_t(raw))), window);
}

// A quantity of another board, counted in tenths or thousandths.
void TestBoardTable::decimals_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("text");

    QTest::newRow("tenths") << 1 << 10156 << "1015.6";
    QTest::newRow("tenths, below one") << 1 << 7 << "0.7";
    QTest::newRow("tenths, negative") << 1 << -7 << "-0.7";
    QTest::newRow("thousandths") << 3 << 1005 << "1.005";
    QTest::newRow("thousandths, negative") << 3 << -45 << "-0.045";
    QTest::newRow("whole") << 0 << -12 << "-12";
}

void TestBoardTable::decimals()
{
    QFETCH(int, decimals);
    QFETCH(int, steps);
    QFETCH(QString, text);
    Quantity q;
    q.decimals = decimals;
    QCOMPARE(QString::fromStdString(stepsText(q, steps)), text);
}

QTEST_APPLESS_MAIN(TestBoardTable)
#include "tst_boardtable.moc"
