// The engine's readers of server session replies on arbitrary bodies: the
// Center's sign-in and failover-history replies and the session id of a
// recording server's sign-in reply.
#include "session/center_requests.h"
#include "session/mediaserver_requests.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    http::RequestResult reply;
    reply.code = 0;
    reply.status = 200;
    reply.body = text;
    center::ParseLoginReply(reply);
    center::ParseFailoverHistoryReply(reply);
    std::string sid;
    media_server::ExtractSessionId(text, &sid);
    return 0;
}
