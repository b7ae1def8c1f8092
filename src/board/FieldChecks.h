#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace envpanel {

// The operator's texts of a measurement read, as they stand in the window; copies,
// so they outlive the boxes' texts.
struct MeasurementFields {
    std::string station;       // txtStationID, rounded down
    std::string function;      // txtFunID, rounded to nearest
    std::string startRegister; // txtStartID, rounded down
    std::string registerCount; // txtDataLength, rounded down, 1 to 10
};

struct MeasurementBytes {
    std::uint8_t station;
    std::uint8_t function;
    std::uint8_t startRegister;
    std::uint8_t registerCount;
};

// Either the bytes to send or the message to show (and nothing is sent).
template <typename T>
struct Checked {
    std::optional<T> value;
    std::string message; // UTF-8, empty when value is set
};

// Checks in the window's order: station, function, count (numeric), start,
// count (1 to 10). A station, function or start register that does not fit its
// byte is reported with the message of its field.
Checked<MeasurementBytes> checkMeasurementFields(const MeasurementFields &fields);

struct AddressChangeBytes {
    std::uint8_t presentAddress;
    std::uint8_t newAddress;
};

// Present address txtSetID(0) and new address txtSetID(1), both rounded down.
// Present must lie in 1 to 255, new in 1 to 250.
Checked<AddressChangeBytes> checkAddressChange(std::string_view present, std::string_view next);

// The station text of the device-information request, rounded to nearest, 0 to 255.
Checked<std::uint8_t> checkDeviceInfoStation(std::string_view station);

// Polling period in ms from txtTimerSet: numeric, rounded down in 50 to 60000;
// the period used is the value rounded to nearest (60000.9 gives 60001).
Checked<int> checkTimerPeriod(std::string_view text);

namespace messages {
inline constexpr const char *stationFormat = "你输入的设备地址格式有误!";
inline constexpr const char *functionFormat = "你输入的功能码格式有误!";
inline constexpr const char *countFormat = "你输入的数据长度格式有误!";
inline constexpr const char *startFormat = "你输入的起始地址格式有误!";
inline constexpr const char *countRange = "你输入的数据长度格式有误,正确的值应该为1-10!";
inline constexpr const char *periodFormat = "你输入的定时时长格式有误，应该为数字，值范围为50-60000!";
inline constexpr const char *presentAddressFormat = "你输入的原设备地址格式有误!";
inline constexpr const char *newAddressFormat = "你输入的目标设备地址格式有误!";
inline constexpr const char *addressZero = "请指定正确的设备地址，正确值范围为1-250";
inline constexpr const char *addressAbove = "请指定正确的设备地址，正确值范围为1-250!";
} // namespace messages

} // namespace envpanel
