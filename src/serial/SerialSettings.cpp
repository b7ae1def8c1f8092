/*
 * Turns a port's setting text into values and back, and derives from them the silence that ends a
 * frame. Reading and writing share the same constant tables, so both directions agree on each
 * spelling. A text is taken whole or refused whole.
 */
#include "serial/SerialSettings.h"

#include <QStringList>

#include <array>

namespace envpanel {

namespace {

template <typename Value>
struct Field {
    QLatin1StringView text;
    Value value;
};

// Each field's texts once: read by parse(), written by text().
constexpr std::array parityTexts{
    Field<SerialSettings::Parity>{QLatin1StringView("N"), SerialSettings::Parity::None},
    Field<SerialSettings::Parity>{QLatin1StringView("E"), SerialSettings::Parity::Even},
    Field<SerialSettings::Parity>{QLatin1StringView("O"), SerialSettings::Parity::Odd},
    Field<SerialSettings::Parity>{QLatin1StringView("M"), SerialSettings::Parity::Mark},
    Field<SerialSettings::Parity>{QLatin1StringView("S"), SerialSettings::Parity::Space},
};
constexpr std::array dataBitTexts{
    Field<int>{QLatin1StringView("5"), 5},
    Field<int>{QLatin1StringView("6"), 6},
    Field<int>{QLatin1StringView("7"), 7},
    Field<int>{QLatin1StringView("8"), 8},
};
constexpr std::array stopBitTexts{
    Field<SerialSettings::StopBits>{QLatin1StringView("1"), SerialSettings::StopBits::One},
    Field<SerialSettings::StopBits>{QLatin1StringView("1.5"), SerialSettings::StopBits::OneAndHalf},
    Field<SerialSettings::StopBits>{QLatin1StringView("2"), SerialSettings::StopBits::Two},
};

// The match is exact. On a miss value keeps what it held, and parse() then drops the whole result.
template <typename Table, typename Value>
bool lookUp(const Table &table, const QString &text, Value *value)
{
    for (const auto &field : table) {
        if (text == field.text) {
            *value = field.value;
            return true;
        }
    }
    return false;
}

// A value the table lacks gives an empty text: data bits of 9 would leave a field that parse()
// refuses.
template <typename Table, typename Value>
QLatin1StringView textOf(const Table &table, Value value)
{
    for (const auto &field : table) {
        if (field.value == value)
            return field.text;
    }
    return {};
}

} // namespace

std::optional<SerialSettings> SerialSettings::parse(const QString &text)
{
    // Empty parts are kept, so a trailing comma makes five parts and is refused.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    SerialSettings settings;
    bool ok = false;
    settings.baudRate = parts[0].trimmed().toInt(&ok);
    // ok is false for a number too large for int as well as for letters. The lower bound also
    // keeps a parsed rate of 0 out of the division in silentIntervalUs().
    if (!ok || settings.baudRate < 50 || settings.baudRate > 4000000)
        return std::nullopt;
    if (!lookUp(parityTexts, parts[1].trimmed().toUpper(), &settings.parity)
        || !lookUp(dataBitTexts, parts[2].trimmed(), &settings.dataBits)
        || !lookUp(stopBitTexts, parts[3].trimmed(), &settings.stopBits))
        return std::nullopt;
    return settings;
}

QString SerialSettings::text() const
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(baudRate)
        .arg(textOf(parityTexts, parity), textOf(dataBitTexts, dataBits), textOf(stopBitTexts, stopBits));
}

qint64 SerialSettings::silentIntervalUs() const
{
    if (baudRate > 19200)
        return 1750;
    // In half bits, for the 1.5 stop bits: start, data, parity, stop.
    int halfBits = 2 * (1 + dataBits) + (parity == Parity::None ? 0 : 2);
    // For 9600,N,8,1 this makes 18 + 0 + 2 = 20 half bits. The result is then 7 * 20 * 1000000 / 4
    // = 35000000, over 9600 and rounded up: 3646 us. Dividing by 4 undoes both halvings, and
    // rounding up keeps the wait from falling short of 3.5 characters.
    halfBits += stopBits == StopBits::One ? 2 : stopBits == StopBits::Two ? 4 : 3;
    // 3.5 characters: 7 half characters.
    return (qint64(7) * halfBits * 1'000'000 / 4 + baudRate - 1) / baudRate;
}

} // namespace envpanel
