/*
 * Serves holding registers through libmodbus from a thread of its own. setHoldingRegisters() fills
 * a list, start() opens the device and copies the list into libmodbus's mapping, and serve()
 * answers from that mapping until stop() sets the flag. Values set while it runs therefore take
 * effect at the next start().
 */
#include "support/LibmodbusSlave.h"

#include <modbus/modbus.h>

#include <cerrno>

namespace envpanel {

LibmodbusSlave::LibmodbusSlave(int address, int registerCount)
    : m_address(address), m_registerCount(registerCount), m_registers(registerCount, 0)
{
}

LibmodbusSlave::~LibmodbusSlave()
{
    stop();
}

void LibmodbusSlave::setHoldingRegisters(int start, const QList<quint16> &values)
{
    // Values past the last register are dropped: with 16 registers, four values from 14 on store
    // only the first two.
    for (int i = 0; i < values.size() && start + i < m_registerCount; ++i)
        m_registers[start + i] = values[i];
}

bool LibmodbusSlave::start(const QString &devicePath, int baud)
{
    stop();
    m_context = modbus_new_rtu(devicePath.toLocal8Bit().constData(), baud, 'N', 8, 1);
    if (!m_context) {
        m_error = QStringLiteral("modbus_new_rtu: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        return false;
    }
    modbus_set_slave(m_context, m_address);
    // A short indication timeout lets the thread look at the stop flag often.
    modbus_set_indication_timeout(m_context, 0, 50000);
    if (modbus_connect(m_context) != 0) {
        m_error = QStringLiteral("modbus_connect: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        modbus_free(m_context);
        m_context = nullptr;
        return false;
    }
    m_mapping = modbus_mapping_new(m_registerCount, 0, m_registerCount, 0);
    for (int i = 0; i < m_registerCount; ++i)
        m_mapping->tab_registers[i] = m_registers[i];
    // The stop() at the top of this method set the flag; left set, it would end serve() at once.
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void LibmodbusSlave::stop()
{
    m_stop = true;
    // Joined before the context and mapping are freed, because serve() uses both.
    if (m_thread.joinable())
        m_thread.join();
    if (m_context) {
        modbus_close(m_context);
        modbus_free(m_context);
        m_context = nullptr;
    }
    if (m_mapping) {
        modbus_mapping_free(m_mapping);
        m_mapping = nullptr;
    }
}

void LibmodbusSlave::serve()
{
    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!m_stop) {
        const int length = modbus_receive(m_context, request);
        // A length of 0 is a request for another slave, which is neither counted nor answered. A
        // timeout just leads back to the stop flag, about every 50 ms.
        if (length > 0) {
            ++m_requests;
            if (modbus_reply(m_context, request, length, m_mapping) > 0)
                ++m_replies;
        } else if (length < 0 && (errno == EIO || errno == EBADF || errno == ECONNRESET)) {
            // The device went away.
            return;
        } else if (length < 0 && errno != ETIMEDOUT) {
            // A broken frame: forget what is left of it and listen again.
            modbus_flush(m_context);
        }
    }
}

} // namespace envpanel
