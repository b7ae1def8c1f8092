#pragma once

#include "support/CopyThread.h"
#include "support/PseudoTerminal.h"

#include <QString>

namespace envpanel {

// Two pseudo-terminals whose master sides are joined by a thread: what one device
// writes, the other reads. An independent peer that needs a device path of its own
// (libmodbus) opens peerPath(); the code under test opens devicePath().
class PtyBridge
{
public:
    PtyBridge();
    ~PtyBridge();
    PtyBridge(const PtyBridge &) = delete;
    PtyBridge &operator=(const PtyBridge &) = delete;

    bool isValid() const;
    QString peerPath() const { return m_peer.slavePath(); }
    QString devicePath() const { return m_device.slavePath(); }

private:
    void copyLoop();

    PseudoTerminal m_peer;
    PseudoTerminal m_device;
    CopyThread m_copier;
};

} // namespace envpanel
