// One live stream request from start to end over TCP, TLS or a local stream
// socket: status line, header lines, the return-code line of the second and
// third server generations, then frames until closed, failed or timed out.
#pragma once

#include "core/media/media_stream_connection_interfaces.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>

namespace zplayer {

using MediaStreamConnectionDeleter = std::function<void(IGetMediaStreamConnection*)>;

// 101: first generation; 201/301: second and third. Empty for another type.
// With a deleter the deleter runs (on the I/O thread) instead of delete when
// the last reference goes and must destroy the object.
std::shared_ptr<IGetMediaStreamConnection>
CreateLiveStreamConnection(int32_t type, const std::shared_ptr<boost::asio::io_context>& io,
                           MediaStreamConnectionDeleter deleter = {});

} // namespace zplayer
