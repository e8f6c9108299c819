// The session box's callbacks and the notice dispatch. These run on box
// threads (the notification thread, agent and pool threads): they store what a
// notice carries under a mutex and queue the GUI-thread work; they never touch
// a QML-facing object themselves. A queued call's captures travel in a
// videoplayer::HandOff, whose release and acquire in our own code order them
// for the thread checker (Qt's event queue orders them inside its library).
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "discovery/localmultiservercontrol.h"
#include "serverentities/localmultiservernotice.h"
#include "serverobjects/qardunchannel.h"
#include "videoplayer/threadhandoff.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace ArdunAgentData;

namespace {

// Lower-case hex digits with no prefix and no zero padding: 0x960000BF gives "960000bf" and 0x15
// gives just "15". Callers that want a "0x" put it in front themselves.
QString notifyHex(uint32_t code)
{
    return QString::number(code, 16);
}

// Writes to the client log through the GlobalData instance; with no instance the line is dropped,
// so a callback may call this without checking for one.
void notifyClientLog(const QString& line)
{
    if (GlobalData* gd = GlobalData::instance())
        gd->clientLog(line);
}

} // namespace

// ---- connection state ----

uint32_t ZoltDataService::OnArdunConnected()
{
    qDebug() << "OnArdunConnected";
    // Tested at the moment of the callback: a logout that begins after the call below is queued
    // does not withdraw it.
    if (m_logoutInProgress) {
        qDebug() << "recv connected notify, when client is already logout.";
        return 0;
    }
    // The target is looked up by its name at run time, so renaming "connected" still compiles and
    // the call then fails with no more than a Qt warning. The same holds for the other
    // string-named calls below.
    QMetaObject::invokeMethod(this, "connected", Qt::QueuedConnection);
    return 0;
}

// Two states hold the notice back: a logout in progress drops it silently, and a session that is
// not logged in only logs it. The box gets 0 in each case, so the return value says nothing about
// which path ran.
uint32_t ZoltDataService::OnArdunDisconnected()
{
    qWarning() << "OnArdunDisconnected";
    if (m_logoutInProgress)
        return 0;
    if (isLoggedIn())
        QMetaObject::invokeMethod(this, "disconnected", Qt::QueuedConnection);
    else
        qDebug() << "recv disconnected notify, when client is already logout.";
    return 0;
}

uint32_t ZoltDataService::OnArdunConnectFail()
{
    qWarning() << "OnArdunConnectFail";
    if (m_logoutInProgress)
        return 0;
    if (isLoggedIn())
        QMetaObject::invokeMethod(this, "connectFailed", Qt::QueuedConnection);
    else
        qDebug() << "recv connect fail notify, when client is already logout.";
    return 0;
}

void ZoltDataService::onNotifyConnected()
{
    setConnectStatus(Connected);
}

void ZoltDataService::onNotifyDisconnected()
{
    setConnectStatus(Disconnected);
}

void ZoltDataService::onNotifyConnectFailed()
{
    setConnectStatus(ConnectFail);
    // A launch-URL start that never got its server's data has nothing the
    // agent could restore.
    if (isWebLogin() && !m_quickDataReady)
        emit sendCommandToAgent(ZoltWebSocketClient::AP_CLEAR_RESTORE_PARAM);
}

// ---- event logs, channel status, OSD ----

uint32_t ZoltDataService::OnLogReceived(const RealtimeEvent::LogList* list)
{
    // Events that come before the quick data is ready are dropped, not kept for later, as are
    // events during a logout or while m_noEvent is set.
    if (!list || !m_quickDataReady || m_logoutInProgress || m_noEvent)
        return 0;
    RealtimeEvent::LogList sorted = *list;
    // Oldest first within this batch. Entries with equal times keep their arrival order, and null
    // entries go to the front: the null test returns true only for null against non-null, which
    // keeps the ordering strict, as the sort requires. Times 5, null, 3 become null, 3, 5. Batches
    // are not merged with each other here.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (!a || !b)
            return !a && b;
        return a->date_time < b->date_time;
    });
    // Stored before the call is queued, so the GUI thread finds the batch whenever that call runs.
    m_pendingLogs.append(sorted);
    QMetaObject::invokeMethod(this, "notifyLog", Qt::QueuedConnection);
    return 0;
}

