#pragma once

#include <QTest>

// A test that needs a peer program which is not installed: skipped on a
// developer's machine, failed where every peer must be there (./scripts/test
// sets ENVPANEL_REQUIRE_PEERS), so that a missing peer never passes unseen.
#define ENVPANEL_SKIP_WITHOUT_PEER(reason)                                  \
    do {                                                                    \
        if (qEnvironmentVariableIsSet("ENVPANEL_REQUIRE_PEERS"))            \
            QFAIL(reason " (ENVPANEL_REQUIRE_PEERS is set)");               \
        QSKIP(reason);                                                      \
    } while (false)
