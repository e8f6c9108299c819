// The methods that act on the running client, installed on an endpoint that
// has only its core methods: the bridge, then the media, control (with PTZ),
// data and input methods, in the order the running client has always
// registered them.
#include "automation/qautomationbridge.h"
#include "automation/qautomationserver.h"

void QAutomationServer::installClientMethods()
{
    if (m_bridge)
        return; // installed already
    m_bridge = new QAutomationBridge(this);
    registerMediaHandlers();
    registerControlHandlers();
    registerDataHandlers();
    registerInputHandlers();
}
