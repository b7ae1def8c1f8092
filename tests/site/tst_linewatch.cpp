// A watcher of several boards: silence and recovery are news once each, and a
// silent board's old values are not offered as current.
#include "site/LineWatch.h"

#include <QTest>

using namespace envpanel;

class TestLineWatch : public QObject
{
    Q_OBJECT

private slots:
    void newsOnce_data()
    {
        // Each round of board 7: + answered, - failed; and which of them are news.
        QTest::addColumn<QString>("rounds");
        QTest::addColumn<QString>("news");
        QTest::newRow("always answers") << "+++" << "...";
        QTest::newRow("stops, then recovers") << "++---++" << "..!..!.";
        QTest::newRow("silent from the start") << "--+" << "!.!";
        QTest::newRow("twice") << "+-+-+" << ".!!!!";
    }
    void newsOnce()
    {
        QFETCH(QString, rounds);
        QFETCH(QString, news);
        LineWatch watch({1, 7, 200});
        QString said;
        std::int64_t ms = 1735632000000;
        for (const QChar round : rounds) {
            // The others keep answering and are never news.
            QVERIFY(!watch.accepted(1, {{"temperature", "m", "h", "23.45", false}}, ms));
            const bool n = round == QLatin1Char('+')
                ? watch.accepted(7, {{"temperature", "m", "h", "21.00", false}}, ms)
                : watch.failed(7);
            said += n ? QLatin1Char('!') : QLatin1Char('.');
            QVERIFY(!watch.accepted(200, {{"temperature", "m", "h", "19.50", false}}, ms));
            ms += 1000;
        }
        QCOMPARE(said, news);
    }

    void silentBoardKeepsOnlyItsTime()
    {
        LineWatch watch({1, 7});
        watch.accepted(7, {{"temperature", "m", "h", "21.00", false}}, 1735632000123);
        watch.failed(7);
        const SiteBoard &b = watch.boards().at(1);
        QCOMPARE(b.address, 7);
        QVERIFY(!b.answered);
        QVERIFY(b.values.empty());
        QCOMPARE(b.lastReadingMs.value_or(0), 1735632000123);
        // Board 1 has not been read yet: no time at all.
        QVERIFY(!watch.boards().at(0).lastReadingMs);
    }
};

QTEST_GUILESS_MAIN(TestLineWatch)
#include "tst_linewatch.moc"
