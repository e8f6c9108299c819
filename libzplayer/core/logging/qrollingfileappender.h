// Rolling file appender of the engine: takes the stock rolling appender's
// properties, names backups file.N.ext (engine.1.log, not engine.log.1), and
// masks secrets in every message it writes.
#pragma once

#include <log4cplus/fileappender.h>

#include <string>

namespace zolt {

class QRollingFileAppender : public log4cplus::RollingFileAppender {
public:
    explicit QRollingFileAppender(const log4cplus::helpers::Properties& properties);
    ~QRollingFileAppender() override;

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override;

private:
    void rollover();
    void rolloverFiles();
};

// Name of backup n: engine.log -> engine.3.log; old.dir/engine -> old.dir/engine.1.
std::string BackupFileName(const std::string& file, int n);

} // namespace zolt
