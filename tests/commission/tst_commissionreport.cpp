// The addresses a report left by earlier runs holds: what a new run on it must
// not give again, from rows as they were written, including the last one cut
// short by a crash.
#include "commission/CommissionReport.h"

#include <QTest>

#include <set>

using namespace envpanel;

namespace {

using Held = std::set<int>;

// A row with the board's old and new address and its result; the columns
// between are those of a row the program writes.
std::string row(int from, int to, const std::string &result, const std::string &info = {})
{
    return "2026-12-31T19:00:00.000+00:00,COM1," + std::to_string(from) + ',' + std::to_string(to) + ',' + info
        + ",,,,,1,," + result + '\n';
}

} // namespace

class TestCommissionReport : public QObject
{
    Q_OBJECT

private slots:
    void heldAddresses_data();
    void heldAddresses();
};

void TestCommissionReport::heldAddresses_data()
{
    QTest::addColumn<std::string>("rows");
    QTest::addColumn<Held>("held");

    QTest::newRow("given") << row(1, 11, "sent") + row(1, 11, "ok") << Held{11};
    QTest::newRow("sent, then the program died") << row(1, 11, "sent") << Held{11};
    QTest::newRow("unplugged before its confirmation")
        << row(1, 11, "sent") + row(1, 11, "confirm: no answer to the address read after the change to 11") << Held{11};
    QTest::newRow("no values after the change")
        << row(1, 11, "sent") + row(1, 11, "values: no measurement reply at 11") << Held{11};
    QTest::newRow("refused: the address stayed free")
        << row(1, 11, "sent") + row(1, 11, "address: the board refused the change with exception 2") << Held{};
    QTest::newRow("still at its old address: free, and given to the next")
        << row(1, 12, "sent") + row(1, 12, "confirm: the board still answers at 1 instead of 12")
            + row(1, 12, "sent") + row(1, 12, "ok")
        << Held{12};
    QTest::newRow("device information with a comma, quoted")
        << row(1, 11, "sent") + row(1, 11, "ok", "\"EPB-4, V1.03\"") + row(1, 12, "sent") << Held{11, 12};
    // Cut off while the sent row was written: the change never went out.
    QTest::newRow("a last row cut short") << row(1, 11, "sent") + row(1, 11, "ok") + "2026-12-31T19:00:01.000+00:00,CO"
                                          << Held{11};
    QTest::newRow("header only") << std::string() << Held{};
}

void TestCommissionReport::heldAddresses()
{
    QFETCH(std::string, rows);
    QFETCH(Held, held);
    const Held found = CommissionReport::heldAddresses(CommissionReport::header() + '\n' + rows);
    QCOMPARE(found, held);
}

QTEST_GUILESS_MAIN(TestCommissionReport)
#include "tst_commissionreport.moc"
