// The window's controls as setupUi lays them out on a plain widget: places,
// captions, the lamps and the keyboard order.

#include "ui/LampImage.h"
#include "ui/LineShape.h"
#include "ui/frmMainUi.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The layout's figures are in twips, 15 to a pixel, rounded to nearest.
int pixels(int twips)
{
    // A caption 1092 by 252 twips comes to 72.8 by 16.8 and so to 73 by 17 pixels; whole-number
    // division would give 72 by 16.
    return qRound(twips / 15.0);
}

// Tries the widget's type against the kinds of control the form uses and returns what a user would
// read on it. An unhandled type gives a marker and not an empty string, because the rows for
// txtCommand and txtState expect empty text and would otherwise pass for the wrong kind of widget.
QString textOf(const QWidget *widget)
{
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return edit->toPlainText();
    if (auto *button = qobject_cast<const QPushButton *>(widget))
        return button->text();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    return QStringLiteral("<no text>");
}

} // namespace

// Qt Test runs init and cleanup around every data row, so a test may raise lamps or show the form
// without touching the next row. A slot ending in _data fills the table for the slot of the same
// name, and its column names must match the QFETCH names there.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void geometry_data();
    void geometry();
    void texts_data();
    void texts();
    void grounds_data();
    void grounds();
    void comboEntries_data();
    void comboEntries();
    void boxesLieOverTheirCaptions_data();
    void boxesLieOverTheirCaptions();
    void addressCaptionClearsItsBoxes();
    void framesShowTheGround_data();
    void framesShowTheGround();
    void rangeHintsHidden();
    void deviceInfoRowCutOff_data();
    void deviceInfoRowCutOff();
    void windowFixedWithoutMaximise();
    void lampPixels_data();
    void lampPixels();
    void lampInFront_data();
    void lampInFront();
    void redLampShowsTheLampBelowAtItsEdges();
    void narrowRedLampStaysCrisp();
    void slashFallsToTheLeft();
    void focusOrder();

private:
    // Searches the whole tree under the form by object name and type, so asking for a QLabel also
    // checks that the control is one. A miss gives null with a warning, and a warning alone does
    // not fail a test: callers check the pointer before they use it.
    template<typename T = QWidget>
    T *control(const QString &name) const
    {
        T *widget = m_form->findChild<T *>(name);
        if (!widget)
            qWarning("no control named %s", qPrintable(name));
        return widget;
    }

    // Owns the controls as their ancestor. The pointers in m_ui lead into this tree and are good
    // just from init to cleanup.
    std::unique_ptr<QWidget> m_form;
    frmMainUi m_ui;
};

// The struct is reset before setupUi so that no pointer into the previous row's form can survive
// in it.
void TestLayout::init()
{
    m_form = std::make_unique<QWidget>();
    m_ui = frmMainUi();
    m_ui.setupUi(m_form.get());
}

// Destroying the form takes its child controls along; m_ui keeps stale pointers until the next
// init.
void TestLayout::cleanup()
{
    m_form.reset();
}

