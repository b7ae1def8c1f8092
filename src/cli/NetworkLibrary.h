#pragma once

#include "link/NetworkTransports.h"

#include <QString>

namespace envpanel {

// The network library (envpanel-net), loaded the first time a gateway or
// serve needs it and kept for the life of the program: a serial read never
// loads Qt Network.
class NetworkLibrary
{
public:
    // Null when the library cannot be loaded; why then says what was missing.
    static NetworkTransports *transports(QString *why);
};

} // namespace envpanel
