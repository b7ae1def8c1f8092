#pragma once

#include <QString>

#include <optional>

namespace envpanel {

// A port's settings as the text "rate,parity,data,stop" names them, e.g.
// "9600,N,8,1": parity N, E, O, M or S (either case), 5 to 8 data bits, 1, 1.5
// or 2 stop bits, 50 to 4000000 baud. Blanks around a field are allowed.
struct SerialSettings {
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    qint32 baudRate = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    static std::optional<SerialSettings> parse(const QString &text);
    // The text again, in the form parse() reads: "19200,E,7,2".
    QString text() const;
    // The silence that ends a frame: 3.5 characters, 1.75 ms above 19200 baud.
    qint64 silentIntervalUs() const;
};

} // namespace envpanel
