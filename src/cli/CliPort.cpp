#include "cli/CliPort.h"

#include "cli/NetworkLibrary.h"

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
    if (m_gateway) {
        m_address = QString::fromStdString(options.gateway);
        QString why;
        NetworkTransports *network = NetworkLibrary::transports(&why);
        if (!network)
            m_error = m_address + QStringLiteral(": ") + why;
        else if (m_modbusTcp)
            m_network = network->modbusTcp(m_address, options.baud);
        else
            m_network = network->rtuOverTcp(m_address, options.baud);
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
    if (!m_gateway || !m_network)
        return false;
    NetworkLibrary::transports(nullptr)->setReconnecting(*m_network, true);
    return true;
}

Transport &CliPort::transport()
{
    if (m_network)
        return *m_network;
    return m_serial;
}

bool CliPort::open()
{
    if (m_gateway) {
        if (!m_network)
            return false;
        Transport &gateway = *m_network;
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
    if (m_gateway)
        return m_network ? m_network->name() : m_address;
    return m_serial.name();
}

QString CliPort::lostText() const
{
    // The gateway's reason names it already: "tcp://...: closed the connection".
    if (m_network) {
        const QString why = m_network->errorString();
        if (!why.isEmpty())
            return why;
    }
    return name() + QStringLiteral(": the device went away");
}

} // namespace envpanel