// Places are relative to the parent's corner, so the parent's name belongs to the expectation: the
// same rectangle in another frame would be another spot in the window.
void TestLayout::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");

    // Left, top, width and height are rounded separately; the right and bottom edges follow from
    // the rounded figures. The control's name doubles as the row's name, so a failure tells which
    // control moved.
    const auto twips = [](const char *name, const char *parent, int left, int top, int width, int height) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                            << QRect(pixels(left), pixels(top), pixels(width), pixels(height));
    };
    // In pixels this is 8, 8, 161 by 377, ending at 385, inside the window's height of 393 that
    // windowFixedWithoutMaximise checks.
    twips("Frame5", "frmMain", 120, 120, 2415, 5655);
    twips("Frame10", "frmMain", 2640, 120, 7575, 735);
    twips("Frame12", "frmMain", 2640, 960, 7575, 855);
    // 3855 twips make the frame 257 pixels high and 7575 make it 505 wide; the controls placed
    // beyond those figures further down are out of sight.
    twips("Frame3", "frmMain", 2640, 1920, 7575, 3855);

    // This caption runs from 120 to 975 twips while its field starts at 840. The overlap is part
    // of the layout, and boxesLieOverTheirCaptions checks that the field is on top.
    twips("Label8(0)", "Frame10", 120, 360, 855, 255);
    twips("txtStationID", "Frame10", 840, 360, 495, 270);
    twips("Label8(3)", "Frame10", 1560, 360, 855, 255);
    twips("txtFunID", "Frame10", 2280, 360, 495, 270);
    twips("Label8(1)", "Frame10", 2880, 360, 855, 255);
    twips("txtStartID", "Frame10", 3600, 360, 495, 270);
    twips("Label8(2)", "Frame10", 4320, 360, 735, 255);
    twips("txtDataLength", "Frame10", 5040, 360, 495, 270);

    twips("Label2(7)", "Frame12", 240, 390, 1815, 255);
    twips("txtSetID(0)", "Frame12", 840, 360, 435, 270);
    twips("txtSetID(1)", "Frame12", 1920, 360, 555, 270);
    twips("cmdChangeID", "Frame12", 2760, 240, 1215, 375);
    twips("cmdReadAdd", "Frame12", 4560, 240, 1215, 375);

    twips("lblDanWei(7)", "Frame3", 240, 360, 795, 300);
    twips("lblDanWei(2)", "Frame3", 240, 840, 1395, 300);
    twips("txtValue(0)", "Frame3", 1080, 840, 1000, 270);
    twips("lblDanWei(4)", "Frame3", 2160, 840, 1395, 300);
    twips("lblDanWei(1)", "Frame3", 240, 1200, 1395, 300);
    twips("txtValue(1)", "Frame3", 1080, 1200, 1000, 270);
    twips("lblDanWei(5)", "Frame3", 2160, 1200, 1395, 300);
    twips("lblDanWei(8)", "Frame3", 240, 1560, 1395, 300);
    twips("txtValue(2)", "Frame3", 1080, 1560, 1000, 270);
    twips("lblDanWei(3)", "Frame3", 2160, 1560, 4875, 300);
    twips("lblDanWei(13)", "Frame3", 240, 1920, 1395, 300);
    twips("txtValue(3)", "Frame3", 1080, 1920, 1000, 270);
    twips("lblDanWei(0)", "Frame3", 2160, 1920, 1395, 300);
    twips("comDoOnce", "Frame3", 3000, 2880, 975, 375);
    twips("cmdOneM", "Frame3", 4140, 2880, 975, 375);
    twips("cmdStopOnce", "Frame3", 5280, 2880, 855, 375);
    twips("Label8(4)", "Frame3", 360, 3000, 1215, 255);
    twips("txtTimerSet", "Frame3", 1680, 3000, 615, 270);
    // The device information row starts at 5400 twips, 360 pixels, well below the frame's 257.
    // deviceInfoRowCutOff relies on that.
    twips("Label8(5)", "Frame3", 360, 5400, 975, 255);
    twips("TXTtype", "Frame3", 1440, 5400, 1935, 270);
    twips("Command2", "Frame3", 3600, 5400, 1215, 375);
    // The three range hints start at 9720 twips, 648 pixels, to the right of the frame's 505, and
    // are hidden besides.
    twips("Label2(2)", "Frame3", 9720, 2040, 2055, 255);
    twips("Label2(6)", "Frame3", 9720, 2400, 2175, 255);
    twips("Label2(0)", "Frame3", 9720, 2760, 2055, 255);

    twips("Label3", "Frame5", 360, 240, 1092, 252);
    twips("Combo1", "Frame5", 1080, 240, 855, 300);
    twips("Label5(2)", "Frame5", 360, 600, 612, 252);
    twips("Combo2", "Frame5", 1080, 600, 855, 300);
    twips("Label5(0)", "Frame5", 360, 960, 612, 252);
    twips("Combo3", "Frame5", 1080, 960, 855, 300);
    twips("Label5(1)", "Frame5", 360, 1320, 612, 252);
    twips("Combo4", "Frame5", 1080, 1320, 855, 300);
    twips("Label5(3)", "Frame5", 360, 1680, 612, 252);
    twips("Combo5", "Frame5", 1080, 1680, 855, 300);
    twips("Picture2", "Frame5", 600, 2160, 900, 255);
    twips("cmdCom", "Frame5", 120, 2520, 975, 375);
    twips("Command1", "Frame5", 1320, 2520, 975, 375);
    twips("Label7", "Frame5", 120, 3000, 1335, 255);
    twips("txtCommand", "Frame5", 120, 3360, 2175, 435);
    twips("Label1(0)", "Frame5", 120, 3840, 1335, 255);
    twips("txtState", "Frame5", 120, 4080, 2175, 495);
    twips("Label1(1)", "Frame5", 120, 4680, 1935, 255);
    twips("lblErrCounter", "Frame5", 120, 5040, 975, 255);
    twips("lblCounter", "Frame5", 1320, 5040, 975, 255);

    // The lamps share one place, so the one raised last is the one seen. The red one is 225 twips
    // wide, 15 pixels against 16 for the others, which is why narrowRedLampStaysCrisp exists.
    twips("imgConnected", "Picture2", 360, 0, 240, 240);
    twips("ImgYellow", "Picture2", 360, 0, 240, 240);
    twips("imgNotConnected", "Picture2", 360, 0, 225, 240);

    // Lines take the box their ends span: (600,2760)-(6600,2760) is level, so
    // one pixel high; (1200,5040)-(1080,5280) is 120 by 240 twips.
    QTest::newRow("Line2") << QStringLiteral("Line2") << QStringLiteral("Frame3") << QRect(40, 184, 400, 1);
    // The left edge comes from the lower end of the slash, 1080 / 15 = 72, and the top from its
    // upper end, 5040 / 15 = 336.
    QTest::newRow("Line1(0)") << QStringLiteral("Line1(0)") << QStringLiteral("Frame5") << QRect(72, 336, 8, 16);
}

