#pragma once
// An automation endpoint over the data service for the tests that call it
// over the wire: its data methods, every right granted by a stand-in (the
// tests' sign-ins do not load the account's rights), and a peer on it.

#include "automation/qautomationserver.h"
#include "automation_peer.h"
#include "automationdata_testsupport.h"

namespace orvtest {

struct GrantedEndpoint {
    GrantingRights rights; // outlives the server that reads it
    QAutomationServer server;
    AutomationPeer peer;

    GrantedEndpoint() { server.installClientMethods(); }

    // True once the server listens and the peer is connected.
    bool open()
    {
        server.setRightsSource(&rights);
        return server.start() && peer.open(server.port());
    }
};

} // namespace orvtest