uint32_t ZoltDataService::OnChannelStatusReceived(const RealtimeEvent::ChannelStatusList* list)
{
    if (!list || !m_quickDataReady || m_logoutInProgress)
        return 0;
    m_pendingChannelStatus.append(*list);
    // A QTimer may only be started from its own thread, hence the call posted to the timer itself.
    // A running timer is left alone, so a steady flow of status notices shares one period and
    // cannot keep pushing the timeout back.
    QMetaObject::invokeMethod(&m_channelStatusTimer, videoplayer::HandOff([this] {
        if (!m_channelStatusTimer.isActive())
            m_channelStatusTimer.start();
    }));
    return 0;
}

uint32_t ZoltDataService::OnServerObjectUpdated(const ClientOsdDataObj* osd)
{
    if (!osd || m_logoutInProgress)
        return 0;
    // The queued call may run after this callback has returned, so it carries its own copy and not
    // the box's pointer.
    ClientOsdDataObj copy = *osd;
    // No connection type is given, so Qt picks: from a box thread the call is queued, while from
    // this object's own thread it would run at once, before the return.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([this, copy] { applyOsdEvent(copy); }));
    return 0;
}

// GUI-thread half of OnServerObjectUpdated. Type 1 sends a text to the listed cameras, type 2
// moves the robot cameras on the map data, and other types are only logged. Camera ids with no
// entry in the channel table are skipped.
void ZoltDataService::applyOsdEvent(const ClientOsdDataObj& osd)
{
    if (osd.type == 1) {
        for (const auto& cam : osd.cams) {
            QArdunChannel* ch = m_channelTable.value(QString::fromStdString(cam));
            // The text goes only to cameras whose timeline is visible at this moment; for the
            // others it is dropped, not held until the timeline is shown.
            if (ch && ch->timelineVisible())
                emit ch->osdMessage(osd.type, qlonglong(osd.utc_time), QString::fromStdString(osd.osd_text));
        }
    } else if (osd.type == 2) {
        for (const auto& cam : osd.robot_cams) {
            if (QArdunChannel* ch = m_channelTable.value(QString::fromStdString(cam))) {
                // The point holds gps_lo as x and gps_la as y; swapping them would still compile,
                // as both are plain numbers.
                ch->setGeoLocation(QPointF(osd.gps_lo, osd.gps_la));
                ch->setDirection(osd.direction);
            }
        }
    } else {
        qDebug() << "Unknown osd event" << osd.type;
    }
}

// The tests run in a fixed order: a photo search's answer first, since its control wants errors as
// well, then errors of the other searches, then task results. Moving the error test up would keep
// failed photo searches from their control.
uint32_t ZoltDataService::OnSearchResult(const IvaInfoObj* result)
{
    if (!result || m_logoutInProgress)
        return 0;
    // A photo search's answer (8001), an error one too: the face search
    // control reads the notice on the GUI thread, so a copy travels with the
    // queued call and is never written while the control reads the one
    // before. The control lives as long as the data service; a call queued
    // to it is dropped with it.
    if (result->notice_action == NoticeAction::kIvaFace) {
        // The cast gives null for a missing manager or one of another type, and the face control
        // may be null too; the answer is then dropped, and the return below still keeps it out of
        // the task path.
        auto* searches = qobject_cast<QArdunSearchManager*>(m_iface.searchManager);
        if (QArdunFaceSearchControl* face = searches ? searches->faceSearchControl() : nullptr) {
            videoplayer::postTo(face, [face, notice = *result] {
                face->takeIvaNotice(notice);
                face->onNotifyIvaInfo();
            });
        }
        return 0;
    }
    // Errors of the other searches end here with a log line; updateSearchResult is not called for
    // them.
    if (result->error_code != 0) {
        qDebug() << "search result error:" << QString::fromStdString(result->error_message) << result->error_code;
        return 0;
    }
    // A task result carries its task id (the dispatcher may leave the action
    // at its default).
    if (result->notice_action == NoticeAction::kIvaTaskResult || !result->task_id.empty()) {
        // Q_ARG copies the values into the queued event, so nothing refers to the box's result
        // afterwards. The types given must match the slot's parameters, which is checked only at
        // run time.
        QMetaObject::invokeMethod(this, "updateSearchResult", Qt::QueuedConnection,
                                  Q_ARG(QString, QString::fromStdString(result->task_id)),
                                  Q_ARG(QString, QString::fromStdString(result->status)),
                                  Q_ARG(int, result->progress));
    }
    return 0;
}