// The form is not shown here, so the figures compared are those setupUi gave, before a window
// manager has any say.
void TestLayout::geometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, place);

    QWidget *widget = control(name);
    QVERIFY(widget);
    QVERIFY(widget->parentWidget());
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), place);
}

void TestLayout::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("centred");

    // The last column counts just for line edits and labels; for other controls texts() returns
    // before it looks at the alignment.
    const auto row = [](const char *name, const QString &text, bool centred = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << text << centred;
    };
    // Full-width signs are spelt by code point, so an ASCII look-alike fails.
    const QChar comma(0xFF0C), colon(0xFF1A);

    row("Frame5", QStringLiteral("串口设置"));
    row("Frame10", QStringLiteral("MODBUS设置"));
    row("Frame12", QStringLiteral("设备地址修改操作"));
    row("Frame3", QStringLiteral("数据及自动控制"));

    row("Label8(0)", QStringLiteral("设备地址"));
    row("txtStationID", QStringLiteral("2"), true);
    row("Label8(3)", QStringLiteral("功 能 码"));
    row("txtFunID", QStringLiteral("3"), true);
    row("Label8(1)", QStringLiteral("超始地址"));
    row("txtStartID", QStringLiteral("0"), true);
    row("Label8(2)", QStringLiteral("数据长度"));
    row("txtDataLength", QStringLiteral("4"), true);

    // The blanks are counted out in code because their number matters: six leave the gap in which
    // txtSetID(0) lies, as addressCaptionClearsItsBoxes measures.
    row("Label2(7)", QStringLiteral("将地址") + QString(6, u' ') + QStringLiteral("修改为") + QString(2, u' '));
    row("txtSetID(0)", QStringLiteral("1"));
    row("txtSetID(1)", QStringLiteral("1"));
    row("cmdChangeID", QStringLiteral("执行"));
    row("cmdReadAdd", QStringLiteral("读地址"));

    row("lblDanWei(7)", QStringLiteral("实时值"));
    row("lblDanWei(2)", QStringLiteral("温度值"));
    row("txtValue(0)", QStringLiteral("0"), true);
    // The degree sign and the C are a single character, U+2103, not two.
    row("lblDanWei(4)", QString(QChar(0x2103)));
    row("lblDanWei(1)", QStringLiteral("湿度值"));
    row("txtValue(1)", QStringLiteral("0"), true);
    row("lblDanWei(5)", QStringLiteral("%RH"));
    row("lblDanWei(8)", QStringLiteral("光照度"));
    row("txtValue(2)", QStringLiteral("0"), true);
    row("lblDanWei(3)", QStringLiteral("LUX   若量程为20W时") + comma + QStringLiteral("此值需乘以10为真实值"));
    row("lblDanWei(13)", QStringLiteral("二氧化碳"));
    row("txtValue(3)", QStringLiteral("0"), true);
    row("lblDanWei(0)", QStringLiteral("PPM"));
    row("comDoOnce", QStringLiteral("单次"));
    row("cmdOneM", QStringLiteral("循环"));
    row("cmdStopOnce", QStringLiteral("停止"));
    row("Label8(4)", QStringLiteral("定时时长(ms)"));
    row("txtTimerSet", QStringLiteral("1000"));
    row("Label8(5)", QStringLiteral("设备信息"));
    row("TXTtype", QStringLiteral("1000"));
    row("Command2", QStringLiteral("读设备信息"));
    // Put together from pieces so that the full-width colon and commas stand out between the ASCII
    // digits.
    row("Label2(2)", QStringLiteral("值范围为") + colon + u'1' + comma + u'2' + comma + u'4' + comma + u'8');
    row("Label2(6)", QStringLiteral("值范围为") + colon + QStringLiteral("4000-4095"));
    row("Label2(0)", QStringLiteral("值范围为") + colon + QStringLiteral("750-9000"));

    row("Label3", QStringLiteral("串口号"));
    row("Combo1", QStringLiteral("COM4"));
    row("Label5(2)", QStringLiteral("波特率"));
    row("Combo2", QStringLiteral("9600"));
    row("Label5(0)", QStringLiteral("校验位"));
    row("Combo3", QStringLiteral("无校验"));
    row("Label5(1)", QStringLiteral("数据位"));
    row("Combo4", QStringLiteral("8"));
    row("Label5(3)", QStringLiteral("停止位"));
    row("Combo5", QStringLiteral("1"));
    row("cmdCom", QStringLiteral("打开串口"));
    row("Command1", QStringLiteral("关闭串口"));
    row("Label7", QStringLiteral("串口发送数据"));
    row("txtCommand", QString());
    row("Label1(0)", QStringLiteral("串口接收数据"));
    row("txtState", QString());
    row("Label1(1)", QStringLiteral("成功接收/循环 计数"));
    row("lblErrCounter", QStringLiteral("0"), true);
    row("lblCounter", QStringLiteral("0"), true);
}

