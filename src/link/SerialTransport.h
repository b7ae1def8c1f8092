#pragma once

#include "link/Transport.h"
#include "serial/SerialControl.h"

namespace envpanel {

// The serial port under the master: COM n or a device path, 8N1 at the rate
// set. Every receive event of the control, the threshold's and the receive
// time-out's, comes out as received(); the control's other events as
// lineEvent(), and a device that vanishes as lineEvent() and then lost().
class SerialTransport : public Transport
{
    Q_OBJECT

public:
    using OpenFailure = SerialControl::OpenFailure;

    explicit SerialTransport(QObject *parent = nullptr);

    // As the control's: taken only while closed.
    bool setCommPort(int n);
    int commPort() const;
    bool setDevicePath(const QString &path);
    bool setSettings(const QString &settings);
    QString settings() const;
    QString deviceName() const;

    // Why the last open failed, for a message in the user's words.
    OpenFailure openFailure() const;
    QString failedDevice() const;
    QString permittedGroup() const;
    QString failureReason() const;
    // InUse: the program that holds the device, where it can be told.
    PortHolder holder() const { return m_control.holder(); }
    const OpenDiagnosis &openDiagnosis() const { return m_control.openDiagnosis(); }
    // Off until set: see SerialControl::setDirectDelivery().
    void setDirectDelivery(bool on) { m_control.setDirectDelivery(on); }
    // Bytes received and not yet handed over by a receive event.
    int bufferedBytes() const { return m_control.inBufferCount(); }

    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &frame) override;
    void setReceiveThreshold(int bytes) override;
    void discardInput() override;
    void handOverWaiting() override;
    int baudRate() const override;
    QString name() const override;
    QString errorString() const override;

private slots:
    void onComm();

private:
    SerialControl m_control;
    QString m_devicePath;
    QString m_writeError;
};

} // namespace envpanel
