// The dump logs (the network log among them) of a folder, read once every
// line written so far has reached them: a marker line is written through the
// data service and the loggers are flushed until it shows.
#pragma once

#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace orvtest {

inline QString settledLogs(const QString& dir)
{
    const QString marker = QStringLiteral("[TEST] settled %1").arg(QUuid::createUuid().toString(QUuid::Id128));
    ZoltDataService::instance()->writeNetworkLog(QString(), marker);
    QString all;
    waitFor(
        [&] {
            spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
            all.clear();
            QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    all += QString::fromUtf8(f.readAll());
            }
            return all.contains(marker);
        },
        10000);
    return all;
}

} // namespace orvtest