// The record is copied whole into the queued call. There the id decides: a task already listed is
// updated, an unknown one is added, so a task's first notice creates it and the following ones
// move its progress.
uint32_t ZoltDataService::OnExportByServerResult(const RealtimeEvent::ExportByServerResultObj* result)
{
    if (!result || m_logoutInProgress)
        return 0;
    // The task index belongs to the GUI thread, so whether this updates a
    // listed task or lists one the server started elsewhere is decided there.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([this, record = *result] {
                                  const QString id = QString::fromStdString(record.id);
                                  if (backgroundTask(id)) {
                                      // The folder shown is dest and folder joined by one slash:
                                      // "/export" and "day1" give "/export/day1", while an empty
                                      // folder leaves the slash at the end.
                                      updateExportByServerResult(
                                          id, QString::fromStdString(record.file_name),
                                          QString::fromStdString(record.dest) + QLatin1Char('/') +
                                              QString::fromStdString(record.folder),
                                          record.total_size, record.state, record.progress, record.error);
                                  } else {
                                      addExportByServerTask(record);
                                  }
                              }));
    return 0;
}

// Takes just the access token's text out of the record here; whether the session wants it is
// decided inside the queued call, where the login mode is read on the GUI thread.
uint32_t ZoltDataService::OnSidChanged(const DarosTokenData* tokens)
{
    if (!tokens)
        return 0;
    const QString sid = QString::fromStdString(tokens->access_token);
    // Only Center and network-OS sessions renew their session id this way.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([this, sid] {
                                  if (m_isFederate || m_nasOSType == Daros)
                                      setSessionId(sid);
                              }));
    return 0;
}

uint32_t ZoltDataService::OnServiceSubjectAdded(const std::string&, const std::string& serverID, const std::string&,
                                                bool)
{
    // A member server whose event log is to be read again: in the local
    // multi-server mode the control queries them one at a time.
    QPointer<QObject> control = m_localMultiServerControl;
    const QString id = QString::fromStdString(serverID);
    // The control is held through a QPointer, which turns null if the control is destroyed before
    // the call runs; the cast then yields null and the query is skipped.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([control, id] {
                                  if (auto* c = qobject_cast<QLocalMultiServerControl*>(control.data()))
                                      c->queueLogQuery(id);
                              }));
    return 0;
}

uint32_t ZoltDataService::OnLocalMultiServerNotify(const LocalMultiServerNotice* notice)
{
    // Handled on the GUI thread, where the control and its box pointer live.
    if (!notice)
        return 0;
    QPointer<QObject> control = m_localMultiServerControl;
    // Queued explicitly, so even a notice raised on the GUI thread is handled on a later turn of
    // the event loop and never inside the caller's own work.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([control, copy = *notice] {
                                  if (auto* c = qobject_cast<QLocalMultiServerControl*>(control.data()))
                                      c->onLocalMultiServerNotice(copy);
                              }),
                              Qt::QueuedConnection);
    return 0;
}

// ---- error codes ----

void ZoltDataService::requestRelogin()
{
    // The exchange sets the flag and returns its old value in one atomic step, so of several box
    // threads reporting an ended session only the first asks for a login. Nothing in this method
    // lowers the flag, so further calls do nothing while it stays set.
    if (m_agentCreateAbort.exchange(true))
        return;
    notifyClientLog(
        QStringLiteral("[Connection] Session ended and cannot be renewed without credentials, asking for re-login"));
    // The session id is emptied before the signal goes out, so a slot that reads it while handling
    // the result does not find the ended session's id.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([this] {
                                  setSessionId(QString());
                                  emit authenticationResult(0xD3000008);
                              }));
}