// Compares the text for every row, then the alignment where the control is a line edit or a label.
void TestLayout::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, centred);

    QWidget *widget = control(name);
    QVERIFY(widget);
    QCOMPARE(textOf(widget), text);
    // This starting value is never compared: either a branch below replaces it or the function
    // returns.
    Qt::Alignment alignment = Qt::AlignLeft;
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        alignment = edit->alignment();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        alignment = label->alignment();
    else
        return;
    // Qt::AlignCenter is the horizontal and vertical flag together and the test is for equality. A
    // control centred in one direction only therefore counts as not centred.
    QCOMPARE(alignment == Qt::AlignCenter, centred);
}

// An opaque label fills its box with the form's grey; the others let what lies behind them show
// through.
void TestLayout::grounds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opaque");
    QTest::addColumn<QColor>("textColour");

    const QColor black(0x00, 0x00, 0x00), red(0xFF, 0x00, 0x00);
    QTest::newRow("caption on the ground") << QStringLiteral("Label8(0)") << true << black;
    QTest::newRow("counter") << QStringLiteral("lblCounter") << true << black;
    QTest::newRow("value caption") << QStringLiteral("lblDanWei(2)") << false << black;
    QTest::newRow("unit with its note") << QStringLiteral("lblDanWei(3)") << false << black;
    QTest::newRow("range hint") << QStringLiteral("Label2(6)") << true << red;
}

void TestLayout::grounds()
{
    QFETCH(QString, name);
    QFETCH(bool, opaque);
    QFETCH(QColor, textColour);

    auto *label = control<QLabel>(name);
    QVERIFY(label);
    QCOMPARE(label->autoFillBackground(), opaque);
    // The Window colour is compared just for labels that fill their background, since the others
    // do not paint it.
    if (opaque)
        QCOMPARE(label->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));
    QCOMPARE(label->palette().color(QPalette::WindowText), textColour);
}

