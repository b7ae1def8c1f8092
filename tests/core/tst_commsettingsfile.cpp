// comm.set as the program finds it next to itself, and what stops the start.
#include "core/CommSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sstream>
#include <streambuf>

using namespace envpanel;

namespace {

// Hands out one text and then an endless run of one character, counting what the
// reader takes: a reader that does not stop would never finish.
class EndlessBuffer : public std::streambuf
{
public:
    // No get area is ever set, so each character read goes through underflow() or uflow() and the
    // count is exact. A buffer filled in advance would hide how far the reader went.
    EndlessBuffer(std::string head, char filler) : m_head(std::move(head)), m_filler(filler) { }

    // Characters consumed; one that was just peeked at is not included.
    std::size_t taken() const { return m_taken; }

protected:
    // Shows the current character without moving on, so repeated calls return the same one. With
    // the head "5,19200," the positions 0 to 7 come from the head, and from 8 on it is the filler.
    int_type underflow() override
    {
        if (m_taken >= m_limit)
            return traits_type::eof(); // a safety net: the test fails on the count instead
        return traits_type::to_int_type(m_taken < m_head.size() ? m_head[m_taken] : m_filler);
    }
    // Consumes one character. The inherited uflow() would advance a get area, which this buffer
    // does not have, so it must be overridden. The end of the input is not counted.
    int_type uflow() override
    {
        const int_type c = underflow();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++m_taken;
        return c;
    }

private:
    std::string m_head;
    char m_filler;
    std::size_t m_taken = 0;
    const std::size_t m_limit = 100'000'000;
};

} // namespace

// check() is tested on streams in memory, including endless ones, and checkFile() on real paths in
// temporary folders.
class TestCommSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void stopsAfterEightNumbers();
    void giantItemFailsEarly();
    void checkFile_data();
    void checkFile();
    void missingFile();
    void folderInsteadOfFile();
};

