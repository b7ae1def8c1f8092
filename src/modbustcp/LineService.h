#pragma once

#include <QString>

#include <functional>

namespace envpanel {

// The line's Modbus TCP server as the program that serves drives it; the
// server itself is in the network library, loaded when serving begins.
class LineService
{
public:
    virtual ~LineService() = default;

    // Writes and the board's device information go onto the line only with this.
    virtual void setAllowWrite(bool allow) = 0;
    // address as text: "0.0.0.0", "127.0.0.1", "::".
    virtual bool listen(const QString &address, quint16 port) = 0;
    virtual quint16 serverPort() const = 0;
    virtual QString errorString() const = 0;
    // message: something worth a line in the log; exchangeEnded: a request
    // went onto the line and has ended.
    virtual void observe(std::function<void(const QString &)> message, std::function<void()> exchangeEnded) = 0;
};

} // namespace envpanel
