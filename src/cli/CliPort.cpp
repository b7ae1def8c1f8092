#include "cli/CliPort.h"

namespace envpanel {

namespace {

QString serialSettings(int baud)
{
    return QStringLiteral("%1,N,8,1").arg(baud);
}

} // namespace

CliPort::CliPort(const CliOptions &options)
    : m_gateway(!options.gateway.empty()), m_modbusTcp(m_gateway && options.modbusTcp)
{
    // Nothing here needs the window's order of events: each batch's events
    // come as soon as it has been taken in.
    m_serial.setDirectDelivery(true);
    if (m_modbusTcp) {
        m_modbus.setAddress(QString::fromStdString(options.gateway));
        m_modbus.setBaudRate(options.baud);
        return;
    }
    if (m_gateway) {
        m_tcp.setAddress(QString::fromStdString(options.gateway));
        m_tcp.setBaudRate(options.baud);
        return;
    }
    if (options.devicePath.empty()) {
        m_comPort = options.comPort;
        m_serial.setCommPort(options.comPort);
    } else {
        m_serial.setDevicePath(QString::fromStdString(options.devicePath));
    }
    m_serial.setSettings(serialSettings(options.baud));
}

bool CliPort::keepConnected()
{
    if (!m_gateway || m_modbusTcp)
        return false;
    m_tcp.setReconnecting(true);
    return true;
}

Transport &CliPort::transport()
{
    if (m_modbusTcp)
        return m_modbus;
    if (m_gateway)
        return m_tcp;
    return m_serial;
}

bool CliPort::open()
{
    if (m_gateway) {
        Transport &gateway = transport();
        if (!gateway.open()) {
            m_error = gateway.errorString();
            return false;
        }
        m_openedName = gateway.name();
        return true;
    }
    return openSerial();
}

bool CliPort::openSerial()
{
    if (!m_serial.open()) {
        m_error = m_serial.errorString();
        // The user named COM n: the message says which device that is.
        const QString device = m_serial.failedDevice().isEmpty() ? m_serial.deviceName() : m_serial.failedDevice();
        if (m_comPort > 0)
            m_error.replace(device, QStringLiteral("COM%1 (%2)").arg(m_comPort).arg(device));
        return false;
    }
    // A device that goes away is named as it was opened.
    m_openedName = m_serial.name();
    return true;
}

bool CliPort::reopenAt(int baud)
{
    if (m_gateway)
        return false;
    m_serial.close();
    m_serial.setSettings(serialSettings(baud));
    return openSerial();
}

QString CliPort::name() const
{
    if (!m_openedName.isEmpty())
        return m_openedName;
    if (m_modbusTcp)
        return m_modbus.name();
    return m_gateway ? m_tcp.name() : m_serial.name();
}

QString CliPort::lostText() const
{
    // The gateway's reason names it already: "tcp://...: closed the connection".
    if (m_gateway) {
        const QString why = m_modbusTcp ? m_modbus.errorString() : m_tcp.errorString();
        if (!why.isEmpty())
            return why;
    }
    return name() + QStringLiteral(": the device went away");
}

} // namespace envpanel