void TestLayout::comboEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");

    QStringList ports;
    // Runs from COM1 to COM25 inclusive; the order counts, as the lists are compared entry by
    // entry.
    for (int n = 1; n <= 25; ++n)
        ports << QStringLiteral("COM") + QString::number(n);
    QTest::newRow("ports") << QStringLiteral("Combo1") << ports;
    QTest::newRow("rates") << QStringLiteral("Combo2") << QStringList{QStringLiteral("9600"), QStringLiteral("19200")};
    QTest::newRow("parity") << QStringLiteral("Combo3") << QStringList{QStringLiteral("无校验")};
    QTest::newRow("data bits") << QStringLiteral("Combo4") << QStringList{QStringLiteral("8")};
    QTest::newRow("stop bits") << QStringLiteral("Combo5") << QStringList{QStringLiteral("1")};
}

// Compares the complete list, so a missing, extra or misplaced entry fails.
void TestLayout::comboEntries()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);

    auto *combo = control<QComboBox>(name);
    QVERIFY(combo);
    QVERIFY(combo->isEditable());
    // With NoInsert, text typed into the field and confirmed with Return does not become a new
    // entry in the list.
    QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
    QStringList actual;
    for (int i = 0; i < combo->count(); ++i)
        actual << combo->itemText(i);
    QCOMPARE(actual, entries);
    // COM4 stands in the field while no port is chosen from the list.
    if (name == QLatin1String("Combo1"))
        QCOMPARE(combo->currentIndex(), -1);
}

void TestLayout::boxesLieOverTheirCaptions_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("box");

    // Points (in twips from the frame's corner) inside both a caption's box
    // and the field that overlaps it.
    QTest::newRow("station") << QStringLiteral("Frame10") << QPoint(900, 480) << QStringLiteral("txtStationID");
    // In twips the caption covers 1560 to 2415 across and the field 2280 to 2775, so 2340 lies in
    // both; it converts to pixel 156.
    QTest::newRow("function") << QStringLiteral("Frame10") << QPoint(2340, 480) << QStringLiteral("txtFunID");
    QTest::newRow("present address") << QStringLiteral("Frame12") << QPoint(1000, 480) << QStringLiteral("txtSetID(0)");
    QTest::newRow("new address") << QStringLiteral("Frame12") << QPoint(2000, 480) << QStringLiteral("txtSetID(1)");
    QTest::newRow("temperature") << QStringLiteral("Frame3") << QPoint(1200, 960) << QStringLiteral("txtValue(0)");
    QTest::newRow("port") << QStringLiteral("Frame5") << QPoint(1200, 360) << QStringLiteral("Combo1");
}

// Asks the frame which child is topmost at the point. A caption stacked above its field would be
// the answer there, and would cover part of the field.
void TestLayout::boxesLieOverTheirCaptions()
{
    QFETCH(QString, frame);
    QFETCH(QPoint, point);
    QFETCH(QString, box);

    QWidget *holder = control(frame);
    QWidget *field = control(box);
    QVERIFY(holder && field);
    QWidget *hit = holder->childAt(QPoint(pixels(point.x()), pixels(point.y())));
    QVERIFY(hit);
    // In an editable combo box the hit is the line edit inside it, hence the check for a
    // descendant as well as for the field itself.
    QVERIFY2(hit == field || field->isAncestorOf(hit), qPrintable(hit->objectName()));
}

void TestLayout::addressCaptionClearsItsBoxes()
{
    // "将地址", six blanks, "修改为": the first box covers only the blanks.
    QLabel *caption = m_ui.Label2[7];
    // Measured with the caption's own font, so the outcome depends on the font in use: a wider or
    // narrower one can push the words under the boxes.
    const QFontMetrics metrics(caption->font());
    // The caption's place within Frame12 plus its own inner offset, which makes the positions
    // below comparable with the boxes' geometry in the same frame.
    const int left = caption->geometry().left() + caption->contentsRect().left();
    const int newWordAt = left + metrics.horizontalAdvance(QStringLiteral("将地址") + QString(6, u' '));
    const int newWordEnd = left + metrics.horizontalAdvance(QStringLiteral("将地址") + QString(6, u' ') + QStringLiteral("修改为"));
    QVERIFY(left + metrics.horizontalAdvance(QStringLiteral("将地址")) <= m_ui.txtSetID[0]->geometry().left());
    // The first box is 56 + 29 pixels, and QRect::right() gives its last pixel, 84. The second
    // word must therefore start at 85 or later, and by the next check end no later than 128, where
    // the second box begins.
    QVERIFY2(newWordAt > m_ui.txtSetID[0]->geometry().right(), qPrintable(QString::number(newWordAt)));
    QVERIFY2(newWordEnd <= m_ui.txtSetID[1]->geometry().left(), qPrintable(QString::number(newWordEnd)));
}

