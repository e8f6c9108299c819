#include "zoltcamerawebpage.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "sessionbox/ifederatebox.h"
#include "zoltdataservice.h"

#include <QDebug>
#include <QDesktopServices>

namespace {

// Camera models whose page is their status page on the default port.
bool opensStatusPage(const QArdunManufacturerInfo* m)
{
    static const QStringList kModels{QStringLiteral("00000040"), QStringLiteral("01000040"),
                                     QStringLiteral("02000040"), QStringLiteral("03000040")};
    return m->cameraBrand() == QLatin1String("00000009") && kModels.contains(m->cameraModel());
}

} // namespace

QUrl ZoltCameraWebPage::cameraPageUrl(const QArdunChannel* channel)
{
    if (!channel || !channel->manufacturerInfo() || !channel->networkSettingInfo())
        return QUrl();
    const QArdunNetworkSettingInfo* net = channel->networkSettingInfo();
    const QString host = net->lanAddr().trimmed();
    if (host.isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The address is the camera's own report: set as a host, an address with
    // a path, a query, a user or a port of its own in it makes the URL
    // invalid rather than another page.
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    if (opensStatusPage(channel->manufacturerInfo())) {
        url.setPath(QStringLiteral("/cgi-bin/cam_status.cgi"));
    } else {
        // 2020 is the cameras' management port; their page answers on 80.
        const int port = net->lanPort() == 2020 ? 80 : net->lanPort();
        if (port > 0 && port <= 65535)
            url.setPort(port);
    }
    return url.isValid() ? url : QUrl();
}

void ZoltCameraWebPage::openCameraWebPage(const QString& strChannelID)
{
    ZoltDataService* ds = ZoltDataService::instance();
    QArdunChannel* channel = ds ? ds->getChannel(strChannelID) : nullptr;
    if (!channel || !channel->manufacturerInfo() || !channel->networkSettingInfo() || !channel->loginAuthInfo())
        return;
    AutonomyConnectInfo record;
    IFederateBox* box = ds->federateBox();
    ArdunAgentData::SystemInformationObj serverInfo;
    if (!box || !ds->getAutonomyInfoByChannelID(strChannelID, record)
        || !box->GetServerInfoByChannelID(strChannelID.toStdString(), &serverInfo))
        return;
    QUrl url;
    if (ds->supportReverseProxy()) {
        // Where the server offers its reverse proxy the page is reached
        // through it, whatever the camera: the proxy's address carries the
        // session's token, which the proxy reads there. Never logged in clear.
        url = QUrl(ds->getCameraProxyUrl(strChannelID), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            qWarning() << "camera web page: no proxy address for channel" << strChannelID;
            return;
        }
    } else {
        url = cameraPageUrl(channel);
        if (!url.isValid()) {
            qWarning() << "camera web page: no usable address for channel" << strChannelID;
            return;
        }
    }
    GlobalData* gd = GlobalData::instance();
    if (gd && gd->isZOLTMachine())
        ds->openUrl(url.toString(QUrl::FullyEncoded), QString());
    else
        QDesktopServices::openUrl(url);
}