// Each error is first reported in general through notifyErrorCode and then, for some codes, gets a
// reaction of its own. The cases that only log need nothing more because that general report has
// already been queued.
uint32_t ZoltDataService::OnErrorCode(const FederateErrorRecord* error)
{
    if (!error || m_logoutInProgress)
        return 0;
    // The codes are compared as unsigned 32-bit values: a signed -1 becomes 0xFFFFFFFF, which has
    // its own case below.
    const uint32_t c = static_cast<uint32_t>(error->error_code);
    const QString message = QString::fromStdString(error->message);
    qDebug().noquote() << "DataServiceErr 0x" + notifyHex(c) << message << QString::fromStdString(error->request_id);
    // The client log takes connection errors only once the quick data is there; failures during
    // sign-in reach the debug output and the signal alone.
    if (m_quickDataReady)
        notifyClientLog(QStringLiteral("[Connection] Connection error: %1 %2").arg(notifyHex(c), message));
    QMetaObject::invokeMethod(this, videoplayer::HandOff([this, c] { emit notifyErrorCode(c); }));
    // Clears the session id and reports the code in one queued call, so nothing runs between the
    // two on the GUI thread. Unlike requestRelogin it has no once-only flag: each such error emits
    // again.
    auto authFailed = [this, c] {
        QMetaObject::invokeMethod(this, videoplayer::HandOff([this, c] {
                                      setSessionId(QString());
                                      emit authenticationResult(c);
                                  }));
    };
    switch (c) {
    case 0x96000015:
    case 0x96000018:
        qDebug() << "SID invalid";
        // Only a web login with neither a password nor a zid login asks for a new sign-in here,
        // because it holds nothing to renew the session with; for the other logins this case just
        // logs.
        if (m_isWebLogin && m_password.isEmpty() && !m_useZidLogin)
            requestRelogin();
        break;
    case 0x96000019: authFailed(); break;
    case 0xFFFFFFFF:
        // The searched text is itself 20 characters long, so the length test merely rules out
        // messages too short to contain it. The match is case-sensitive, and a message without it
        // causes no sign-out.
        if (error->message.size() >= 20 && error->message.find("authentication Error") != std::string::npos)
            authFailed();
        break;
    case 0x960000BA: qDebug() << "Ardun max session limit reached"; break;
    case 0x960000BD: qDebug() << "Ardun request queue limit reached"; break;
    case 0x960000BE: qDebug() << "App token invalid"; break;
    case 0x960000BF: qDebug() << "password is expired"; break;
    case 0x960000C0: qDebug() << "password will expired"; break;
    case 0xD2002100:
    case 0xD2017100: qDebug() << "Server Data Paser Error"; break;
    case 0xD2300001:
    case 0xD2300105:
        QMetaObject::invokeMethod(this, videoplayer::HandOff([this, c] { emit sidValidityChanged(c); }));
        break;
    case 0xD3000008: requestRelogin(); break;
    default:
        // The whole block 0x96000600 to 0x960006FF ends a metadata search: its last code becomes
        // Timeout and the rest become Finished, so 0x96000612 gives Finished.
        if (c >= 0x96000600 && c <= 0x960006FF) {
            qDebug() << "metadata error code";
            // The search status belongs to the GUI thread: the change is
            // queued there, never written from the box thread.
            const int status = c == 0x960006FF ? Timeout : Finished;
            QMetaObject::invokeMethod(this, videoplayer::HandOff([this, status] { emit searchStatusChanged(status); }));
        }
        break;
    }
    return 0;
}

// ---- notices ----

void ZoltDataService::dispatchFailover(const ArdunServerInfo& r)
{
    // A reference into the box's record, valid only during this callback; what must outlast it is
    // copied into m_serverInfo and the tables below.
    const auto& f = r.failover_takeover;
    const QString spareId = QString::fromStdString(f.spare_autonomy_id);
    const QString spareAddr = QString::fromStdString(f.spare_server_ipaddr);
    const QString activeId = QString::fromStdString(f.active_autonomy_id);
    {
        QMutexLocker lock(&m_serverInfoMutex);
        m_serverInfo.failover_takeover = f;
    }
    qDebug() << "notify Failover type:" << f.type << "spare server:" << spareAddr << spareId
             << "active server:" << QString::fromStdString(f.active_server_ipaddr) << activeId
             << "NoticeReason action:" << r.notice_reason.action << "spareDataReady:" << m_spareDataReady.load();
    // The pairing tables are touched only once the spare data is ready and the notice names both
    // the spare's id and its address. Otherwise just the stored record changes, and the status
    // call at the end is queued all the same.
    if (m_spareDataReady && !spareId.isEmpty() && !spareAddr.isEmpty()) {
        // Box threads of a Center session report at once: the tables change
        // under their own mutex, which is released before the box is called.
        int call = 0; // 1 take over, 2 release
        {
            QMutexLocker lock(&m_failoverMutex);
            // The first notice about a spare server creates its entry, later ones overwrite it.
            // The reference stays inside the lock's scope, since another thread's insert could
            // move the entry.
            SpareRecord& rec = m_spareTable[spareId];
            rec.takingOver = f.type == 1;
            rec.status = f.type == 1 ? 4 : 0;
            rec.activeId = activeId;
            // A window of 60 seconds centred on the notice's arrival: at second 1000 it runs from
            // 970 to 1030. It is based on this machine's clock, not on a time from the server.
            rec.windowStart = QDateTime::currentSecsSinceEpoch() - 30;
            rec.windowEnd = rec.windowStart + 60;
            rec.spareId = spareId;
            rec.spareAddress = spareAddr;
            rec.sparePort = f.spare_server_port;
            // The takeover table maps an active server to the spare standing in for it. A repeated
            // takeover stores the same pair and calls the box again; a release calls it only if a
            // pair was removed, so a second release leaves call at 0 and the box alone.
            if (f.type == 1) {
                m_takeoverTable[activeId] = spareId;
                call = 1;
            } else if (m_takeoverTable.remove(activeId) > 0) {
                call = 2;
            }
        }
        // On the box's thread: held, as a logout may release the box now.
        if (const FederateBoxRef box = federateBoxRef(); box && call)
            box->getRuleServerByServerGuid(f.active_autonomy_id, call == 1);
        if (call == 1)
            qDebug() << "add paired takeover server!!! active server:" << activeId << "spare server:" << spareId;
        else if (call == 2)
            qDebug() << "erase paired takeover server!!! active server:" << activeId << "spare server:" << spareId;
    }
    QMetaObject::invokeMethod(this, "onNotifyFailoverStatus", Qt::QueuedConnection, Q_ARG(int, 11));
}