// The points must stay clear of the controls: in Frame5, for instance, 2000 twips is pixel 133,
// just below Combo5, which ends before 132, and above Picture2 at 144.
void TestLayout::framesShowTheGround_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QPoint>("point");

    // Empty places well inside each frame, in twips from its corner.
    QTest::newRow("Frame5") << QStringLiteral("Frame5") << QPoint(1200, 2000);
    QTest::newRow("Frame10") << QStringLiteral("Frame10") << QPoint(6600, 480);
    QTest::newRow("Frame12") << QStringLiteral("Frame12") << QPoint(6600, 480);
    QTest::newRow("Frame3") << QStringLiteral("Frame3") << QPoint(6000, 3400);
}

void TestLayout::framesShowTheGround()
{
    QFETCH(QString, frame);
    QFETCH(QPoint, point);

    // The captions' own grounds must not stand out as lighter boxes.
    const QImage shot = control(frame)->grab().toImage();
    // The mask drops the alpha byte, and comparing hexadecimal text makes a failure readable as a
    // colour.
    const QRgb pixel = shot.pixel(pixels(point.x()), pixels(point.y()));
    QCOMPARE(QString::number(pixel & 0xFFFFFF, 16), QStringLiteral("e0e0e0"));
}

// Before the form is shown isVisible() is false for all its children and would prove nothing, so
// isHidden() is asked first. After showing, isVisible() tells whether the hints stayed away.
void TestLayout::rangeHintsHidden()
{
    for (const char *name : {"Label2(2)", "Label2(6)", "Label2(0)"}) {
        QWidget *hint = control(QString::fromLatin1(name));
        QVERIFY(hint);
        QVERIFY2(hint->isHidden(), name);
    }
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    for (const char *name : {"Label2(2)", "Label2(6)", "Label2(0)"})
        QVERIFY2(!control(QString::fromLatin1(name))->isVisible(), name);
}

void TestLayout::deviceInfoRowCutOff_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("caption") << QStringLiteral("Label8(5)");
    QTest::newRow("field") << QStringLiteral("TXTtype");
    QTest::newRow("button") << QStringLiteral("Command2");
}

void TestLayout::deviceInfoRowCutOff()
{
    QFETCH(QString, name);

    QWidget *widget = control(name);
    QVERIFY(widget);
    // The frame can cut the row off just because it is the parent; as a child of the form the same
    // control would not be clipped by it. The cast gives both sides of the comparison one type.
    QCOMPARE(widget->parentWidget(), static_cast<QWidget *>(m_ui.Frame3));
    QVERIFY(widget->geometry().top() >= m_ui.Frame3->height());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Shown, yet nothing of it can be seen: the frame cuts it off.
    QVERIFY(widget->isVisible());
    // The visible region is what remains after clipping by the ancestors, and it means something
    // only once the form is on the screen.
    QVERIFY(widget->visibleRegion().isEmpty());
}

void TestLayout::windowFixedWithoutMaximise()
{
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(m_form->minimumSize(), QSize(687, 393));
    QCOMPARE(m_form->maximumSize(), QSize(687, 393));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("PV5937K温湿度光照度及二氧化碳看板"));

    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

    QVERIFY(!m_form->windowIcon().isNull());
    // A resource that is not built in loads as a null image of size 0 x 0, so this also shows that
    // the icon is there.
    QCOMPARE(QImage(QStringLiteral(":/icons/envpanel.png")).size(), QSize(32, 32));

    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_form->size(), QSize(687, 393));
}

