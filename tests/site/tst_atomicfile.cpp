// The file replaced whole while a collector reads it: the reader keeps the old
// content, whole; the file then holds the new content whole, or, where the
// system refuses to replace a file that is held open (Windows), the old one
// after the attempts, with the reason, and nothing left beside it.
#include "site/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace envpanel;

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void replaces_data();
    void replaces();
};

void TestAtomicFile::replaces_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("readerHolds");
    QTest::addColumn<bool>("replaced");
    // Windows renames onto a file only once no reader holds it open.
#ifdef Q_OS_WIN
    const bool replacedUnderReader = false;
#else
    const bool replacedUnderReader = true;
#endif
    for (const QString &subfolder : {QString(), QStringLiteral("现场 二号线")}) {
        const QByteArray where = subfolder.isEmpty() ? "plain folder" : "Chinese folder";
        QTest::addRow("%s, nobody reading", where.constData()) << subfolder << false << true;
        QTest::addRow("%s, a reader holding it", where.constData()) << subfolder << true << replacedUnderReader;
    }
}

void TestAtomicFile::replaces()
{
    QFETCH(QString, subfolder);
    QFETCH(bool, readerHolds);
    QFETCH(bool, replaced);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir folder(root.path());
    if (!subfolder.isEmpty()) {
        QVERIFY(folder.mkdir(subfolder));
        QVERIFY(folder.cd(subfolder));
    }
    const QString path = folder.filePath(QStringLiteral("envpanel.prom"));
    const QByteArray old("envpanel_up 1\n"), fresh("envpanel_up 0\nenvpanel_scrapes 2\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    QFile reader(path);
    if (readerHolds)
        QVERIFY(reader.open(QIODevice::ReadOnly));

    QString error;
    QCOMPARE(writeFileAtomically(path, fresh, &error), replaced);
    QCOMPARE(error.isEmpty(), replaced);
    if (readerHolds)
        QCOMPARE(reader.readAll(), old);
    reader.close();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), replaced ? fresh : old);
    // No half-written file beside it either.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("envpanel.prom")});
}

QTEST_APPLESS_MAIN(TestAtomicFile)

#include "tst_atomicfile.moc"
