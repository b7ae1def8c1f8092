// The production line end to end: simulated boards plugged into the tests' bus
// one after another, each at its factory address, addressed by the one master
// over a real pseudo-terminal, with the report read back from the disk.
#include "commission/CommissionReport.h"
#include "commission/Commissioner.h"
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"
#include "support/BoardSimProcess.h"
#include "support/CsvRows.h"
#include "support/PtyBus.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace envpanel;
using Phase = CommissionSequence::Phase;

namespace {

// A worker at the line: plugs the next board in when the sequence waits for
// one, takes it off when told to.
struct Line {
    PtyBus bus;
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    qsizetype plugged = 0;

    // A board at each address, in the order they are plugged in.
    bool make(const QList<int> &addresses)
    {
        for (const int address : addresses) {
            boards.push_back(std::make_unique<BoardSimProcess>());
            if (!boards.back()->start({QStringLiteral("--address"), QString::number(address)}))
                return false;
        }
        bus.setCollisions(true);
        return bus.start();
    }
    void plugNext() { bus.attach(boards[size_t(plugged++)]->devicePath()); }
    void takeOff() { bus.detach(boards[size_t(plugged - 1)]->devicePath()); }
};

// The line with the one master on it and a run writing its report.
struct Station {
    Line line;
    SerialTransport transport;
    std::unique_ptr<BoardMaster> master;
    QTemporaryDir dir;
    QString path;
    CommissionReport report{"COM1"};
    std::unique_ptr<Commissioner> commissioner;

    // count boards at the factory address 1, none of them plugged in yet.
    bool make(int count) { return make(QList<int>(count, 1)); }
    bool make(const QList<int> &addresses)
    {
        if (!line.make(addresses))
            return false;
        transport.setDevicePath(line.bus.devicePath());
        if (!transport.open())
            return false;
        master = std::make_unique<BoardMaster>(transport);
        path = dir.filePath(QStringLiteral("report.csv"));
        if (!report.open(path.toStdString()))
            return false;
        commissioner = std::make_unique<Commissioner>(*master, report, CommissionSequence::Settings{11, 250, {}, {}});
        return true;
    }

    // The worker does what the run asks: plugs the next board in while there
    // is one, takes it off when told to, and then does afterTakeOff.
    void workAsAsked(std::function<void()> afterTakeOff = {})
    {
        QObject::connect(commissioner.get(), &Commissioner::phaseChanged, [this, afterTakeOff](Phase phase) {
            if (phase == Phase::WaitingForBoard && line.plugged < qsizetype(line.boards.size())) {
                line.plugNext();
            } else if (phase == Phase::TakeOff) {
                line.takeOff();
                if (afterTakeOff)
                    afterTakeOff();
            }
        });
    }
};

} // namespace

class TestCommissioning : public QObject
{
    Q_OBJECT

private slots:
    void tenBoardsGetElevenToTwenty();
    void twoBoardsAtOnceAreNotAddressed();
    void aReportThatCannotBeWrittenStopsTheRun();
    void aBoardFoundAtTheNextAddressKeepsItAfterARestart();
};

void TestCommissioning::tenBoardsGetElevenToTwenty()
{
    Station station;
    QVERIFY(station.make(10));
    Commissioner &commissioner = *station.commissioner;
    const QString path = station.path;

    station.workAsAsked();
    QSignalSpy recorded(&commissioner, &Commissioner::boardRecorded);
    commissioner.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 10, 60000);
    commissioner.stop();

    // Each board's "sent" row before its change, and its own row after.
    const QStringList rows = csvRowsUnderHeader(path);
    QCOMPARE(rows.size(), 20);
    for (int i = 0; i < 20; ++i) {
        const QStringList cells = rows[i].split(QLatin1Char(','));
        const bool sent = i % 2 == 0;
        QCOMPARE(cells.value(1), QStringLiteral("COM1"));
        QCOMPARE(cells.value(2), QStringLiteral("1"));
        QCOMPARE(cells.value(3), QString::number(11 + i / 2));
        QCOMPARE(cells.value(4), sent ? QString() : QStringLiteral("EPB-4 V1.03"));
        QCOMPARE(cells.last(), sent ? QStringLiteral("sent") : QStringLiteral("ok"));
    }
    QCOMPARE(commissioner.sequence().nextAddress(), 21);
}