// The rows set out the format: at least eight items separated by commas or line ends, the first
// within 16 signed bits and the second within 32 after rounding, the others just numbers. In rows
// that pass, errorWords is not looked at.
void TestCommSettingsFile::check_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errorWords"); // words the error must hold

    QTest::newRow("commas") << QByteArray("5,19200,1,2,3,4,5,6") << true << "";
    QTest::newRow("lines") << QByteArray("1\n9600\n0\n0\n0\n0\n0\n0\n") << true << "";
    // CR LF counts as one separator. Were it two, an empty item would stand after each number and
    // the file would be refused, as in "blank line".
    QTest::newRow("crlf") << QByteArray("1\r\n9600\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n") << true
                          << "";
    QTest::newRow("mixed separators") << QByteArray("1,9600\n0,0\r\n0,0\n0,0") << true << "";
    QTest::newRow("blanks around") << QByteArray(" 5 ,\t19200\t, 1,2 ,3,4,5,6 \n") << true << "";
    QTest::newRow("decimals after the first two")
        << QByteArray("5,19200,1.5,-2e3,+.5,4,5,6") << true << "";
    // The lowest values of a signed 16-bit and a signed 32-bit integer; the next row has the
    // highest.
    QTest::newRow("limits") << QByteArray("-32768,-2147483648,0,0,0,0,0,0") << true << "";
    QTest::newRow("upper limits") << QByteArray("32767,2147483647,0,0,0,0,0,0") << true << "";
    // The length is given because the text holds a zero byte, where a plain literal would end. It
    // counts the 20 characters of the first line and 11 after it, and must be changed along with
    // the text.
    QTest::newRow("rest is never read")
        << QByteArray::fromRawData("5,19200,1,2,3,4,5,6\n\xff\x00garbage,,", 31) << true << "";
    QTest::newRow("more than eight") << QByteArray("1,2,3,4,5,6,7,8,9,10") << true << "";
    // The first two are read as whole numbers, rounded: only the range counts.
    QTest::newRow("first decimal") << QByteArray("1.5,19200,1,2,3,4,5,6") << true << "";
    QTest::newRow("first exponent") << QByteArray("1e3,19200,1,2,3,4,5,6") << true << "";
    // 32767.4 rounds to 32767 and still fits; 32767.5 in a row further down rounds to 32768 and
    // does not.
    QTest::newRow("first just below the top") << QByteArray("32767.4,19200,1,2,3,4,5,6") << true
                                              << "";
    QTest::newRow("first just above the bottom") << QByteArray("-32768.4,19200,1,2,3,4,5,6") << true
                                                 << "";
    QTest::newRow("second decimal") << QByteArray("5,9600.5,1,2,3,4,5,6") << true << "";
    QTest::newRow("second exponent") << QByteArray("5,2.147483647E9,1,2,3,4,5,6") << true << "";

    QTest::newRow("seven numbers") << QByteArray("5,19200,1,2,3,4,5") << false
                                   << "只有 7 个数字";
    // The line end after the last number does not start an eighth item, so the message still says
    // 7.
    QTest::newRow("seven lines") << QByteArray("5\n19200\n1\n2\n3\n4\n5\n") << false
                                 << "只有 7 个数字";
    QTest::newRow("one number") << QByteArray("5") << false << "只有 1 个数字";
    QTest::newRow("empty") << QByteArray() << false << "没有数字，至少需要 8 个";
    QTest::newRow("first rounds above the top") << QByteArray("32767.5,19200,1,2,3,4,5,6") << false
                                                << "第一个数字";
    // Not a tie on purpose of the rounding rule: -32768.6 goes to -32769 either way, while
    // -32768.5 would depend on how halves are rounded.
    QTest::newRow("first rounds below the bottom") << QByteArray("-32768.6,19200,1,2,3,4,5,6")
                                                   << false << "第一个数字";
    QTest::newRow("first too big") << QByteArray("32768,19200,1,2,3,4,5,6") << false << "第一个数字";
    QTest::newRow("first too small") << QByteArray("-32769,19200,1,2,3,4,5,6") << false
                                     << "第一个数字";
    QTest::newRow("first not a number") << QByteArray("abc,19200,1,2,3,4,5,6") << false
                                        << "第一个数字";
    QTest::newRow("first exponent too big") << QByteArray("1e5,19200,1,2,3,4,5,6") << false
                                            << "第一个数字";
    QTest::newRow("second too big") << QByteArray("5,2147483648,1,2,3,4,5,6") << false
                                    << "第二个数字";
    QTest::newRow("second rounds above the top") << QByteArray("5,2147483647.5,1,2,3,4,5,6") << false
                                                 << "第二个数字";
    QTest::newRow("second exponent too big") << QByteArray("5,3e9,1,2,3,4,5,6") << false
                                             << "第二个数字";
    QTest::newRow("second not a number") << QByteArray("5,fast,1,2,3,4,5,6") << false
                                         << "第二个数字";
    // Too long for a 64-bit integer too, so the value must be refused as out of range and not wrap
    // round to something that fits.
    QTest::newRow("second far too big")
        << QByteArray("5,99999999999999999999999999,1,2,3,4,5,6") << false << "第二个数字";
    // From the third item on, the message gives the item's position; the first two have wordings
    // of their own.
    QTest::newRow("third not a number") << QByteArray("5,19200,abc,2,3,4,5,6") << false
                                        << "第 3 项";
    QTest::newRow("eighth not a number") << QByteArray("5,19200,1,2,3,4,5,x") << false
                                         << "第 8 项";
    // Nine items, eight of them numbers: the empty one is not skipped to reach eight but refused
    // as item 2.
    QTest::newRow("empty item") << QByteArray("1,,2,3,4,5,6,7,8") << false << "第 2 项";
    QTest::newRow("blank line") << QByteArray("1\n\n2\n3\n4\n5\n6\n7\n8\n") << false << "第 2 项";
    // A semicolon does not separate, so the whole line is the first item, and that is no number.
    QTest::newRow("semicolons") << QByteArray("5;19200;1;2;3;4;5;6") << false << "第一个数字";
    QTest::newRow("binary") << QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00", 10) << false
                            << "第一个数字";
    // Digits alone do not make an item valid: 200 of them are refused, and the message names item
    // 3.
    QTest::newRow("long item") << QByteArray("5,19200,") + QByteArray(200, '1') << false
                               << "第 3 项";
}

