#pragma once

#include "board/FieldChecks.h"
#include "board/Request.h"
#include "ui/MSComm.h"
#include "ui/frmMainUi.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QMenu;
class QMessageBox;
class QPlainTextEdit;

namespace envpanel {
struct DecodedReply;
struct Reading;
}

// The one window: it owns the working state, the controls, the polling timer and
// the serial control, and every handler runs on the GUI thread. A request never
// waits for its reply: it hands its frame to the master under MSComm1 and
// returns. The master keeps one exchange on the line at a time; the window
// shows and counts every receive event and decodes only the reply the master
// accepted for the request on the line.
class frmMain : public QWidget
{
    Q_OBJECT

public:
    // A modal box with one OK button; tests replace the sink to record them.
    struct Message {
        QString text;
        QString title;
        bool warning = false; // exclamation icon
    };
    using MessageSink = std::function<void(const Message &)>;

    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The window's load: checks comm.set in the program's folder, sets the
    // starting texts and lists, configures MSComm1 and selects COM1 at 9600,
    // which opens it when it exists and is free. False, with the reason in error,
    // when comm.set cannot be read; the window must then not be shown.
    bool formLoad(QString *error = nullptr);
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    void setMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }
    static QString applicationTitle();
    // The box a message is shown in; main() shows start-up failures in it too.
    static std::unique_ptr<QMessageBox> messageBox(const Message &message, QWidget *parent = nullptr);

    // Public working variables.
    std::int16_t CommNum = 0;
    std::int32_t CommRate = 0;
    std::optional<std::int32_t> HiByte; // low-order checksum byte, sent first
    std::uint8_t LoByte = 0;            // high-order checksum byte, sent second

    // Public operations.
    void Crc16(const QByteArray &cmdstring, std::int16_t j);
    QString FormatHex(const std::uint8_t &bb) const;
    void ModbusSetReg(const std::int16_t &OBJStationID, const std::int16_t &StartaddressH,
                      const std::int16_t &StartAddL, const std::int16_t &valueH,
                      const std::int16_t &valueL);
    void OpenOnComm();
    void CloseOnComm();

    // Other windows put their entries into the window's context menu here, in
    // the order added; an entry's shortcut works anywhere in the window.
    void addMenuEntry(QAction *action);
    // Stops cyclic reading as "停止" does, for a window that takes the line
    // over; true when it was running.
    bool stopCyclicReading();
    // The master on the window's line, which other windows share.
    envpanel::BoardMaster &lineMaster() { return MSComm1.master(); }
    // The port the window has chosen, "COM1".
    QString portName() const;

    // For tests and tools that drive the window as an operator would.
    frmMainUi &controls() { return ui; }
    envpanel::MSComm &serialControl() { return MSComm1; }
    QTimer &pollTimer() { return Timer2; }
    // The kind of reply the last request armed the window for, as a number.
    std::int16_t replyMode() const;
    bool commReady() const { return CommReady != 0; }
    std::int32_t recvCount() const { return RecvCount; }
    QString cmdText() const { return CmdText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A request's frame went out on the port. A request that found the port
    // closed or its fields wrong sent nothing and is not reported.
    void requestSent(envpanel::RequestKind kind);
    // A receive event has been handled (counted, shown and decoded).
    void replyHandled();
    // A measurement reply was taken and its values written into the value boxes:
    // once per request, never for bytes that are not its reply. Emitted before
    // replyHandled(); other windows and the log listen to it.
    void readingAccepted(const envpanel::Reading &reading);

private slots:
    void onCmdComClicked();
    void onCommand1Clicked();
    void onCombo1Activated(int index);
    void onCombo2Activated(int index);
    void onComDoOnceClicked();
    void onCmdOneMClicked();
    void onCmdStopOnceClicked();
    void onTimer2Timeout();
    void onCmdChangeIDClicked();
    void onCmdReadAddClicked();
    void onCommand2Clicked();
    void onLineEvent();
    void onBytesReceived(const QByteArray &bytes);
    void onReplyAccepted(const envpanel::Exchange &exchange);
    void onContextMenuRequested(const QPoint &position);

private:
    void singleRead(bool fromTick);
    void sendMeasurementRead(const envpanel::MeasurementBytes &fields, bool fromTick);
    void sendAddressChange(std::uint8_t presentAddress, std::uint8_t newAddress);
    void sendAddressRead();
    void sendDeviceInfo(std::uint8_t station);
    void applyReply(const envpanel::DecodedReply &decoded);

    envpanel::Request request(envpanel::RequestKind kind, const envpanel::RequestHead &head);
    static QByteArray frameBytes(const envpanel::Request &request);
    void showRequest(const QByteArray &frame);
    void writeWithGreenLamp(const envpanel::Request &request);
    static void setText(QPlainTextEdit *box, const QString &text);
    envpanel::Checked<envpanel::MeasurementBytes> checkedMeasurementFields();
    std::int64_t cycleCount();
    void resetReceiveSide();
    void bringToFront(QWidget *lamp);
    void selectEntry(QComboBox *box, int index);
    QString settingsText() const;
    void reportPortFailure();
    QString portFailureReason() const;
    void showMessage(const Message &message);
    void showMessage(const char *text);

    frmMainUi ui;
    envpanel::MSComm MSComm1;
    QTimer Timer2;

    // Private working variables.
    std::int16_t CommReady = 0; // -1 set, 0 clear
    QString CmdText;
    std::int16_t ReplyLen = 0;
    std::int32_t RecvCount = 0;

    // The request the window last armed the receive side for, sent or not.
    std::optional<envpanel::RequestKind> m_armed;
    QString m_programFolder;
    MessageSink m_messageSink;
    bool m_messageOpen = false;
    QMenu *m_menu = nullptr;
    // The last request fields checked and their outcome: the checks run at
    // every tick on texts that rarely change.
    std::optional<std::array<QString, 4>> m_checkedTexts;
    envpanel::Checked<envpanel::MeasurementBytes> m_checked;
    // The cycle counter's caption as last read, and its value.
    std::optional<QString> m_counterText;
    std::int64_t m_counterValue = 0;
};