void TestLayout::lampPixels_data()
{
    QTest::addColumn<QString>("lamp");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QRgb>("colour"); // ARGB; an alpha of 0 means only "transparent"

    // Sample points in the 16 x 16 picture: the middle, a corner, the light spot, three places on
    // the rim, and the columns 0 and 15 outside the disc.
    const QPoint centre(7, 7), corner(0, 0), highlight(4, 4), rimTop(7, 1), rimDiagonal(3, 3),
        leftEdge(1, 7), beyondLeft(0, 7), beyondRight(15, 8);
    const auto row = [](const char *name, const char *where, const QPoint &pixel, QRgb colour) {
        QTest::addRow("%s %s", name, where) << QString::fromLatin1(name) << pixel << colour;
    };
    row("imgConnected", "fill", centre, 0xFF28FA02);
    row("imgConnected", "outside", corner, 0xFFD4D0C8);
    row("imgConnected", "highlight", highlight, 0xFFFFFFFF);
    row("imgConnected", "rim", rimTop, 0xFF56A202);
    // Where the rim runs diagonally the green and yellow pictures have colours other than their
    // plain rim colour; the red one has the same black there.
    row("imgConnected", "rim on the diagonal", rimDiagonal, 0xFF77CE1B);
    row("imgConnected", "left rim", leftEdge, 0xFF56A202);
    row("imgConnected", "left of the disc", beyondLeft, 0xFFD4D0C8);
    row("imgConnected", "right of the disc", beyondRight, 0xFFD4D0C8);

    row("ImgYellow", "fill", centre, 0xFFFAEE02);
    row("ImgYellow", "outside", corner, 0xFFD4D0C8);
    row("ImgYellow", "highlight", highlight, 0xFFFEFDDF);
    row("ImgYellow", "rim", rimTop, 0xFF1F1E00);
    row("ImgYellow", "rim on the diagonal", rimDiagonal, 0xFFDAD4AA);

    row("imgNotConnected", "fill", centre, 0xFFFF0000);
    // The red picture is transparent outside its disc where the other two are opaque grey.
    // redLampShowsTheLampBelowAtItsEdges depends on this.
    row("imgNotConnected", "outside", corner, 0x00000000);
    row("imgNotConnected", "highlight", highlight, 0xFFFFFFFF);
    row("imgNotConnected", "rim", rimTop, 0xFF000000);
    row("imgNotConnected", "rim on the diagonal", rimDiagonal, 0xFF000000);
    row("imgNotConnected", "right of the disc", beyondRight, 0x00000000);
}

void TestLayout::lampPixels()
{
    QFETCH(QString, lamp);
    QFETCH(QPoint, pixel);
    QFETCH(QRgb, colour);

    auto *widget = control<LampImage>(lamp);
    QVERIFY(widget);
    const QImage image = widget->image();
    // The picture keeps its 16 x 16 pixels whatever the widget's size, so the red lamp's narrower
    // box does not shift the sample points.
    QCOMPARE(image.size(), QSize(16, 16));
    const QRgb actual = image.pixel(pixel);
    // The colour part of a fully transparent pixel is never seen, so just its alpha is compared.
    if (qAlpha(colour) == 0)
        QCOMPARE(qAlpha(actual), 0);
    else
        QCOMPARE(QString::number(actual, 16), QString::number(colour, 16));
}

void TestLayout::lampInFront_data()
{
    QTest::addColumn<QString>("raised");
    QTest::addColumn<QString>("front");

    // The red lamp is made last, so it starts in front.
    QTest::newRow("none raised") << QString() << QStringLiteral("imgNotConnected");
    QTest::newRow("green") << QStringLiteral("imgConnected") << QStringLiteral("imgConnected");
    QTest::newRow("yellow") << QStringLiteral("ImgYellow") << QStringLiteral("ImgYellow");
    QTest::newRow("red") << QStringLiteral("imgNotConnected") << QStringLiteral("imgNotConnected");
}

void TestLayout::lampInFront()
{
    QFETCH(QString, raised);
    QFETCH(QString, front);

    // Start from a different lamp than the one raised.
    m_ui.ImgYellow->raise();
    m_ui.imgNotConnected->raise();
    if (!raised.isEmpty()) {
        // For the red row the lamp would already be in front from the setup above; putting green
        // over it first leaves the final raise with something to do.
        m_ui.imgConnected->raise();
        control(raised)->raise();
    }
    // The red lamp is the narrowest, so its middle, (31, 7) in the holder, lies inside all three.
    const QPoint middle = m_ui.imgNotConnected->geometry().center();
    QWidget *hit = m_ui.Picture2->childAt(middle);
    QVERIFY(hit);
    QCOMPARE(hit->objectName(), front);
}

