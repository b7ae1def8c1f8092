// The addresses a report left by earlier runs holds: what a new run on it must
// not give again, from rows as they were written, including the last one cut
// short by a crash.
#include "commission/CommissionReport.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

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
    void writtenRowsHoldTheirAddresses_data();
    void writtenRowsHoldTheirAddresses();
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
    // A board that sat at the next address already gets no change, so no "sent".
    QTest::newRow("found at the next address, then the program died") << row(7, 7, "found") << Held{7};
    QTest::newRow("found, then confirmed") << row(7, 7, "found") + row(7, 7, "ok") << Held{7};
    QTest::newRow("found, then taken off before its confirmation")
        << row(7, 7, "found") + row(7, 7, "confirm: no answer to the address read after the change to 7") << Held{7};
    QTest::newRow("found, then a last row cut short")
        << row(1, 6, "sent") + row(1, 6, "ok") + row(7, 7, "found") + "2026-12-31T19:00:01.000+00:00,COM1,7,7,EPB"
        << Held{6, 7};
}

void TestCommissionReport::heldAddresses()
{
    QFETCH(std::string, rows);
    QFETCH(Held, held);
    const Held found = CommissionReport::heldAddresses(CommissionReport::header() + '\n' + rows);
    QCOMPARE(found, held);
}

void TestCommissionReport::writtenRowsHoldTheirAddresses_data()
{
    QTest::addColumn<bool>("found");    // the second board sat at 12 already
    QTest::addColumn<std::string>("torn"); // what the program was writing when it died
    QTest::addColumn<Held>("held");

    QTest::newRow("moved to 12, died before its own row") << false << std::string() << Held{11, 12};
    QTest::newRow("found at 12, died before its own row") << true << std::string() << Held{11, 12};
    QTest::newRow("found at 12, died while writing its own row")
        << true << std::string("2026-12-31T19:00:01.000+00:00,COM1,12,12,EPB-4 V1") << Held{11, 12};
}

// The rows as the program writes them to the disk, read back by the run that
// starts next on the same file.
void TestCommissionReport::writtenRowsHoldTheirAddresses()
{
    QFETCH(bool, found);
    QFETCH(std::string, torn);
    QFETCH(Held, held);

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("boards.csv")).toStdString();
    {
        CommissionReport report("COM1");
        QVERIFY(report.open(path));
        CommissionSequence::Record first;
        first.oldAddress = 1;
        first.newAddress = 11;
        first.tries = 2;
        QVERIFY(report.writeSent(first));
        first.ok = true;
        first.deviceInfo = "EPB-4 V1.03";
        first.tries = 6;
        QVERIFY(report.write(first));
        CommissionSequence::Record second;
        second.oldAddress = found ? 12 : 1;
        second.newAddress = 12;
        second.tries = 2;
        QVERIFY(found ? report.writeFound(second) : report.writeSent(second));
    }
    std::ofstream(path, std::ios::binary | std::ios::app) << torn;

    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::istringstream rows(text.str());
    for (std::string line; std::getline(rows, line);)
        lines.push_back(line);
    QCOMPARE(lines.size(), std::size_t(torn.empty() ? 4 : 5));
    // The second board's row: its addresses and the requests so far, the rest empty.
    const std::string second = lines[3];
    const std::string tail = found ? ",COM1,12,12,,,,,,2,,found" : ",COM1,1,12,,,,,,2,,sent";
    QVERIFY2(second.size() > tail.size() && second.compare(second.size() - tail.size(), tail.size(), tail) == 0,
             second.c_str());

    CommissionReport again("COM1");
    QVERIFY(again.open(path));
    QCOMPARE(again.heldAddresses(), held);
}

QTEST_GUILESS_MAIN(TestCommissionReport)
#include "tst_commissionreport.moc"
