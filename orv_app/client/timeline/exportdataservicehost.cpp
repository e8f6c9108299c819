// The export host over the data service, the settings and GlobalData.
#include "timeline/exporthost.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverautonomy/qardunwatermarkcontrol.h"
#include "serverautonomy/qardunwatrermarkitem.h"
#include "serverobjects/qardunchannel.h"
#include "sessionbox/supporttables.h"
#include "serverobjects/qardunstreaminfo.h"
#include "settings/zoltsetting.h"
#include "timeline/backgroundtaskobject.h"

#include <QHostAddress>
#include <QSet>

namespace {

// Stateless adapter between the export code and the process-wide singletons. passInputs gathers
// what one pass needs into a plain struct, so the pass can work from those values; the other
// methods pass their call on to the data service or the settings.
class DataServiceExportHost final : public ExportHost {
public:
    // Fills the struct in an order that matters: the channel and its lenses, the server, a
    // possible spare server, and only then the proxy choice, which depends on the lid found
    // before. A channel or server that is not found leaves its flag unset and does not end the
    // function.
    ExportPassInputs passInputs(const QString& channelID, qint64 startMs) override
    {
        ZoltDataService* ds = ZoltDataService::instance();
        ExportPassInputs in;
        if (QArdunChannel* channel = ds->getChannel(channelID)) {
            in.channelFound = true;
            in.channelName = channel->channelName();
            // The lens values for each picture size the camera streams.
            QSet<QString> seen;
            for (const QArdunStreamInfo* stream : channel->streamInfos()) {
                // "1920x1080" gives two parts and the size 1920 by 1080, and spaces around the
                // numbers are trimmed. Text without exactly one x is skipped; a part that is no
                // number reads as 0, which makes the size empty and is skipped below.
                const QStringList wh = stream->property("resolution").toString().split(QLatin1Char('x'));
                if (wh.size() != 2)
                    continue;
                const QSize size(wh[0].trimmed().toInt(), wh[1].trimmed().toInt());
                if (size.isEmpty() || seen.contains(stream->property("resolution").toString()))
                    continue;
                seen.insert(stream->property("resolution").toString());
                ExportLens lens;
                lens.size = size;
                FisheyeDewarpParam param;
                // A size without stored values is still added to the list, with the lens values at
                // their defaults.
                if (ds->getFisheyeParam(channelID, uint(size.width()), uint(size.height()), &param)) {
                    lens.values[0] = param.x;
                    lens.values[1] = param.y;
                    lens.values[2] = param.latitude;
                    lens.values[3] = param.ratio;
                }
                in.lens << lens;
            }
        }
        in.serverFound = ds->getAutonomyInfoByChannelID(channelID, in.server);
        if (in.serverFound) {
            const QString host = QString::fromStdString(in.server.host);
            const QString resolved = ds->resolvedHostAddress(host);
            // A host that parses as a numeric address stays. A host name is replaced by its
            // resolved address, or kept when none is known.
            if (QHostAddress(host).isNull() && !resolved.isEmpty())
                in.server.host = resolved.toStdString();
        }
        in.centerSession = ds->isFederate();
        in.lid = ds->getAutonomyLidByChannelID(channelID);
        // Servers of these two types do not take part in the spare lookup below.
        const bool firstGeneration = in.server.serverType == 9 || in.server.serverType == 10;
        if (in.serverFound && !firstGeneration && in.centerSession && ds->isSupportFailover()) {
            ArdunAgentData::FailoverHistoryEntry spare;
            // The start time goes into the lookup, so passes of one channel that start at
            // different times can end up with different servers.
            if (ds->getSpareInfoByChannelID(channelID, startMs, spare)) {
                const QString spareId = QString::fromStdString(spare.spare_autonomy_id);
                AutonomyConnectInfo record;
                IFederateBox* box = ds->federateBox();
                // The federate box is asked first, where 0 means found; the data service's own
                // record is the fallback.
                if ((box && box->GetAutonomyInfoByGuid(spare.spare_autonomy_id, &record) == 0) ||
                    ds->getAutonomyInfo(spareId, record)) {
                    // The failover history's address and port win over those in the record. An
                    // empty address or a port of 0 keeps the record's value.
                    if (!spare.spare_server_ipaddr.empty())
                        record.host = spare.spare_server_ipaddr;
                    if (spare.spare_server_port > 0)
                        record.port = spare.spare_server_port;
                    // in.server keeps the regular server; the spare travels beside it and the flag
                    // tells which one applies. The lid does switch to the spare, with serverKey
                    // standing in when the record has none.
                    in.spareOverride = true;
                    in.spare = record;
                    in.lid = QString::fromStdString(record.lid.empty() ? record.serverKey : record.lid);
                    qDebug().noquote() << "export failover spare override ch:" << channelID << "startTimeMs:" << startMs
                                       << "spare:" << QString::fromStdString(record.host) << ":" << record.port;
                } else {
                    // Without a record for the spare, the pass goes on with the regular server and
                    // its lid.
                    qDebug().noquote()
                        << "export failover spare override error! can't find autonomy data by spare! spareID:" << spareId;
                }
            }
        }
        // Must stay after the spare block, because in.lid may have changed to the spare server's
        // there.
        in.viaProxy = ds->shouldRouteAutonomyViaProxy(in.lid);
        if (QObject* multi = ds->localMultiServerControl())
            in.localMultiServer = multi->property("isLocalMultiServer").toBool();
        in.archiveEdition = ds->isKeldrum();
        in.channelInVodiz = ds->isChanneelInVodiz(channelID);
        in.nasOSType = ds->nasOSType();
        in.sessionId = ds->getSessionId();
        in.apiPrefix = ds->apiPrefix();
        in.loginHost = ds->ip();
        in.loginPort = int(ds->port());
        in.loginTls = ds->useSSL();
        in.dateFormat = ds->dateFormat();

        ZoltSetting* settings = ZoltSetting::instance();
        in.fat32Limit = settings->enableFAT32Export();
        in.showMilliSec = settings->showPlaybackMilliSec();
        in.displayZone = GlobalData::instance()->displayTimeZone();

        auto* control = qobject_cast<QArdunWatermarkControl*>(ds->watermarkControl());
        // Either cast can give null, for a missing control or an object of another type, and the
        // condition below then leaves the watermark off.
        auto* item = control ? qobject_cast<QArdunWatrermarkItem*>(control->getCurrentWatermark()) : nullptr;
        // Requires an image or a text as well as the switch: the enabled flag alone makes the
        // overlay active, and every frame would be converted with nothing to draw.
        if (control && control->enableWatermark() && item && (item->hasImageWaterMark() || item->hasTextWaterMark())) {
            in.watermark.enabled = true;
            if (item->hasImageWaterMark()) {
                // The picture held in memory comes first, the local file second. If the file does
                // not load either, the image stays null and the overlay skips it when painting.
                QImage image = item->serverImage();
                if (image.isNull())
                    image = QImage(QArdunWatrermarkItem::localPath(item->imageWaterMarkPath()));
                in.watermark.image = ExportWatermarkPicture{image, item->imageWaterMarkRect(),
                                                            item->imageWaterMarkOpacity()};
            }
            if (item->hasTextWaterMark())
                in.watermark.text =
                    ExportWatermarkPicture{item->textImage(), item->textWaterMarkRect(), item->textWaterMarkOpacity()};
        }
        return in;
    }
    void setExportClientPath(const QString& folder) override { ZoltSetting::instance()->setExportClientPath(folder); }
    QObject* sessionNotifier() override { return ZoltDataService::instance(); }
    QObject* taskOwner() override { return ZoltDataService::instance(); }
    void addBackgroundTask(BackgroundTaskObject* task) override
    {
        ZoltDataService::instance()->addBackgroundTask(task);
    }
    void takeBackgroundTask(BackgroundTaskObject* task) override
    {
        ZoltDataService::instance()->takeBackgroundTask(task);
    }
    void clearFinishedBackgroundTasks() override { ZoltDataService::instance()->clearAllFinishedTasks(); }
    void announceUnfinishedTasks() override { emit ZoltDataService::instance()->unfinishedTaskNumChanged(); }
};

} // namespace

ExportHost* defaultExportHost()
{
    // Built on the first call and kept until the process ends; callers share this one object and
    // must not delete it.
    static DataServiceExportHost host;
    return &host;
}
