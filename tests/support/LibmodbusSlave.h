#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <thread>

struct _modbus;
struct _modbus_mapping_t;

namespace envpanel {

// An independent Modbus RTU slave (libmodbus) on a serial device, answering in a
// thread of its own. Set the registers before start(); stop() (or the destructor)
// ends it within the indication timeout.
class LibmodbusSlave
{
public:
    // registerCount coils and holding registers from 0 on.
    explicit LibmodbusSlave(int address = 1, int registerCount = 16);
    ~LibmodbusSlave();
    LibmodbusSlave(const LibmodbusSlave &) = delete;
    LibmodbusSlave &operator=(const LibmodbusSlave &) = delete;

    // Holding registers from start on.
    void setHoldingRegisters(int start, const QList<quint16> &values);
    bool start(const QString &devicePath, int baud = 9600);
    void stop();

    int repliesSent() const { return m_replies.load(); }
    int requestsReceived() const { return m_requests.load(); }
    QString errorString() const { return m_error; }

private:
    void serve();

    int m_address;
    int m_registerCount;
    QList<quint16> m_registers;
    _modbus *m_context = nullptr;
    _modbus_mapping_t *m_mapping = nullptr;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    std::atomic_int m_replies{0};
    std::atomic_int m_requests{0};
    QString m_error;
};

} // namespace envpanel
