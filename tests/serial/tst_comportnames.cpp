// Where COM n is looked up, and what it stands for with and without a link.
#include "serial/ComPortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace envpanel;

// The lookup depends on HOME, XDG_CONFIG_HOME and ENVPANEL_COM_DIR, which belong to the whole
// process. So init() saves them and makes an empty folder before each test or data row, the tests
// point the variables into that folder, and cleanup() puts the old values back even after a
// failure.
class TestComPortNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void linkFolder_data();
    void linkFolder();
    void deviceFor_data();
    void deviceFor();
    void danglingLinkStillNamesItsDevice();

private:
    void restore(const char *name, const QByteArray &value, bool wasSet);

    std::unique_ptr<QTemporaryDir> m_dir; // a fresh one for each test
    QByteArray m_home, m_xdg, m_comDir;
    // qgetenv() returns an empty array for an unset variable as for an empty one, so whether it
    // was set is kept separately.
    bool m_hadXdg = false, m_hadComDir = false;
};

void TestComPortNames::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_home = qgetenv("HOME");
    m_hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_xdg = qgetenv("XDG_CONFIG_HOME");
    m_hadComDir = qEnvironmentVariableIsSet("ENVPANEL_COM_DIR");
    m_comDir = qgetenv("ENVPANEL_COM_DIR");
}

// Takes away a variable that was not set before instead of leaving it empty, so that the
// environment ends up exactly as it was found.
void TestComPortNames::restore(const char *name, const QByteArray &value, bool wasSet)
{
    if (wasSet)
        qputenv(name, value);
    else
        qunsetenv(name);
}

void TestComPortNames::cleanup()
{
    qputenv("HOME", m_home);
    restore("XDG_CONFIG_HOME", m_xdg, m_hadXdg);
    restore("ENVPANEL_COM_DIR", m_comDir, m_hadComDir);
}

void TestComPortNames::linkFolder_data()
{
    // Each variable given relative to the test's root folder; "-" leaves it unset.
    QTest::addColumn<QString>("comDir");
    // An empty text here sets the variable to nothing, which is a different case from "-"; both
    // must lead to the same folder as an unset one.
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected");

    QTest::newRow("own variable first") << "own" << "xdg" << "own";
    QTest::newRow("empty own variable is ignored") << "" << "xdg" << "xdg/envpanel/com";
    QTest::newRow("xdg config") << "-" << "xdg" << "xdg/envpanel/com";
    QTest::newRow("home") << "-" << "-" << "home/.config/envpanel/com";
    QTest::newRow("empty xdg means home") << "-" << "" << "home/.config/envpanel/com";
}

void TestComPortNames::linkFolder()
{
    QFETCH(QString, comDir);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    QVERIFY(m_dir->isValid());
    // Tells three cases apart: unset, set but empty, and set to a path below the test's folder.
    // Without the middle one filePath() would turn an empty text into the root folder itself.
    const auto set = [this](const char *name, const QString &value) {
        if (value == QLatin1String("-"))
            qunsetenv(name);
        else if (value.isEmpty())
            qputenv(name, QByteArray());
        else
            qputenv(name, QFile::encodeName(m_dir->filePath(value)));
    };
    // Set in every row, so a lookup that falls through to the home folder never reaches the user's
    // own links.
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    set("XDG_CONFIG_HOME", xdg);
    set("ENVPANEL_COM_DIR", comDir);

    QCOMPARE(QDir::cleanPath(ComPortNames::linkFolder()), QDir::cleanPath(m_dir->filePath(expected)));
}

void TestComPortNames::deviceFor_data()
{
    QTest::addColumn<int>("comNumber");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("expected"); // without a link

    QTest::newRow("COM1 unlinked") << 1 << false << "/dev/ttyS0";
    // COM numbers start at 1 and ttyS numbers at 0, so COM25 is ttyS24.
    QTest::newRow("COM25 unlinked") << 25 << false << "/dev/ttyS24";
    QTest::newRow("COM3 linked") << 3 << true << "";
    QTest::newRow("COM12 linked") << 12 << true << "";
}

void TestComPortNames::deviceFor()
{
    QFETCH(int, comNumber);
    QFETCH(bool, linked);
    QFETCH(QString, expected);
    QVERIFY(m_dir->isValid());
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(QStringLiteral("com")));
    qputenv("ENVPANEL_COM_DIR", QFile::encodeName(root.filePath(QStringLiteral("com"))));

    // Another port's link must not be taken for this one.
    const QString other = root.filePath(QStringLiteral("other-device"));
    QVERIFY(QFile(other).open(QIODevice::WriteOnly));
    // For COM3 this makes com4, so a lookup that took any link in the folder would return
    // other-device and fail.
    QVERIFY(QFile::link(other, root.filePath(QStringLiteral("com/com%1").arg(comNumber + 1))));

#ifdef Q_OS_WIN
    QCOMPARE(ComPortNames::deviceFor(comNumber), QStringLiteral("COM%1").arg(comNumber));
#else
    if (!linked) {
        QCOMPARE(ComPortNames::deviceFor(comNumber), expected);
        QCOMPARE(ComPortNames::linkFor(comNumber), QString());
        return;
    }
    const QString device = root.filePath(QStringLiteral("device%1").arg(comNumber));
    QVERIFY(QFile(device).open(QIODevice::WriteOnly));
    const QString link = root.filePath(QStringLiteral("com/com%1").arg(comNumber));
    QVERIFY(QFile::link(device, link));
    const QString found = ComPortNames::deviceFor(comNumber);
    // Canonical paths have their links resolved, so deviceFor() may return either the link or the
    // device behind it.
    QCOMPARE(QFileInfo(found).canonicalFilePath(), QFileInfo(device).canonicalFilePath());
    QCOMPARE(QDir::cleanPath(ComPortNames::linkFor(comNumber)), QDir::cleanPath(link));
#endif
}

void TestComPortNames::danglingLinkStillNamesItsDevice()
{
#ifdef Q_OS_WIN
    QSKIP("COM n is a name of the system there");
#else
    // An unplugged adapter: the link stays, its device is gone. The open must
    // report that device, not fall back to a built-in port.
    QVERIFY(m_dir->isValid());
    qputenv("ENVPANEL_COM_DIR", QFile::encodeName(m_dir->path()));
    const QString gone = m_dir->filePath(QStringLiteral("ttyUSB7"));
    // A link can be made to a file that does not exist, so the device is simply never created.
    QVERIFY(QFile::link(gone, m_dir->filePath(QStringLiteral("com2"))));
    // Compared as plain text, since canonicalFilePath() is empty for a file that is not there.
    QCOMPARE(ComPortNames::deviceFor(2), gone);
    QCOMPARE(ComPortNames::linkFor(2), m_dir->filePath(QStringLiteral("com2")));
#endif
}

QTEST_GUILESS_MAIN(TestComPortNames)
#include "tst_comportnames.moc"
