#pragma once

#include "board/Request.h"
#include "board/ReplyMatcher.h"
#include "serial/SerialControl.h"
#include "ui/frmMainUi.h"

#include <QString>
#include <QTimer>
#include <QWidget>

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
struct MeasurementBytes;
struct DecodedReply;
struct Reading;
}

// The one window: it owns the working state, the controls, the polling timer and
// the serial control, and every handler runs on the GUI thread. A request never
// waits for its reply: it records in ReplyMode what it awaits, arms the receive
// threshold and returns; onComm() shows whatever then arrives and decodes only
// the reply asked for, once.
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

    // For tests and tools that drive the window as an operator would.
    frmMainUi &controls() { return ui; }
    envpanel::SerialControl &serialControl() { return MSComm1; }
    QTimer &pollTimer() { return Timer2; }
    std::int16_t replyMode() const { return ReplyMode; }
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
    void onComm();
    void onContextMenuRequested(const QPoint &position);

private:
    void singleRead(bool fromTick);
    void sendMeasurementRead(const envpanel::MeasurementBytes &fields);
    void sendAddressChange(std::uint8_t presentAddress, std::uint8_t newAddress);
    void sendAddressRead();
    void sendDeviceInfo(std::uint8_t station);
    void applyReply(const envpanel::DecodedReply &decoded);

    QByteArray checksummedFrame(const envpanel::RequestHead &head);
    void showRequest(const QByteArray &frame);
    void writeWithGreenLamp(envpanel::RequestKind kind, const QByteArray &frame);
    static void setText(QPlainTextEdit *box, const QString &text);
    void resetReceiveSide();
    void bringToFront(QWidget *lamp);
    void selectEntry(QComboBox *box, int index);
    QString settingsText() const;
    void reportPortFailure();
    QString portFailureReason() const;
    void awaitReply(envpanel::RequestKind kind, const QByteArray &frame, int threshold);
    void showMessage(const Message &message);
    void showMessage(const char *text);

    frmMainUi ui;
    envpanel::SerialControl MSComm1;
    QTimer Timer2;

    // Private working variables.
    std::int16_t CommReady = 0; // -1 set, 0 clear
    QString CmdText;
    std::int16_t ReplyMode = 0;
    std::int16_t ReplyLen = 0;
    std::int32_t RecvCount = 0;

    // Finds the reply to the request that ReplyMode stands for; the threshold
    // that request armed comes back once its reply is in.
    envpanel::ReplyMatcher m_replyMatcher;
    int m_requestThreshold = 0;
    QString m_programFolder;
    MessageSink m_messageSink;
    bool m_messageOpen = false;
    QMenu *m_menu = nullptr;
};