void TestLayout::redLampShowsTheLampBelowAtItsEdges()
{
    // The order of the two calls matters: green goes over yellow, then red over green, so green is
    // the lamp directly beneath.
    m_ui.imgConnected->raise();
    m_ui.imgNotConnected->raise();
    const QImage shot = m_ui.Picture2->grab().toImage();
    const QPoint lampCorner = m_ui.imgNotConnected->geometry().topLeft();
    // Outside its disc the red lamp lets the green one's grey corner through.
    QCOMPARE(QString::number(shot.pixel(lampCorner) & 0xFFFFFF, 16), QStringLiteral("d4d0c8"));
    // Inside the disc the red lamp must hide the green one, whose own fill would read 28fa02.
    QCOMPARE(QString::number(shot.pixel(lampCorner + QPoint(7, 7)) & 0xFFFFFF, 16), QStringLiteral("ff0000"));
    // Left of the lamps lies the holder's own ground.
    QCOMPARE(QString::number(shot.pixel(0, 0) & 0xFFFFFF, 16), QStringLiteral("e0e0e0"));
}

void TestLayout::narrowRedLampStaysCrisp()
{
    // 16 pixels drawn into 15: a smoothing scaler would mix rim and fill.
    LampImage *lamp = m_ui.imgNotConnected;
    QImage out(lamp->size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // Without render flags neither the background nor child widgets are drawn, so the image holds
    // just what the lamp paints itself.
    lamp->render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
    const QList<QRgb> allowed{0xFFFF0000, 0xFF000000, 0xFFFFFFFF};
    int transparent = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            // Only wholly transparent pixels are passed over. A half-transparent one, as smoothing
            // would leave at the edge, goes on to the colour check and fails it.
            if (qAlpha(p) == 0) {
                ++transparent;
                continue;
            }
            QVERIFY2(allowed.contains(p), qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(p, 8, 16)));
        }
    }
    // Guards against a lamp that paints its whole box: in the allowed colours that would pass the
    // loop above.
    QVERIFY(transparent > 0);
}

// The line runs from the top right to the bottom left of its 8 x 16 box. The two other corners are
// checked to be empty, since a filled box would also cover the right ones.
void TestLayout::slashFallsToTheLeft()
{
    LineShape *line = m_ui.Line1[0];
    QImage out(line->size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    line->render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
    const int right = out.width() - 1, bottom = out.height() - 1;
    QCOMPARE(qAlpha(out.pixel(right, 0)), 255);
    QCOMPARE(qAlpha(out.pixel(0, bottom)), 255);
    QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(out.pixel(right, bottom)), 0);
}

void TestLayout::focusOrder()
{
    // The 28 stops are followed by the first one again to prove that the round closes. Command2
    // and TXTtype are among them although the frame cuts them off, for Tab goes by visibility, not
    // by what can be seen.
    const QStringList order{
        "txtFunID", "txtDataLength", "txtStartID", "txtStationID", "cmdReadAdd", "txtSetID(0)",
        "txtSetID(1)", "cmdChangeID", "Combo5", "Combo4", "Combo3", "txtState", "txtCommand",
        "Picture2", "Combo2", "cmdCom", "Combo1", "txtValue(3)", "txtValue(2)", "txtValue(1)",
        "txtValue(0)", "txtTimerSet", "comDoOnce", "cmdOneM", "cmdStopOnce", "Command1",
        "Command2", "TXTtype",
        "txtFunID", // and round again
    };
    m_form->show();
    // Widgets get the keyboard focus once their window is active, and it can arrive a little
    // later, hence the second wait.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), 5000);
    QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The key goes to whatever has the focus now, so the walk follows the form's own order. A
        // plain text edit on the way must pass Tab on and not insert it, or the focus would stay
        // put and the name check fail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // An editable combo box is reported under its own name here, because its inner line edit
        // hands the focus to the combo box.
        QCOMPARE(focus->objectName(), order.at(i));
    }
}

// Creates the QApplication that widgets need and runs the slots. The moc file has to be included
// after the class because Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