// The notice's type picks the case and its action number the variant. The usual pattern is to copy
// the needed part under its mutex, then queue the slot that reads it; queueing first could let the
// slot read the old data. The box gets 0 for unknown types too.
uint32_t ZoltDataService::OnFederateBoxDataReady(ArdunServerInfo* info)
{
    if (!info || m_logoutInProgress)
        return 0;
    const ArdunServerInfo& r = *info;
    const int type = r.notice_reason.type;
    const int reason = r.notice_reason.action;
    // Plain server information and the loading notices (12001) are kept out of the log; the rest
    // are written with their type's name, or "unknown" when the enum has no key for the number.
    if (type != Server_Info && reason != 12001) {
        const char* key = QMetaEnum::fromType<NoticeType>().valueToKey(type);
        qDebug().noquote() << QString::fromStdString(r.system_information.server.server_id) << "notify"
                           << (key ? key : "unknown") << reason;
    }
    // Queued explicitly, so the slot never runs inside this function. Several cases rely on that,
    // as they queue while still holding a mutex the slot may take.
    auto queue = [this](const char* slot) { QMetaObject::invokeMethod(this, slot, Qt::QueuedConnection); };
    switch (type) {
    case Quick_Data: {
        {
            // Copied part by part and not as a whole record, so what other notices stored, such as
            // access rights and the failover group, survives a quick-data notice.
            QMutexLocker lock(&m_serverInfoMutex);
            m_serverInfo.federation_list = r.federation_list;
            m_serverInfo.channel_information.channel_list = r.channel_information.channel_list;
            m_serverInfo.channel_information.mobile_list = r.channel_information.mobile_list;
            m_serverInfo.channel_information.removed_channel_list = r.channel_information.removed_channel_list;
            m_serverInfo.channel_information.failover_channel_list = r.channel_information.failover_channel_list;
            m_serverInfo.system_information = r.system_information;
        }
        queue("updateQuickData");
        if (!m_isFederate)
            break;
        // A member server's services go to its own object.
        queueAutonomySupportService({r.system_information.server.server_id, r.system_information.server.services});
        // With failover supported, the status work starts on the GUI thread through
        // onNotifyFailoverStatus; without it, the channel status is queried directly from this
        // thread.
        if (r.system_information.server.is_support_failover)
            QMetaObject::invokeMethod(this, "onNotifyFailoverStatus", Qt::QueuedConnection, Q_ARG(int, 2));
        else
            queryChannelStatus();
        break;
    }
    case Server_Info:
        if (reason == 12001) {
            const auto& l = r.system_information.server.server_loading;
            const float idle = l.idle_pcnt;
            // A negative reading becomes 0 before the cast to unsigned; without the clamp, -1
            // would turn into 18446744073709551615.
            const uint64_t available = uint64_t(std::max<int64_t>(0, l.mem_available));
            const uint64_t total = uint64_t(std::max<int64_t>(0, l.mem_total));
            QMetaObject::invokeMethod(this, videoplayer::HandOff([this, idle, available, total] {
                                          updateServerLoadingInfo(idle, available, total);
                                      }));
            break;
        }
        if (reason == 12002) {
            QMutexLocker lock(&m_serverInfoMutex);
            m_serverInfo.system_information.server.passwd_info = r.system_information.server.passwd_info;
            // Posted with m_serverInfoMutex still held. updatePasswordInfo locks the same mutex,
            // so a direct call here would deadlock; the queued one runs later on the GUI thread
            // and waits for the lock at worst.
            queue("updatePasswordInfo");
            break;
        }
        {
            QMutexLocker lock(&m_serverInfoMutex);
            // Any other action replaces the whole server record, including the password list that
            // 12002 updates on its own.
            m_serverInfo.system_information.server = r.system_information.server;
        }
        queue("updateServerInfo");
        break;
    case Time_Information: {
        QMutexLocker lock(&m_serverInfoMutex);
        m_serverInfo.system_information.time_information = r.system_information.time_information;
    }
        queue("updateTimezone");
        break;
    case Channel_List:
        if (reason == 0) {
            {
                QMutexLocker lock(&m_serverInfoMutex);
                // A full list replaces the channel and mobile lists only; the removed and failover
                // lists stay as they are.
                m_serverInfo.channel_information.channel_list = r.channel_information.channel_list;
                m_serverInfo.channel_information.mobile_list = r.channel_information.mobile_list;
            }
            queue("updateChannelAll");
        } else if (reason == 3000) {
            m_pendingCameraChanges.append(r.channel_information.channel_list);
            queue("onNotifyCameraChange");
            // A member's quick data after its first load reaches us as this
            // change list, with the member's own server object: its service
            // table (NATS, AI commands) is the only one its object gets.
            const auto& sender = r.system_information.server;
            // An empty sender id is accepted only in the local multi-server mode; elsewhere such a
            // notice adds no service table.
            if (!sender.server_id.empty() || inLocalMultiServerMode())
                queueAutonomySupportService({sender.server_id, sender.services});
        } else if (reason == 3100) {
            // Stream changes: each entry names its channel, a result code and
            // the channel's streams now.
            m_pendingStreamChanges.append(r.channel_information.channel_list);
            // One run of onNotifyStreamChange drains the pending store until it is empty, so after
            // a burst the later queued runs may find nothing left and just return.
            queue("onNotifyStreamChange");
        }
        break;
    case Access_Right: {
        // One branch is a temporary, so the expression makes a temporary string either way;
        // binding it to the const reference keeps it alive to the end of this block. An empty name
        // list gives an empty name.
        const std::string& u =
            r.access_right.username_list.empty() ? std::string() : r.access_right.username_list.front();
        const QString user = QString::fromStdString(u);
        // Another user's rights never apply to this session, whatever kind of
        // login it is.
        // (This is a box thread: the session's names are read under their lock.)
        const QString own = username();
        const QString replied = loginReplyUsername();
        // An empty name on either side counts as a match. The session's name is compared without
        // regard to case, so "Admin" fits "admin", while the name from the login reply must match
        // exactly.
        const bool mine =
            own.isEmpty() || user.isEmpty() || user.compare(own, Qt::CaseInsensitive) == 0 || user == replied;
        if (!mine) {
            qWarning().noquote() << QStringLiteral("Ignore other user [%1] access right update. %2 %3")
                                        .arg(user, own, replied);
            // Leaves before the store below, so the rights already held stay in force.
            break;
        }
        {
            QMutexLocker lock(&m_serverInfoMutex);
            m_serverInfo.access_right = r.access_right;
        }
        QMetaObject::invokeMethod(this, "notifyAccessRightUpdate", Qt::QueuedConnection);
        break;
    }
    case View_Layout:
        // The full list (5000), or changes of single views (5002, 5004).
        if (reason == 5000) {
            setViewRecordList(r.view);
            queue("updateViewAll");
        } else if (reason == 5999) {
            // A member's own views, merged once the member notices of the
            // sign-in have come (the timer restarts with each).
            // The member's box entity names itself as the notice's server.
            auto notice = std::make_shared<LocalViewNotice>();
            notice->memberGUID = QString::fromStdString(r.system_information.server.server_id);
            // Without a view record the notice still goes on with an empty list:
            // onNotifyLoaclMultiViewChanged notes the member's arrival and can create its folder
            // even when there are no views to copy.
            if (r.view)
                notice->views = r.view->view_list;
            m_pendingLocalViewNotices.append({notice});
            // qOverload picks the start() without arguments, which keeps the timer's set interval.
            // It is queued to the timer because a QTimer cannot be started from another thread.
            QMetaObject::invokeMethod(&m_localMultiViewTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        } else if ((reason == 5002 || reason == 5004) && r.view) {
            m_pendingViewChanges.append(r.view->view_list);
            queue("onNotifyViewChanged");
        }
        break;
    case EMap:
        // The full list (7000), changes of single e-maps (7002; 7004 a
        // rename), or a changed picture (7005).
        if (reason == 7000) {
            setEMapRecordList(r.emap);
            queue("updateEMapAll");
        } else if ((reason == 7002 || reason == 7004) && r.emap) {
            // Copies the list of pointers, not the e-maps: for 7002 the entries remain shared with
            // the box's record, so they must not be changed here.
            auto list = r.emap->emap_list;
            if (reason == 7004) {
                // A rename: the entries are copied before their change field
                // is set, the box may still hold the record.
                for (auto& e : list)
                    if (e) {
                        e = std::make_shared<UserAddedResource::EMap::EMapObj>(*e);
                        e->retrieve = 0x10000000;
                    }
            }
            m_pendingEmapChanges.append(list);
            queue("onNotifyEMapChanged");
        } else if (reason == 7005 && r.emap && !r.emap->emap_list.empty() && r.emap->emap_list.front() &&
                   r.emap->emap_list.front()->retrieve == 2) {
            // Only the first entry is looked at, and only its guid travels on; any further entries
            // in the notice are ignored.
            const QString guid = QString::fromStdString(r.emap->emap_list.front()->guid);
            QMetaObject::invokeMethod(this, videoplayer::HandOff([this, guid] { refreshEMapImage(guid); }),
                                      Qt::QueuedConnection);
        }
        break;
    case Calendar_list: {
        QMutexLocker lock(&m_serverInfoMutex);
        // Each answer is added with its command id, so several calendar answers can wait side by
        // side and still be told apart.
        m_calendarNotices.push_back({QString::fromStdString(r.notice_reason.command_id), r.calendar_list});
    }
        QMetaObject::invokeMethod(this, "notifyCalendarUpdate", Qt::QueuedConnection);
        break;
    case Fisheye_Support: QMetaObject::invokeMethod(this, "fisheyeSupportTableChanged", Qt::QueuedConnection); break;
    case Removed_Channel_List:
        if (reason == 0) {
            {
                QMutexLocker lock(&m_serverInfoMutex);
                m_serverInfo.channel_information.removed_channel_list = r.channel_information.removed_channel_list;
            }
            QMetaObject::invokeMethod(this, "updateRemovedChannel", Qt::QueuedConnection);
        } else if (reason == 24001) {
            {
                QMutexLocker lock(&m_serverInfoMutex);
                auto& list = m_serverInfo.channel_information.failover_channel_list;
                // Added to the end of the stored list with no check for duplicates. The list is
                // replaced as a whole only by the next quick data.
                list.insert(list.end(), r.channel_information.failover_channel_list.begin(),
                            r.channel_information.failover_channel_list.end());
            }
            // Starting a running QTimer restarts it, so a burst of these notices is handled once,
            // after the last of them; the channel status timer above does the opposite.
            QMetaObject::invokeMethod(this, videoplayer::HandOff([this] { m_failoverChannelTimer.start(); }),
                                      Qt::QueuedConnection);
        }
        break;
    case Failover:
        // 11001 carries nothing that is stored and just raises a signal, 11002 stores the group
        // first, and any other action is treated as a takeover or release.
        if (reason == 11001) {
            QMetaObject::invokeMethod(this, "failoverGroupChanged", Qt::QueuedConnection);
        } else if (reason == 11002) {
            {
                QMutexLocker lock(&m_serverInfoMutex);
                m_serverInfo.failover_group = r.failover_group;
            }
            queue("onNotifyProVodizFailoverStatus");
        } else {
            dispatchFailover(r);
        }
        break;
    case Ptz_List:
        m_pendingPtz.append(r.ptz_info_list);
        queue("onNotifyPTZInfoUpdate");
        break;
    case Bookmark:
        if (reason == 6000 && r.metadata && !r.metadata->metadata_list.empty()) {
            {
                QMutexLocker lock(&m_serverInfoMutex);
                m_serverInfo.metadata = r.metadata;
                // The record above keeps just the newest page, while this list keeps each one, so
                // pages arriving faster than the GUI thread reads them are not lost. Both change
                // under one lock.
                m_pendingBookmarkPages.append(r.metadata);
            }
            queue("onNotifyBookmarkAllData");
        } else if (reason == 6002) {
            // A page of a client search: for the control whose search it is.
            auto* manager = qobject_cast<QArdunSearchManager*>(m_iface.searchManager);
            // Without a manager the kind falls back to NoSearch, which selects no control; the
            // page is then dropped with the warning below.
            const int kind = manager ? int(manager->searchType()) : int(QArdunSearchManager::NoSearch);
            QArdunMetaDataControl* control = kind == QArdunSearchManager::Bookmark         ? manager->bookmarkControl()
                                             : kind == QArdunSearchManager::MetaDataSearch ? manager->metaDataControl()
                                                                                           : nullptr;
            if (!control) {
                qWarning() << "ERROR!!! wrong meta data query type:" << kind;
            } else {
                const QString server = QString::fromStdString(r.system_information.server.server_id);
                control->storeMetaDataTypes(r.metadata, QString::fromStdString(r.notice_reason.command_id),
                                            inLocalMultiServerMode() ? server : QString());
                QMetaObject::invokeMethod(control, "onNotifyMetaData", Qt::QueuedConnection);
            }
        } else if (reason == 6001 && r.metadata) {
            // The server's metadata types, into the metadata control's store of that server.
            auto* manager = qobject_cast<QArdunSearchManager*>(m_iface.searchManager);
            if (QArdunMetaDataControl* control = manager ? manager->metaDataControl() : nullptr) {
                const QString server = QString::fromStdString(r.system_information.server.server_id);
                // Outside the local multi-server mode the key is empty, so the types share one
                // entry. The slot is given the same key, which is how it finds the entry just
                // written.
                const QString key = inLocalMultiServerMode() ? server : QString();
                {
                    QMutexLocker lock(&control->mutex());
                    control->metaDataTypesFor(key)->zudav_list = r.metadata->zudav_list;
                }
                QMetaObject::invokeMethod(control, "onNotifyMetaDataType", Qt::QueuedConnection, Q_ARG(QString, key));
            }
        }
        break;
    case Event_Rule: QMetaObject::invokeMethod(this, "notifyEventRuleChanged", Qt::QueuedConnection); break;
    case SIP_Info: queueSipNotice(r.sip_info); break;
    case Watermark_Info:
        queueWatermarkNotice(QString::fromStdString(r.notice_reason.command_id), r.watermark_changes);
        break;
    case Autonomy_list: onAutonomyListNotice(reason); break;
    case Center_User_Disabled: {
        QString snt;
        {
            QMutexLocker lock(&m_sidMutex);
            snt = m_sntCode;
        }
        // An empty code never matches. Without that test, a session with no code would be ended by
        // a notice whose token is empty too.
        if (!snt.isEmpty() && QString::fromStdString(r.token) == snt) {
            qDebug() << "recv cneter user disabled. ready to logout";
            QMetaObject::invokeMethod(this, videoplayer::HandOff([this] { emit sidValidityChanged(0xD2300119); }));
        } else {
            qDebug() << "recv another cneter user disabled. skip this notify.";
        }
        break;
    }
    default: break;
    }
    return 0;
}

uint32_t ZoltDataService::OnRecordingCodecInfoReady(const LongResponseData::TimelineList* list)
{
    if (!list || list->empty())
        return 0;
    // The first entry's action decides for the whole list: with 19001 all entries go to the codec
    // store, otherwise, or when the first entry is null, all are timeline results.
    if (list->front() && list->front()->action == 19001) {
        QMutexLocker lock(&m_codecMutex);
        m_pendingCodecInfos.insert(m_pendingCodecInfos.end(), list->begin(), list->end());
        QMetaObject::invokeMethod(this, "onRecordingCodecInfoReady", Qt::QueuedConnection);
        return 0;
    }
    {
        // The answered requests are struck off by command id before their results are stored, each
        // step under its own mutex. The two locks are never held together, so no lock order has to
        // be kept between them.
        QMutexLocker lock(&m_timelineRequestsMutex);
        for (const auto& r : *list)
            if (r)
                m_pendingTimelineRequests.remove(QString::fromStdString(r->command_id));
    }
    {
        QMutexLocker lock(&m_timelineResultsMutex);
        m_pendingTimelineResults.insert(m_pendingTimelineResults.end(), list->begin(), list->end());
    }
    // Emitted from the calling thread once both locks are released: a slot connected directly runs
    // right here and can take the results mutex without deadlock.
    emit notifyTimelineInfo();
    return 0;
}

