#pragma once

namespace envpanel {

// The kind of reply the window awaits; stored in the window's ReplyMode as a short.
enum ReplyKind : short {
    NoReply = 0,          // no request since start-up
    MeasurementReply = 1, // register read
    AddressChangeReply = 5,
    AddressReadReply = 6,
    DeviceInfoReply = 7,
    CoilWriteReply = 9,
};

} // namespace envpanel