void TestCommissioning::twoBoardsAtOnceAreNotAddressed()
{
    Station station;
    QVERIFY(station.make(2));
    Line &line = station.line;
    Commissioner &commissioner = *station.commissioner;
    line.plugNext();
    line.plugNext();
    QSignalSpy phases(&commissioner, &Commissioner::phaseChanged);
    QSignalSpy recorded(&commissioner, &Commissioner::boardRecorded);
    commissioner.start();

    QTRY_VERIFY_WITH_TIMEOUT(phases.count() > 1
                                 && phases.last().at(0).value<Phase>() == Phase::SeveralBoards, 10000);
    // Several more rounds of asking, and nothing written to either board.
    const qsizetype asked = line.bus.requests().size();
    QTRY_VERIFY_WITH_TIMEOUT(line.bus.requests().size() >= asked + 4, 10000);
    QCOMPARE(phases.last().at(0).value<Phase>(), Phase::SeveralBoards);
    for (const QByteArray &request : line.bus.requests())
        QVERIFY2(request.at(1) == 0x03, request.toHex(' ').constData());
    QCOMPARE(recorded.count(), 0);

    // One taken off: the other is addressed.
    line.takeOff();
    QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 1, 10000);
    QCOMPARE(recorded.first().at(0).value<CommissionSequence::Record>().newAddress, 11);
}

void TestCommissioning::aReportThatCannotBeWrittenStopsTheRun()
{
    Station station;
    QVERIFY(station.make(2));
    Line &line = station.line;
    Commissioner &commissioner = *station.commissioner;
    const QString path = station.path;
    // The report goes away while the first board is taken off.
    station.workAsAsked([&] { QFile::remove(path); });
    QSignalSpy failed(&commissioner, &Commissioner::reportFailed);
    QSignalSpy finished(&commissioner, &Commissioner::finished);
    commissioner.start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
    QCOMPARE(failed.first().at(0).toString(), path);
    QCOMPARE(finished.count(), 1);
    // The second board was not touched: it still answers at its factory address.
    for (const QByteArray &request : line.bus.requests())
        QVERIFY2(request.at(1) != 0x06 || request.at(5) == 11, request.toHex(' ').constData());
    QCOMPARE(commissioner.sequence().done(), 1);
}

void TestCommissioning::aBoardFoundAtTheNextAddressKeepsItAfterARestart()
{
    // Another station's board, already at 11, and then one at the factory address.
    Station station;
    QVERIFY(station.make(QList<int>{11, 1}));
    Line &line = station.line;
    const QString path = station.path;
    line.plugNext();

    // The run ends as soon as it has found the board, before it is confirmed:
    // what is on the disk then is all a run started next knows of it.
    QStringList rowsWhenFound;
    qsizetype requestsWhenFound = -1;
    Commissioner &first = *station.commissioner;
    QObject::connect(&first, &Commissioner::phaseChanged, &first, [&](Phase phase) {
        if (phase != Phase::Confirming || requestsWhenFound >= 0)
            return;
        rowsWhenFound = csvRowsUnderHeader(path);
        requestsWhenFound = line.bus.requests().size();
        first.stop();
    });
    QSignalSpy firstFinished(&first, &Commissioner::finished);
    first.start();
    QTRY_COMPARE_WITH_TIMEOUT(firstFinished.count(), 1, 10000);
    QCOMPARE(requestsWhenFound, 2); // the address read and the read at 11, nothing written
    QCOMPARE(rowsWhenFound.size(), 1);
    const QStringList found = rowsWhenFound.first().split(QLatin1Char(','));
    QCOMPARE(found.value(2) + ',' + found.value(3) + ',' + found.last(), QStringLiteral("11,11,found"));

    // Started again on the same report after that board went back to its station.
    line.takeOff();
    CommissionReport report("COM1");
    QVERIFY(report.open(path.toStdString()));
    Commissioner again(*station.master, report, CommissionSequence::Settings{11, 250, {}, {}});
    QObject::connect(&again, &Commissioner::phaseChanged, &again, [&](Phase phase) {
        if (phase == Phase::WaitingForBoard && line.plugged < qsizetype(line.boards.size()))
            line.plugNext();
    });
    QSignalSpy recorded(&again, &Commissioner::boardRecorded);
    again.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 1, 20000);
    again.stop();
    const auto record = recorded.first().at(0).value<CommissionSequence::Record>();
    QCOMPARE(record.oldAddress, 1);
    QCOMPARE(record.newAddress, 12);
    QVERIFY(record.ok);
}

QTEST_GUILESS_MAIN(TestCommissioning)
#include "tst_commissioning.moc"
