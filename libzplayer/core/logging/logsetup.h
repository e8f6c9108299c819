// Engine logging set-up over log4cplus: configuration from the engine's
// property file with a watch thread, and the engine's rolling appender read in
// place of the stock one.
#pragma once

namespace zolt {

// Configures logging from the property file at path and watches it every
// 5000 ms. True when logging is configured (now or by an earlier call); false
// for a null path or an exception. The flag is unused.
bool InitializeLog4cplus(const char* path, bool flag = false);

// Drops the watch thread, so that the next InitializeLog4cplus configures
// again (the engine configuration does this when its last holder lets go).
void ReleaseLog4cplusWatcher();

// Registers the rolling appender under "zolt::QRollingFileAppender"; once per
// process. The property file's "log4cplus::RollingFileAppender" is read as this
// name, so log4cplus's own factory stays as it is.
void RegisterQRollingFileAppender();

} // namespace zolt
