// Why COM n did not open, as the window's message says it under its first line.
#include "serial/PortFailureText.h"

#include <QTest>

using namespace envpanel;

// Checks the text that portFailureText() builds for a port that did not open. Each row of
// text_data() holds the parts of one OpenDiagnosis and the exact sentence expected; text() runs
// once per row, rebuilds the diagnosis and compares whole strings, so a changed punctuation mark
// fails too.
class TestPortFailureText : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
};

void TestPortFailureText::text_data()
{
    QTest::addColumn<int>("comPort");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("device");
    // Rows must stream qint64(0) here: a bare 0 is an int and fails the column's type check.
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("holderName");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");

    // Kind None selects the settings message; its quoted settings are the literal that text()
    // passes, so both must change together.
    QTest::newRow("settings not taken")
        << 1 << int(OpenFailure::None) << "" << qint64(0) << "" << "" << "" << ""
        << "COM1 的串口参数“9600,N,8,1”无法设置。";
    QTest::newRow("no device")
        << 3 << int(OpenFailure::NoDevice) << "/dev/ttyS2" << qint64(0) << "" << "" << "" << ""
        << "COM3 的设备 /dev/ttyS2 不存在。";
    QTest::newRow("in use, holder named")
        << 1 << int(OpenFailure::InUse) << "/dev/pts/7" << qint64(4711) << "envpanel-cli" << "" << "" << ""
        << "COM1 的设备 /dev/pts/7 正被其他程序使用：envpanel-cli（进程 4711）。";
    // With pid 0 and no name the sentence ends without the colon and holder.
    QTest::newRow("in use, nobody named")
        << 12 << int(OpenFailure::InUse) << "COM12" << qint64(0) << "" << "" << "" << ""
        << "COM12 的设备 COM12 正被其他程序使用。";
    // Group and owner are both given, and the group's advice wins: root is not mentioned.
    QTest::newRow("group may open")
        << 1 << int(OpenFailure::NoPermission) << "/dev/ttyUSB0" << qint64(0) << "" << "dialout" << "root" << ""
        << "没有打开 COM1 的设备 /dev/ttyUSB0 的权限：请把当前用户加入 dialout 组，重新登录后再试。";
    // An empty group makes the text fall back to the owner.
    QTest::newRow("owner alone")
        << 2 << int(OpenFailure::NoPermission) << "/dev/ttyUSB1" << qint64(0) << "" << "" << "root" << ""
        << "没有打开 COM2 的设备 /dev/ttyUSB1 的权限：只有用户 root 可以打开它，请管理员更改它的权限。";
    // The reason ends the message as it came, with no full stop added.
    QTest::newRow("other reason")
        << 25 << int(OpenFailure::Other) << "/dev/ttyS24" << qint64(0) << "" << "" << "" << "Input/output error"
        << "无法打开 COM25 的设备 /dev/ttyS24：Input/output error";
}

void TestPortFailureText::text()
{
    QFETCH(int, comPort);
    QFETCH(int, kind);
    QFETCH(QString, device);
    QFETCH(qint64, pid);
    QFETCH(QString, holderName);
    QFETCH(QString, group);
    QFETCH(QString, owner);
    QFETCH(QString, reason);
    QFETCH(QString, expected);

    OpenDiagnosis failure;
    // The column carries the enum as an int, so it is cast back here.
    failure.kind = OpenFailure(kind);
    failure.device = device;
    failure.holder = PortHolder{pid, holderName};
    failure.permittedGroup = group;
    failure.owner = owner;
    failure.reason = reason;
    QCOMPARE(portFailureText(comPort, QStringLiteral("9600,N,8,1"), failure), expected);
}

QTEST_GUILESS_MAIN(TestPortFailureText)
#include "tst_portfailuretext.moc"
