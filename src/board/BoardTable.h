#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace envpanel {

// A register that reads this has no sensor fitted behind it.
inline constexpr std::uint16_t notFittedRaw = 0xFFFF;

// One quantity the board measures: where its register stands in the reply, how
// it is named and scaled, and what it is called wherever it is written out.
struct Quantity {
    // Its register's place in a measurement reply, 0 for the first.
    std::size_t registerOffset = 0;
    // Name and unit as the trend window shows them ("温度", "℃"), and the main
    // window's caption and unit beside the value box.
    std::string name;
    std::string unit;
    std::string caption;
    std::string captionUnit;
    // The name and unit of envpanel-cli's text line ("temperature", "°C").
    std::string textName;
    std::string plainUnit;
    // The register counts in steps of 10^-decimals of the unit.
    int decimals = 0;
    // Registers above this are negative; none when the quantity never is.
    std::optional<std::uint16_t> negativeAbove;
    // The CSV column, which is also the JSON key ("temperature_c").
    std::string column;
    // The Prometheus metric's name and the influx field's.
    std::string metric;
    std::string influxField;
};

// The quantities of one kind of board, in the order of its value boxes, its CSV
// columns and its output lines. Adding a register is one more quantity.
class BoardTable
{
public:
    explicit BoardTable(std::vector<Quantity> quantities) : m_quantities(std::move(quantities)) {}

    // The board's four: temperature, humidity, illuminance and CO2.
    static const BoardTable &standard();

    const std::vector<Quantity> &quantities() const { return m_quantities; }
    std::size_t size() const { return m_quantities.size(); }
    const Quantity &operator[](std::size_t index) const { return m_quantities[index]; }

private:
    std::vector<Quantity> m_quantities;
};

// The scaling rule, here and nowhere else. A register in steps of the quantity
// (hundredths of ℃ for the temperature), negative above its limit; nullopt when
// no sensor is fitted.
std::optional<std::int32_t> steps(const Quantity &quantity, std::uint16_t raw);
// The same in the quantity's unit: 23.45.
std::optional<double> value(const Quantity &quantity, std::uint16_t raw);
double valueOfSteps(const Quantity &quantity, std::int32_t steps);
// Steps as text with the quantity's decimals and "." always: "23.45", "-0.50", "450".
std::string stepsText(const Quantity &quantity, std::int32_t steps);
// The same text at the end of into.
void appendStepsText(std::string &into, const Quantity &quantity, std::int32_t steps);
// A register's text; empty when no sensor is fitted.
std::string text(const Quantity &quantity, std::uint16_t raw);
// A register's text as the main window's box shows it: a sensor not fitted
// shows 0 ("0.00").
std::string windowText(const Quantity &quantity, std::uint16_t raw);

} // namespace envpanel
