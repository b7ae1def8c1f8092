#include "ui/frmMain.h"

#include "board/BaudRates.h"
#include "core/CommSettingsFile.h"
#include "core/Crc16.h"
#include "core/HexText.h"
#include "core/NumericText.h"
#include "board/Request.h"
#include "board/FieldChecks.h"
#include "board/ReplyDecoder.h"
#include "board/ReplyMode.h"
#include "board/Request.h"
#include "serial/ComPortNames.h"
#include "serial/PortFailureText.h"
#include "ui/LampImage.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <span>

using namespace envpanel;

namespace {

std::string toStd(const QString &text)
{
    return text.toStdString();
}

std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size())};
}

// The whole-number value of a counter caption; a caption that is not a number reads 0.
std::int64_t counterValue(const QLabel *label)
{
    return roundedDown(toStd(label->text())).value_or(0);
}

} // namespace

frmMain::frmMain(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    m_programFolder = QCoreApplication::applicationDirPath();

    // Each port entry tells where COM n lives on this machine.
    for (int i = 0; i < ui.Combo1->count(); ++i)
        ui.Combo1->setItemData(i, ComPortNames::deviceFor(i + 1), Qt::ToolTipRole);

    // Only choosing an entry runs a box's handler; activated() is also emitted
    // when the entry already chosen is chosen again, which reopens the port.
    // Return in a box's edit field would choose the entry its text names; only
    // a choice from the list counts.
    // A wheel step over a box would choose the next entry unseen, and closing
    // the port is part of that choice.
    for (QComboBox *box : {ui.Combo1, ui.Combo2}) {
        if (box->lineEdit())
            box->lineEdit()->installEventFilter(this);
        box->installEventFilter(this);
    }
    // The open list is as wide as its longest entry with the scroll bar beside
    // it; the closed box keeps its size.
    {
        QAbstractItemView *list = ui.Combo1->view();
        const int widest = list->sizeHintForColumn(0);
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        list->setMinimumWidth(widest + scrollBar + 2 * list->frameWidth());
    }
    connect(ui.Combo1, &QComboBox::activated, this, &frmMain::onCombo1Activated);
    connect(ui.Combo2, &QComboBox::activated, this, &frmMain::onCombo2Activated);
    connect(ui.cmdCom, &QPushButton::clicked, this, &frmMain::onCmdComClicked);
    connect(ui.Command1, &QPushButton::clicked, this, &frmMain::onCommand1Clicked);
    connect(ui.comDoOnce, &QPushButton::clicked, this, &frmMain::onComDoOnceClicked);
    connect(ui.cmdOneM, &QPushButton::clicked, this, &frmMain::onCmdOneMClicked);
    connect(ui.cmdStopOnce, &QPushButton::clicked, this, &frmMain::onCmdStopOnceClicked);
    connect(ui.cmdChangeID, &QPushButton::clicked, this, &frmMain::onCmdChangeIDClicked);
    connect(ui.cmdReadAdd, &QPushButton::clicked, this, &frmMain::onCmdReadAddClicked);
    connect(ui.Command2, &QPushButton::clicked, this, &frmMain::onCommand2Clicked);
    BoardMaster &master = MSComm1.master();
    connect(&master, &BoardMaster::bytesReceived, this, &frmMain::onBytesReceived);
    connect(&master, &BoardMaster::lineEvent, this, &frmMain::onLineEvent);
    connect(&master, &BoardMaster::replyAccepted, this, &frmMain::onReplyAccepted);
    connect(&master, &BoardMaster::requestWritten, this,
            [this](const Request &request, const QByteArray &, std::uint64_t id) {
                if (MSComm1.isOwn(id))
                    emit requestSent(request.kind);
            });
    connect(&MSComm1, &MSComm::receiveHandled, this, &frmMain::replyHandled);

    // The receive box is emptied and refilled every cycle, and each time its
    // scroll bars' ranges change; the box would then lay its hidden scroll bars
    // and its viewport out again, at the same places, and have the whole
    // window's opaque areas worked out anew for the next paint.
    for (QScrollBar *bar : {ui.txtState->verticalScrollBar(), ui.txtState->horizontalScrollBar()})
        disconnect(bar, &QScrollBar::rangeChanged, ui.txtState, nullptr);

    // A 50 ms cycle needs the timer's precise mode to keep its period.
    Timer2.setTimerType(Qt::PreciseTimer);
    connect(&Timer2, &QTimer::timeout, this, &frmMain::onTimer2Timeout);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

frmMain::~frmMain() = default;

QString frmMain::portName() const
{
    return QStringLiteral("COM%1").arg(CommNum);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        for (QComboBox *box : {ui.Combo1, ui.Combo2}) {
            if (watched == box || (box->lineEdit() && watched == box->lineEdit()))
                return true;
        }
    }
    // Leaving an edited box by a click, a window switch or a shortcut makes the
    // box choose the entry its text names and report it as activated. The
    // typed text stays in the field and runs nothing.
    if (event->type() == QEvent::FocusOut) {
        for (QComboBox *box : {ui.Combo1, ui.Combo2}) {
            if (watched == box && box->lineEdit()) {
                const QSignalBlocker quiet(box->lineEdit());
                box->event(event);
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

std::int16_t frmMain::replyMode() const
{
    if (!m_armed)
        return NoReply;
    switch (*m_armed) {
    case RequestKind::Measurement: return MeasurementReply;
    case RequestKind::AddressChange: return AddressChangeReply;
    case RequestKind::AddressRead: return AddressReadReply;
    case RequestKind::DeviceInfo: return DeviceInfoReply;
    case RequestKind::CoilWrite: return CoilWriteReply;
    }
    return NoReply;
}

void frmMain::addMenuEntry(QAction *action)
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setAccessibleName(QStringLiteral("窗口菜单"));
        // The menu is built here, so the action list never becomes a menu of its own.
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, &frmMain::onContextMenuRequested);
    }
    m_menu->addAction(action);
    addAction(action);
}

void frmMain::onContextMenuRequested(const QPoint &position)
{
    // popup(), not exec(): the readings go on while the menu is open.
    m_menu->popup(mapToGlobal(position));
}

QString frmMain::applicationTitle()
{
    return frmMainUi::windowTitle();
}

// ---------------------------------------------------------------------------
// Checksum and hex text

void frmMain::Crc16(const QByteArray &cmdstring, std::int16_t j)
{
    const qsizetype count = std::clamp<qsizetype>(qsizetype(j) + 1, 0, cmdstring.size());
    const std::uint16_t crc = crc16Modbus(bytesOf(cmdstring).first(size_t(count)));
    HiByte = crc & 0xFF;
    LoByte = std::uint8_t(crc >> 8);
}

QString frmMain::FormatHex(const std::uint8_t &bb) const
{
    return QString::fromStdString(byteHex(bb));
}

// ---------------------------------------------------------------------------
// Start-up and the port

bool frmMain::formLoad(QString *error)
{
    const QString path = QDir(m_programFolder).filePath(QStringLiteral("comm.set"));
    const CommSettingsFile::Result settings = CommSettingsFile::checkFile(toStd(QDir::toNativeSeparators(path)));
    if (!settings.ok) {
        if (error)
            *error = QString::fromStdString(settings.error);
        return false;
    }

    ui.txtStationID->setText(QStringLiteral("1"));
    ui.Combo2->clear();
    for (const int rate : boardBaudRates)
        ui.Combo2->addItem(QString::number(rate));
    CommNum = 1;
    ui.txtDataLength->setText(QStringLiteral("4"));
    ui.txtStationID->setText(QStringLiteral("1"));
    CommRate = 9600;

    const QString rateText = QString::number(CommRate);
    for (int i = 0; i < std::min(24, ui.Combo2->count()); ++i) {
        if (ui.Combo2->itemText(i) == rateText) {
            selectEntry(ui.Combo2, i);
            break;
        }
    }

    MSComm1.setCommPort(1);
    MSComm1.setInputMode(1);
    MSComm1.setInputLen(0);
    MSComm1.setInBufferCount(0);
    MSComm1.setOutBufferCount(0);
    MSComm1.setSThreshold(0);
    MSComm1.setRThreshold(1);
    MSComm1.setInputMode(1);
    MSComm1.setSettings(settingsText());

    const QString portText = QStringLiteral("COM%1").arg(CommNum);
    for (int i = 0; i < std::min(24, ui.Combo1->count()); ++i) {
        if (ui.Combo1->itemText(i) == portText) {
            selectEntry(ui.Combo1, i);
            break;
        }
    }

    ui.lblCounter->setText(QStringLiteral("1"));
    ui.lblErrCounter->setText(QStringLiteral("1"));
    RecvCount = 1;
    CommReady = -1;
    return true;
}

// Selecting from code runs the box's handler, as the operator's choice does.
void frmMain::selectEntry(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    if (box == ui.Combo1)
        onCombo1Activated(index);
    else if (box == ui.Combo2)
        onCombo2Activated(index);
}

QString frmMain::settingsText() const
{
    return QStringLiteral("%1,N,8,1").arg(CommRate);
}

void frmMain::onCombo1Activated(int)
{
    // A failing step is passed over and the next one runs.
    if (MSComm1.portOpen())
        MSComm1.setPortOpen(false);
    const int index = ui.Combo1->currentIndex();
    if (index < 0) {
        showMessage("请选择端口");
        return;
    }
    MSComm1.setCommPort(index + 1);
    CommNum = std::int16_t(MSComm1.commPort());
    MSComm1.setSettings(settingsText());
    if (MSComm1.portOpen())
        return;
    MSComm1.setPortOpen(true);
    OpenOnComm();
    CommReady = -1;
}

void frmMain::onCombo2Activated(int)
{
    CommRate = std::int32_t(roundedDown(toStd(ui.Combo2->currentText())).value_or(CommRate));
    if (MSComm1.portOpen()) {
        MSComm1.setPortOpen(false);
        MSComm1.setSettings(settingsText());
        // The port was open a moment ago: losing it now must not go unnoticed.
        if (!MSComm1.setPortOpen(true))
            reportPortFailure();
    } else {
        MSComm1.setSettings(settingsText());
    }
}

void frmMain::onCmdComClicked()
{
    bool ok = true;
    if (!MSComm1.portOpen()) {
        ok = MSComm1.setSettings(settingsText());
        if (ok)
            bringToFront(ui.imgConnected);
    } else {
        bringToFront(ui.imgConnected);
        MSComm1.setPortOpen(false);
    }
    if (ok)
        ok = MSComm1.setPortOpen(true);
    if (!ok)
        reportPortFailure();
}

void frmMain::reportPortFailure()
{
    bringToFront(ui.imgNotConnected);
    // The reason stands under the box's own line, where it is read at once.
    showMessage(Message{QStringLiteral("串口已打开或被占用！\n") + portFailureReason(),
                        QStringLiteral("出错提示"), true});
}

QString frmMain::portFailureReason() const
{
    return portFailureText(MSComm1.commPort(), MSComm1.settings(), MSComm1.openDiagnosis());
}

void frmMain::onCommand1Clicked()
{
    bringToFront(ui.imgNotConnected);
    if (MSComm1.portOpen())
        MSComm1.setPortOpen(false);
}

void frmMain::OpenOnComm()
{
    MSComm1.setRThreshold(1);
    MSComm1.setInputMode(1);
}

void frmMain::CloseOnComm()
{
    MSComm1.setRThreshold(0);
    MSComm1.setInputMode(1);
}

// ---------------------------------------------------------------------------
// Requests

// The request of kind with its checksum, which HiByte and LoByte keep as the
// last frame's.
Request frmMain::request(RequestKind kind, const RequestHead &head)
{
    const Request built = makeRequest(kind, head);
    HiByte = built.frame[6];
    LoByte = built.frame[7];
    return built;
}

QByteArray frmMain::frameBytes(const Request &request)
{
    return QByteArray(reinterpret_cast<const char *>(request.frame.data()), qsizetype(request.frame.size()));
}

void frmMain::showRequest(const QByteArray &frame)
{
    CmdText.clear();
    CmdText += QString::fromStdString(requestHexText(bytesOf(frame)));
    setText(ui.txtCommand, CmdText);
}

// A multi-line box lays its text out anew on every set; polling sets the same
// request text each cycle. setPlainText lays the line out three times (the
// clearing, the text, its character format) and shapes it once more for the
// cursor. One edit of the document lays it out once, and the line keeps its
// glyphs for the cursor and the paint that follow. The box is left as
// setPlainText leaves it: no undo history, not modified, the cursor at the
// start of the text with nothing selected, and in view.
void frmMain::setText(QPlainTextEdit *box, const QString &text)
{
    QTextDocument *document = box->document();
    if (text.isEmpty() ? document->isEmpty() : document->toPlainText() == text)
        return;
    document->firstBlock().layout()->setCacheEnabled(true);
    const bool undoRedo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor all(document);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    if (text.isEmpty())
        all.removeSelectedText();
    else
        all.insertText(text);
    all.endEditBlock();
    document->setUndoRedoEnabled(undoRedo);
    document->setModified(false);
    // Emptied, the document holds one position, where the box's cursor already
    // is; moving it there again would cost as much as the clearing itself.
    if (!text.isEmpty())
        box->moveCursor(QTextCursor::Start);
}

void frmMain::resetReceiveSide()
{
    MSComm1.setInBufferCount(0);
    MSComm1.setInputLen(0);
    MSComm1.setInputMode(1);
    MSComm1.setRThreshold(0);
}

void frmMain::bringToFront(QWidget *lamp)
{
    lamp->raise();
}

// The address and information requests: green while the frame goes out, red
// when the port is closed.
void frmMain::writeWithGreenLamp(const Request &request)
{
    if (MSComm1.portOpen()) {
        bringToFront(ui.imgConnected);
        MSComm1.output(request);
    } else {
        bringToFront(ui.imgNotConnected);
    }
}

void frmMain::onComDoOnceClicked()
{
    singleRead(false);
}

void frmMain::singleRead(bool fromTick)
{
    CmdText.clear();
    const Checked<MeasurementBytes> checked = checkedMeasurementFields();
    if (!checked.value) {
        // The next tick would show the box again at once and bury "停止" under it.
        if (fromTick)
            Timer2.stop();
        showMessage(checked.message.c_str());
        return;
    }
    setText(ui.txtState, QString());
    ui.lblCounter->setText(QString::number(cycleCount() + 1));
    sendMeasurementRead(*checked.value, fromTick);
}

Checked<MeasurementBytes> frmMain::checkedMeasurementFields()
{
    const std::array<QString, 4> texts{ui.txtStationID->text(), ui.txtFunID->text(), ui.txtStartID->text(),
                                       ui.txtDataLength->text()};
    if (texts != m_checkedTexts) {
        m_checked = checkMeasurementFields({toStd(texts[0]), toStd(texts[1]), toStd(texts[2]), toStd(texts[3])});
        m_checkedTexts = texts;
    }
    return m_checked;
}

// The cycle counter is its caption; the caption is read anew only when it changed.
std::int64_t frmMain::cycleCount()
{
    const QString text = ui.lblCounter->text();
    if (text != m_counterText) {
        m_counterValue = counterValue(ui.lblCounter);
        m_counterText = text;
    }
    return m_counterValue;
}

void frmMain::sendMeasurementRead(const MeasurementBytes &fields, bool fromTick)
{
    // Eight bytes: a stray byte after the checksum would start the next frame
    // for the board.
    const Request read = request(RequestKind::Measurement, measurementHead(fields.station, fields.function,
                                                                           fields.startRegister, fields.registerCount));
    ReplyLen = std::int16_t(measurementReplyLength(fields.registerCount));
    showRequest(frameBytes(read));
    if (MSComm1.portOpen()) {
        bringToFront(ui.ImgYellow);
        resetReceiveSide();
        MSComm1.setRThreshold(ReplyLen);
        m_armed = read.kind;
        // A tick that finds the line busy waits for it, and the next tick's
        // read takes its place; a press is never dropped.
        MSComm1.output(read, fromTick ? BoardMaster::Hold::LatestOnly : BoardMaster::Hold::Queue);
    } else {
        bringToFront(ui.imgNotConnected);
        CommReady = 0;
    }
}

void frmMain::onCmdOneMClicked()
{
    ui.lblCounter->setText(QStringLiteral("1"));
    ui.lblErrCounter->setText(QStringLiteral("1"));
    RecvCount = 1;
    const Checked<int> period = checkTimerPeriod(toStd(ui.txtTimerSet->text()));
    if (!period.value) {
        showMessage(period.message.c_str());
        return;
    }
    CommReady = -1;
    Timer2.setInterval(*period.value);
    Timer2.start();
}

bool frmMain::stopCyclicReading()
{
    const bool running = Timer2.isActive();
    onCmdStopOnceClicked();
    return running;
}

void frmMain::onCmdStopOnceClicked()
{
    Timer2.stop();
}

void frmMain::onTimer2Timeout()
{
    // A box left open by an earlier tick: do not stack another one on it.
    if (m_messageOpen)
        return;
    if (!parseNumeric(toStd(ui.txtDataLength->text())))
        ui.txtDataLength->setText(QStringLiteral("1"));
    if (cycleCount() > 65535)
        ui.lblCounter->setText(QStringLiteral("0"));
    if (CommReady != 0)
        singleRead(true);
}

void frmMain::onCmdChangeIDClicked()
{
    CmdText.clear();
    const Checked<AddressChangeBytes> checked =
        checkAddressChange(toStd(ui.txtSetID[0]->text()), toStd(ui.txtSetID[1]->text()));
    if (!checked.value) {
        showMessage(checked.message.c_str());
        return;
    }
    sendAddressChange(checked.value->presentAddress, checked.value->newAddress);
}

void frmMain::sendAddressChange(std::uint8_t presentAddress, std::uint8_t newAddress)
{
    m_armed = RequestKind::AddressChange;
    setText(ui.txtState, QString());
    resetReceiveSide();
    const Request change = request(RequestKind::AddressChange, addressChangeHead(presentAddress, newAddress));
    ReplyLen = addressChangeReplyLength;
    showRequest(frameBytes(change));
    MSComm1.setRThreshold(ReplyLen);
    writeWithGreenLamp(change);
}

void frmMain::onCmdReadAddClicked()
{
    sendAddressRead();
}

void frmMain::sendAddressRead()
{
    m_armed = RequestKind::AddressRead;
    setText(ui.txtState, QString());
    CmdText.clear();
    resetReceiveSide();
    const Request read = request(RequestKind::AddressRead, addressReadHead());
    showRequest(frameBytes(read));
    // The board's answer is seven bytes; at six its checksum is not yet in.
    MSComm1.setRThreshold(addressReadReplyLength);
    writeWithGreenLamp(read);
}

void frmMain::onCommand2Clicked()
{
    // The station goes into the frame rounded to nearest; one that does not
    // fit a byte would go out as the broadcast address 0.
    const Checked<std::uint8_t> station = checkDeviceInfoStation(toStd(ui.txtStationID->text()));
    if (!station.value) {
        showMessage(station.message.c_str());
        return;
    }
    sendDeviceInfo(*station.value);
}

void frmMain::sendDeviceInfo(std::uint8_t station)
{
    setText(ui.txtState, QString());
    m_armed = RequestKind::DeviceInfo;
    CmdText.clear();
    resetReceiveSide();
    const Request info = request(RequestKind::DeviceInfo, deviceInfoHead(station));
    showRequest(frameBytes(info));
    MSComm1.setRThreshold(deviceInfoReplyLength);
    writeWithGreenLamp(info);
}

void frmMain::ModbusSetReg(const std::int16_t &OBJStationID, const std::int16_t &StartaddressH,
                           const std::int16_t &StartAddL, const std::int16_t &valueH,
                           const std::int16_t &valueL)
{
    CmdText.clear();
    setText(ui.txtState, QString());
    setText(ui.txtCommand, QString());
    const auto byteOf = [](std::int16_t v) { return asByte(std::int64_t(v)); };
    const auto station = byteOf(OBJStationID), coilH = byteOf(StartaddressH), coilL = byteOf(StartAddL),
               valH = byteOf(valueH), valL = byteOf(valueL);
    // A parameter that does not fit its byte would go out as 0x00, and a coil
    // write to address 0 reaches every board on the line.
    if (!station || !coilH || !coilL || !valH || !valL)
        return;
    const Request write = request(RequestKind::CoilWrite, coilWriteHead(*station, *coilH, *coilL, *valH, *valL));
    ReplyLen = coilReplyThreshold;
    showRequest(frameBytes(write));
    if (MSComm1.portOpen()) {
        bringToFront(ui.ImgYellow);
        MSComm1.setInputLen(0);
        MSComm1.setInBufferCount(0);
        MSComm1.setInputMode(1);
        MSComm1.setRThreshold(ReplyLen);
        MSComm1.output(write);
        m_armed = write.kind;
    }
}

// ---------------------------------------------------------------------------
// Replies

// Every event of the line is counted; a receive event's bytes are shown,
// whatever they are: a reply, part of one, a late one, a refusal.
void frmMain::onLineEvent()
{
    if (RecvCount < std::numeric_limits<std::int32_t>::max())
        ++RecvCount;
    ui.lblErrCounter->setText(QString::number(RecvCount));
}

void frmMain::onBytesReceived(const QByteArray &bytes)
{
    onLineEvent();
    setText(ui.txtState, QString::fromStdString(receiveHexText(bytesOf(bytes))));
}

// Only the reply to the request on the line is decoded, once; the master says
// which bytes those are.
void frmMain::onReplyAccepted(const Exchange &exchange)
{
    // Another window's request on the same line fills none of these boxes.
    if (MSComm1.isOwn(exchange.id))
        applyReply(exchange.reply);
}

void frmMain::applyReply(const DecodedReply &decoded)
{
    const QString decimalPoint = QLocale().decimalPoint();
    for (size_t i = 0; i < decoded.values.size(); ++i) {
        if (!decoded.values[i])
            continue;
        QLineEdit *box = ui.txtValue[i];
        QString text = QString::fromStdString(*decoded.values[i]);
        // Values with decimals in the system's notation.
        if (BoardTable::standard()[i].decimals > 0)
            text.replace(QLatin1Char('.'), decimalPoint);
        // Polling writes the same texts again and again: only a change repaints.
        if (box->text() != text)
            box->setText(text);
        if (box->palette().color(QPalette::Text) != Qt::black) {
            QPalette palette = box->palette();
            palette.setColor(QPalette::Text, Qt::black);
            box->setPalette(palette);
        }
    }
    if (decoded.address) {
        const QString address = QString::fromStdString(*decoded.address);
        ui.txtSetID[0]->setText(address);
        ui.txtStationID->setText(address);
    }
    if (decoded.deviceInfo)
        ui.TXTtype->setText(QString::fromLatin1(decoded.deviceInfo->data(), qsizetype(decoded.deviceInfo->size())));
    bringToFront(ui.imgConnected);
    if (decoded.reading)
        emit readingAccepted(*decoded.reading);
}

// ---------------------------------------------------------------------------
// Messages

void frmMain::showMessage(const char *text)
{
    showMessage(Message{QString::fromUtf8(text), applicationTitle(), false});
}

std::unique_ptr<QMessageBox> frmMain::messageBox(const Message &message, QWidget *parent)
{
    return std::make_unique<QMessageBox>(message.warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                                         message.title, message.text, QMessageBox::Ok, parent);
}

void frmMain::showMessage(const Message &message)
{
    const QScopedValueRollback<bool> open(m_messageOpen, true);
    if (m_messageSink) {
        m_messageSink(message);
        return;
    }
    messageBox(message, this)->exec();
}
