// The CSV of the line's counts, written out by hand for small records.
#include "diagnostics/CountsCsv.h"

#include <QTest>

using namespace envpanel;

// Fixes the whole CSV text for two small records, byte for byte, including row order, rounded
// percentages and the \r\n line ends. csv_data() holds the expected text and csv() the steps that
// fill the record; only the record number joins them, so a change on one side needs its match on
// the other. The text starts with a block for the whole line, followed by one block for each
// station that has something recorded, in rising order.
class TestCountsCsv : public QObject
{
    Q_OBJECT

private slots:
    void csv_data();
    void csv();
};

void TestCountsCsv::csv_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<QByteArray>("expected");

    // Without requests the percentages are 0.0 instead of the result of a division by zero, and no
    // station block follows. The stray_bytes row ends in a bare comma because bytes are not a
    // share of requests. Exception codes get a row only when they occurred, so none appears here.
    QTest::newRow("empty") << 0
                           << QByteArray("station,kind,count,percent_of_requests\r\n"
                                         "all,requests,0,0.0\r\n"
                                         "all,accepted,0,0.0\r\n"
                                         "all,silent,0,0.0\r\n"
                                         "all,checksum,0,0.0\r\n"
                                         "all,wrong_station,0,0.0\r\n"
                                         "all,wrong_function_or_length,0,0.0\r\n"
                                         "all,exception,0,0.0\r\n"
                                         "all,port_lost,0,0.0\r\n"
                                         "all,late,0,0.0\r\n"
                                         "all,stray_bytes,0,\r\n");
    // Station 1: three accepted, one exception 2, one exception 4, one silent
    // answered late with 13 bytes; station 2: one checksum; 7 bytes nobody's.
    QTest::newRow("two stations") << 1
                                  << QByteArray("station,kind,count,percent_of_requests\r\n"
                                                "all,requests,7,100.0\r\n"
                                                "all,accepted,3,42.9\r\n"
                                                "all,silent,1,14.3\r\n"
                                                "all,checksum,1,14.3\r\n"
                                                "all,wrong_station,0,0.0\r\n"
                                                "all,wrong_function_or_length,0,0.0\r\n"
                                                "all,exception,2,28.6\r\n"
                                                "all,exception_code_2,1,14.3\r\n"
                                                "all,exception_code_4,1,14.3\r\n"
                                                "all,port_lost,0,0.0\r\n"
                                                "all,late,1,14.3\r\n"
                                                "all,stray_bytes,20,\r\n"
                                                "0,requests,0,0.0\r\n"
                                                "0,accepted,0,0.0\r\n"
                                                "0,silent,0,0.0\r\n"
                                                "0,checksum,0,0.0\r\n"
                                                "0,wrong_station,0,0.0\r\n"
                                                "0,wrong_function_or_length,0,0.0\r\n"
                                                "0,exception,0,0.0\r\n"
                                                "0,port_lost,0,0.0\r\n"
                                                "0,late,0,0.0\r\n"
                                                "0,stray_bytes,7,\r\n"
                                                "1,requests,6,100.0\r\n"
                                                "1,accepted,3,50.0\r\n"
                                                "1,silent,1,16.7\r\n"
                                                "1,checksum,0,0.0\r\n"
                                                "1,wrong_station,0,0.0\r\n"
                                                "1,wrong_function_or_length,0,0.0\r\n"
                                                "1,exception,2,33.3\r\n"
                                                "1,exception_code_2,1,16.7\r\n"
                                                "1,exception_code_4,1,16.7\r\n"
                                                "1,port_lost,0,0.0\r\n"
                                                "1,late,1,16.7\r\n"
                                                "1,stray_bytes,13,\r\n"
                                                "2,requests,1,100.0\r\n"
                                                "2,accepted,0,0.0\r\n"
                                                "2,silent,0,0.0\r\n"
                                                "2,checksum,1,100.0\r\n"
                                                "2,wrong_station,0,0.0\r\n"
                                                "2,wrong_function_or_length,0,0.0\r\n"
                                                "2,exception,0,0.0\r\n"
                                                "2,port_lost,0,0.0\r\n"
                                                "2,late,0,0.0\r\n"
                                                "2,stray_bytes,0,\r\n");
}

void TestCountsCsv::csv()
{
    QFETCH(int, record);
    QFETCH(QByteArray, expected);

    LineRecord r;
    // Number 0 skips this block and leaves the record as constructed, which is the empty case.
    if (record == 1) {
        // Each block divides by its own requests: three of 7 on the whole line is 42.9 percent,
        // three of station 1's 6 is 50.0. The two trailing numbers don't appear in the CSV.
        for (int i = 0; i < 3; ++i)
            r.add(1, Outcome::Accepted, 0, 20.0, 26.0);
        // Both codes count in one exception row, 2 of 6 or 33.3 percent for station 1, and then
        // get a row each, 1 of 6 or 16.7.
        r.add(1, Outcome::Exception, 2);
        r.add(1, Outcome::Exception, 4);
        r.add(1, Outcome::Silent);
        // A late answer adds no request and leaves the silent count at 1, so station 1 stays at 3
        // + 2 + 1 = 6 requests.
        r.addLate(1, 60.0);
        // Stray bytes add no request either; these 13 and the 7 below make the 20 in the first
        // block.
        r.addStrayBytes(1, 13);
        // One request of one is 100.0 percent in station 2's block, but one of 7, or 14.3, on the
        // whole line.
        r.add(2, Outcome::Checksum);
        // Stray bytes alone are enough to give station 0 a block, with 0 requests and 0.0
        // percentages. It comes before station 1 although it is recorded last.
        r.addStrayBytes(0, 7);
    }
    QCOMPARE(QByteArray::fromStdString(countsCsv(r)), expected);
}

QTEST_APPLESS_MAIN(TestCountsCsv)
#include "tst_countscsv.moc"