void TestCommSettingsFile::check()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, errorWords);

    // The conversion keeps the full length, so zero bytes in a row reach check() too.
    std::istringstream in(content.toStdString());
    const CommSettingsFile::Result result = CommSettingsFile::check(in);
    QCOMPARE(result.ok, ok);
    if (ok) {
        QVERIFY(result.error.empty());
    } else {
        const QString error = QString::fromStdString(result.error);
        QVERIFY2(error.contains(errorWords) && error.startsWith(QLatin1String("comm.set ")),
                 qPrintable(error));
    }
}

void TestCommSettingsFile::stopsAfterEightNumbers()
{
    const std::string head = "5,19200,1,2,3,4,5,6,";
    EndlessBuffer buffer(head, '7');
    std::istream in(&buffer);
    const CommSettingsFile::Result result = CommSettingsFile::check(in);
    QVERIFY2(result.ok, result.error.c_str());
    // Exactly the 20 characters of the head: the comma after the 6 ends the eighth item, and none
    // of the endless 7s is consumed.
    QCOMPARE(buffer.taken(), head.size());
}

void TestCommSettingsFile::giantItemFailsEarly()
{
    // One endless line of digits: it must be refused without being held whole.
    EndlessBuffer buffer("5,19200,", '9');
    std::istream in(&buffer);
    const CommSettingsFile::Result result = CommSettingsFile::check(in);
    QVERIFY(!result.ok);
    // 8 characters belong to the head, so the reader has to give up within the first thousand or
    // so digits. One that collected the whole item would run to the buffer's limit.
    QVERIFY2(buffer.taken() < 1000, qPrintable(QString::number(buffer.taken())));
}

void TestCommSettingsFile::checkFile_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("plain folder") << QString();
    // Windows takes paths in UTF-16: the UTF-8 path must reach it whole.
    QTest::newRow("Chinese folder") << QStringLiteral("现场设置 二号线");
}

void TestCommSettingsFile::checkFile()
{
    QFETCH(QString, subfolder);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!subfolder.isEmpty())
        QVERIFY(QDir(folder.path()).mkdir(subfolder));
    const QString path = QDir(folder.filePath(subfolder)).filePath(QStringLiteral("comm.set"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1\r\n9600\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
    // Closing writes out what QFile still buffers; before that, checkFile() could find the file
    // empty.
    file.close();

    const CommSettingsFile::Result result = CommSettingsFile::checkFile(path.toStdString());
    QVERIFY2(result.ok, result.error.c_str());
}

void TestCommSettingsFile::missingFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("comm.set")).toStdString();

    const CommSettingsFile::Result result = CommSettingsFile::checkFile(path);
    QVERIFY(!result.ok);
    // The whole message is compared, path included. Unlike the errors from check(), it does not
    // start with "comm.set ".
    QCOMPARE(QString::fromStdString(result.error), QStringLiteral("找不到 %1。").arg(QString::fromStdString(path)));
}

void TestCommSettingsFile::folderInsteadOfFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("comm.set"));
    // The path exists but is a folder. On some systems a folder can be opened for reading and
    // fails at the first read, so a successful open proves nothing.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("comm.set")));

    const CommSettingsFile::Result result = CommSettingsFile::checkFile(path.toStdString());
    QVERIFY(!result.ok);
    // Just the path is required in the message; its wording is left open.
    QVERIFY2(result.error.find(path.toStdString()) != std::string::npos, result.error.c_str());
}

QTEST_APPLESS_MAIN(TestCommSettingsFile)

#include "tst_commsettingsfile.moc"
