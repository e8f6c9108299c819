/*
 * Runs face searches by name, key, stranger or photo, turns the replies into rows of a tree model
 * and then fetches the photos those rows need. A search builds m_query, sends it through
 * runAndWait and hands the reply to procesFaceSearchResult; by name, the matching names are
 * offered first, and by photo, a separate notice brings candidate profiles to choose from before
 * the query goes out. runAndWait spins a nested event loop on the GUI thread, so other methods can
 * run during each wait. That is why m_queryGeneration is compared afterwards and a timed-out reply
 * is left unread. Single result photos are the exception: they are posted without waiting and
 * answered by a signal.
 */
#include "search/qardunfacesearchcontrol.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltconcurrentrun.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunfacesearchitem.h"
#include "sessionbox/ifederatebox.h"
#include "videoplayer/threadhandoff.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <set>

using namespace ArdunAgentData;

namespace {

// Longest wait for one server call, in milliseconds. Each runAndWait reads it anew, so a change
// applies from the next call on.
std::atomic<int> g_waitLimitMs{60000};

std::string std8(const QString& s)
{
    return s.toStdString();
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Deletes objects a second after they left a list, once the views that
// showed them have let go.
template <class T> void deleteLater1s(QObject* owner, const QList<T*>& objects)
{
    if (objects.isEmpty())
        return;
    // Weak pointers, because an object may be deleted some other way within the second. The timer
    // has the owner as its context, so it does not fire once the owner is gone.
    QList<QPointer<T>> held;
    for (T* o : objects)
        held.append(o);
    QTimer::singleShot(1000, owner, [held] {
        for (const QPointer<T>& o : held)
            if (o)
                o->deleteLater();
    });
}

QImage decodeBase64Picture(const std::string& text)
{
    // Text that does not decode to a known image format gives a null QImage, not an error.
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(text)));
}

// The profile photo id of a photo-search match.
QString profilePhotoId(const QString& key)
{
    // Key k1 gives k1Photo. This form is used for m_profilePhotos only; fetched photos have ids
    // ending in _photo and live in m_downloadedPhotos.
    return QArdunFaceSearchControl::normalisedPhotoId(key + QStringLiteral("Photo"));
}

} // namespace

// ---- profile entry ----

QArdunFaceSearchProfile::QArdunFaceSearchProfile(const QString& providerID, const QString& description,
                                                 const QString& profileID, const QString& profileKey,
                                                 const QString& profileName, const QString& groupID,
                                                 const QString& groupName, const QString& type,
                                                 const QString& photoGuid, double score, QObject* parent)
    : QObject(parent), m_providerID(providerID), m_description(description), m_profileID(profileID),
      m_profileKey(profileKey), m_profileName(profileName), m_groupID(groupID), m_groupName(groupName), m_type(type),
      m_photoGuid(photoGuid), m_score(score)
{
}

// ---- control ----

QArdunFaceSearchControl::QArdunFaceSearchControl(QObject* parent) : QArdunSearchBaseControl(parent)
{
    m_model = new TreeModel(QStringList{QStringLiteral("Name")}, this);
    // The box hands result photos over by a queued signal.
    qRegisterMetaType<std::shared_ptr<AiAskResultPhotoResponseData>>(
        "std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>");
}

void QArdunFaceSearchControl::setWaitLimitMs(int ms)
{
    // Zero or a negative value brings back the default of 60 seconds, so a wait cannot be set to
    // end at once or run without limit.
    g_waitLimitMs.store(ms > 0 ? ms : 60000);
}

int QArdunFaceSearchControl::waitLimitMs()
{
    return g_waitLimitMs.load();
}

QString QArdunFaceSearchControl::escapeQueryText(const QString& text)
{
    QString out = text;
    // Backslashes must go first. The text a"b becomes a\"b; with the two steps swapped, the
    // backslash just added for the quote would be doubled and the quote left bare.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return out;
}

QString QArdunFaceSearchControl::normalisedPhotoId(const QString& raw)
{
    // Photo ids pass through here before they serve as keys of m_downloadedPhotos and
    // m_profilePhotos. Storing and looking up must both use this form, or a photo already held
    // would not be found.
    return QUrl::fromEncoded(raw.toLatin1()).url();
}

QQmlListProperty<QArdunFaceSearchProfile> QArdunFaceSearchControl::facesearchProfileList()
{
    // The property reads m_profiles in place, not a copy, so code that changes the list has to
    // emit the change signal itself.
    return QQmlListProperty<QArdunFaceSearchProfile>(this, &m_profiles);
}

QQmlListProperty<QArdunFaceSearchProfile> QArdunFaceSearchControl::facesearchSelectedProfileList()
{
    return QQmlListProperty<QArdunFaceSearchProfile>(this, &m_selectedProfiles);
}

void QArdunFaceSearchControl::setFaceSearchModel(TreeModel* model)
{
    if (model == m_model)
        return;
    // The former model is not deleted here; the one made in the constructor stays a child of this
    // control. Other methods use m_model without a null test, so it has to be a real model.
    m_model = model;
    emit faceSearchModelChanged();
}

void QArdunFaceSearchControl::setFaceSerachType(FaceSerachType type)
{
    if (type == m_faceSerachType)
        return;
    m_faceSerachType = type;
    emit faceSerachTypeChanged();
}

void QArdunFaceSearchControl::setHasFaceSearchPhoto(bool on)
{
    if (on == m_hasFaceSearchPhoto)
        return;
    m_hasFaceSearchPhoto = on;
    emit hasfaceSearchPhotoChanged();
}

void QArdunFaceSearchControl::setTargetPersonName(const QString& name)
{
    if (name == m_targetPersonName)
        return;
    m_targetPersonName = name;
    emit targetPersonNameChanged();
}

void QArdunFaceSearchControl::setResultPersonCount(unsigned int n)
{
    if (n == m_resultPersonCount)
        return;
    m_resultPersonCount = n;
    emit resultPersonCountChanged();
}

bool QArdunFaceSearchControl::hasBox() const
{
    ZoltDataService* ds = ZoltDataService::instance();
    // The reference is taken only to test it. Callers that go on to send something take their own
    // through runAndWait or federateBoxRef.
    return ds && ds->federateBoxRef();
}

bool QArdunFaceSearchControl::underManager() const
{
    // Searches are sent only for a control whose parent is the search manager, since
    // markFaceSearch has to tell that manager which kind of search is running.
    return qobject_cast<QArdunSearchManager*>(parent()) != nullptr;
}

void QArdunFaceSearchControl::markFaceSearch()
{
    if (auto* manager = qobject_cast<QArdunSearchManager*>(parent()))
        manager->setSearchType(QArdunSearchManager::FaceSearch);
}

// The call runs on the pool with its own box reference; its end is posted
// back to the GUI thread as a hand-off of ours (ordered for a thread checker
// too), where it ends the wait if the wait still runs. A wait that ended
// early leaves the call to finish against records only it still holds.
QArdunFaceSearchControl::WaitEnd QArdunFaceSearchControl::runAndWait(const std::function<uint32_t(IFederateBox*)>& call,
                                                                     uint32_t* code)
{
    ZoltDataService* ds = ZoltDataService::instance();
    // Holding a reference of its own keeps the box usable for the whole call, even if the service
    // drops its reference at logout meanwhile.
    FederateBoxRef box = ds ? ds->federateBoxRef() : FederateBoxRef();
    if (!box)
        return WaitEnd::SessionEnded;
    // Shared by the waiting frame and the posted hand-off, because the call may outlast this
    // function. Only the GUI thread touches it after the post: the pool passes its result on by
    // value.
    struct CallState {
        bool done = false;
        uint32_t code = 0;
        QPointer<QEventLoop> loop;
    };
    auto state = std::make_shared<CallState>();
    QEventLoop loop;
    state->loop = &loop;
    QObject* app = QCoreApplication::instance();
    zoltPoolPostOnBox(box, [call, state, app](IFederateBox* b) {
        const uint32_t r = call(b);
        // Posted to the application object and not to this control, so the hand-off needs nothing
        // of the control when it finally runs.
        videoplayer::postTo(app, [state, r] {
            state->done = true;
            state->code = r;
            if (state->loop)
                state->loop->quit();
        });
        return r;
    });
    bool quitting = false;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A change of the login state ends the wait early; which end it was is worked out after the
    // loop from the state itself.
    const QMetaObject::Connection loginChange = connect(ds, &ZoltDataService::isLoggedInChanged, &loop, &QEventLoop::quit);
    const QMetaObject::Connection quit = connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, [&] {
        quitting = true;
        loop.quit();
    });
    timer.start(waitLimitMs());
    // User input is held back during the wait, but timers, queued calls and signals still run.
    // Members may therefore have changed by the time this returns, so callers keep local copies of
    // what they need afterwards.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(loginChange);
    disconnect(quit);
    // From here a late hand-off finds no loop to quit and merely fills in the shared state.
    state->loop = nullptr;
    if (state->done) {
        if (code)
            *code = state->code;
        // An answer that arrives together with a logout counts as the end of the session, so
        // callers do not show results of a session that is gone.
        if (ds->isLoggedIn())
            return WaitEnd::Answered;
    }
    if (quitting || !ds->isLoggedIn())
        return WaitEnd::SessionEnded;
    // The call may still be running and writing to its reply after this, so a caller that gets
    // TimedOut must not read that reply.
    return WaitEnd::TimedOut;
}

// ---- building and sending queries ----

void QArdunFaceSearchControl::resolveChannels(const QString& resourceType, const QStringList& resourceList,
                                              const QString& autonomyID)
{
    // An empty list together with a non-empty resource type means the scope holds no channel;
    // queryFaceSearch then ends the search without asking the server.
    m_channelList = QArdunMetaDataControl::scopeChannels(resourceType, resourceList, autonomyID);
}

void QArdunFaceSearchControl::buildFaceQueryData(const QDateTime& start, const QDateTime& end, qlonglong timeDiff,
                                                 const QString& resourceType, const QStringList& resourceList,
                                                 int agePeriod, const QString& sex, int startConfidence,
                                                 int endConfidence, const QString& autonomyID)
{
    // A new object for each search, not a reset of the old one: a call still running on the pool
    // keeps reading the query it was given.
    m_query = std::make_shared<AiQueryData>();
    // Lets sendFaceQuery recognise that the reply it waited for belongs to a search replaced in
    // the meantime.
    ++m_queryGeneration;
    resolveChannels(resourceType, resourceList, autonomyID);
    AiQueryData& q = *m_query;
    q.function_name = "FaceRecognition";
    // The word none means no filter by sex and is sent as an empty string.
    q.gender = sex == QLatin1String("none") ? std::string() : std8(sex);
    for (const QString& ch : m_channelList)
        q.channel_guid_list.push_back(std8(ch));
    q.start_time_stamp = std::to_string(start.toMSecsSinceEpoch());
    // One second is added so that the last second of the range is covered: an end of 5000 ms is
    // sent as 6000. queryFaceSearch keeps the same widened end in m_smartSearchEndTime.
    q.end_time_stamp = std::to_string(end.toMSecsSinceEpoch() + 1000);
    // The offset is the number of results already received, which is how queryNextFaceSearch pages
    // as well.
    q.start = m_smartSearchReceivedCount;
    q.limit = m_smartSearchLimit;
    q.age_band = agePeriod;
    q.start_confidence = startConfidence;
    q.end_confidence = endConfidence;
    // Three cases: -1 sends the word empty, 0 and other values below 1 send an empty string, and a
    // value such as 5 is sent as the text 5.
    if (timeDiff == -1)
        q.time_diff = "empty";
    else if (timeDiff < 1)
        q.time_diff.clear();
    else
        q.time_diff = std::to_string(timeDiff);
}

bool QArdunFaceSearchControl::queryFaceSearch(QString userName, QString userKey, bool isStranger, QDateTime start,
                                              QDateTime end, qlonglong timeDiff, bool specifyTime,
                                              QString resourceType, QStringList resourceList, int agePeriod,
                                              QString sex, int startConfidence, int endConfidence, QString autonomyID)
{
    // In a search by name the typed text is already the target's name. By key, the name is taken
    // later from the results or from the photo reply.
    if (!userName.isEmpty() && m_faceSerachType == ByName)
        setTargetPersonName(userName);
    setSmartSearchKeyWord(userName);
    // An empty name or key still makes a one-element list here; the list version skips empty
    // entries, so it does not reach the query.
    return queryFaceSearch(QStringList{userName}, QStringList{userKey}, isStranger, start, end, timeDiff, specifyTime,
                           resourceType, resourceList, agePeriod, sex, startConfidence, endConfidence, autonomyID);
}

bool QArdunFaceSearchControl::queryFaceSearch(QStringList userNameList, QStringList userKeylList, bool isStranger,
                                              QDateTime start, QDateTime end, qlonglong timeDiff, bool specifyTime,
                                              QString resourceType, QStringList resourceList, int agePeriod,
                                              QString sex, int startConfidence, int endConfidence, QString autonomyID)
{
    // Checked before the status changes, so a call without a session does not leave the search
    // shown as running.
    if (!hasBox())
        return false;
    setSearchStatus(Searching);
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    std::vector<std::string> keys;
    std::vector<std::string> names;
    for (const QString& k : userKeylList) {
        if (k.isEmpty())
            continue;
        qDebug() << "queryFaceSearch userKey:" << k;
        // Keys and names are escaped before they enter the query. appendSelectedProfileList
        // escapes the keys it collects in the same way.
        keys.push_back(std8(escapeQueryText(k)));
    }
    for (const QString& n : userNameList) {
        if (n.isEmpty())
            continue;
        qDebug() << "queryFaceSearch userName:" << n;
        names.push_back(std8(escapeQueryText(n)));
    }
    // Must be set before buildFaceQueryData, which copies it into the query as the page size.
    m_smartSearchLimit = 20;
    buildFaceQueryData(start, end, timeDiff, resourceType, resourceList, agePeriod, sex, startConfidence,
                       endConfidence, autonomyID);
    m_query->person_name = names;
    m_query->person_key = keys;
    m_query->registered = !isStranger;
    m_autonomyID = autonomyID;
    m_smartSearchTimeDiff = timeDiff;
    m_smartSearchStartTime = start.toMSecsSinceEpoch();
    m_smartSearchEndTime = end.toMSecsSinceEpoch() + 1000;
    m_smartSearchSpecifyTime = specifyTime;
    qDebug() << "queryFaceSearch"
             << "resourceType:" << resourceType << "ttStartTime:" << qs(m_query->start_time_stamp)
             << "ttEndTime:" << qs(m_query->end_time_stamp) << "timeDiff:" << timeDiff << "agePeriod:" << agePeriod
             << "sex:" << sex << "startConfidence:" << startConfidence << "endConfidence:" << endConfidence
             << "start:" << 0 << "limit:" << m_smartSearchLimit << "isStranger:" << isStranger;
    for (const QString& ch : m_channelList)
        qDebug() << "queryFaceSearch channel:" << ch;
    // Without a resource type an empty channel list is allowed and the query goes out with no
    // channels named. With a type, an empty list means there is nothing to search, so the search
    // ends here.
    if (resourceType.isEmpty() || !m_channelList.isEmpty()) {
        // The outcome is not passed on: true tells the caller that a query was tried, while its
        // end shows in the search status and the signals.
        startFaceQuery();
        return true;
    }
    setSearchStatus(Finished);
    return false;
}

bool QArdunFaceSearchControl::startFaceQuery()
{
    // Only a search by name takes two steps. The matching names are fetched and announced first,
    // and the query itself goes out when queryBySelectedNameList is called with the chosen ones.
    // Until then the search stays in the Searching state.
    if (m_faceSerachType != ByName)
        return sendFaceQuery();
    auto reply = std::make_shared<AiQueryPresonNameListResponseData>();
    // The name list is looked at only after a successful call; after a time-out the pool could
    // still be filling it.
    if (!queryFaceSearchPersonNameList(m_query, reply) || reply->person_name_list.empty()) {
        setSearchStatus(Finished);
        return false;
    }
    QStringList names;
    for (const std::string& n : reply->person_name_list)
        names.append(qs(n));
    emit facesearchNameListNotify(names);
    return true;
}

bool QArdunFaceSearchControl::sendFaceQuery()
{
    if (!underManager() || !hasBox())
        return false;
    markFaceSearch();
    if (!m_query) {
        setSearchStatus(Finished);
        qDebug() << "queryFaceSearch error param is null";
        return false;
    }
    // Both are copied before the wait, because a search started from the nested event loop
    // replaces m_query and raises m_queryGeneration.
    const std::shared_ptr<AiQueryData> query = m_query;
    const quint64 generation = m_queryGeneration;
    auto reply = std::make_shared<AiQueryResponseData>();
    const uint32_t seq = ZoltDataService::instance()->nextRequestId();
    // The lambda captures the query and the reply by value as shared pointers, so they outlive
    // this function if the wait ends first.
    const WaitEnd end = runAndWait([seq, query, reply](IFederateBox* b) { return b->AiQuery(seq, query, reply); });
    if (end == WaitEnd::SessionEnded) {
        qDebug() << "logout!!! skip query face search";
        return false;
    }
    if (end == WaitEnd::TimedOut) {
        qDebug() << "queryFaceSearch timed out after" << waitLimitMs() << "ms";
        // Only the current search may be ended here. If a newer one began during the wait, setting
        // Finished would end its Searching state while it is still running.
        if (generation == m_queryGeneration)
            setSearchStatus(Finished);
        return false;
    }
    // A query started while this one waited replaced it: this reply is not
    // the current search's and would mix into its results and totals.
    if (generation != m_queryGeneration) {
        qDebug() << "queryFaceSearch reply of a replaced query dropped";
        return false;
    }
    procesFaceSearchResult(reply);
    qDebug() << "queryFaceSearch result statusCode:" << reply->status_code
             << "statusString:" << qs(reply->status_string) << "totalCount:" << reply->count;
    return reply->status_code == 0;
}

void QArdunFaceSearchControl::procesFaceSearchResult(const std::shared_ptr<AiQueryResponseData>& reply)
{
    if (!reply) {
        qDebug() << "procesFaceSearchResult result is null";
        setSearchStatus(Finished);
        return;
    }
    // An empty page leaves the total and the received count as they were, so the paging offset
    // does not move.
    if (reply->metadata_list.empty()) {
        qDebug() << "procesFaceSearchResult elements is empty";
        setSearchStatus(Finished);
        return;
    }
    // Once this holds a second or more, later pages do not overwrite it, so it stays the time of
    // the early reply and not that of the whole paging.
    if (m_smartSearchQueryTime < 1)
        setSmartSearchQueryTime(QDateTime::currentSecsSinceEpoch() - m_smartSearchBeginSecs);
    setSmartSearchTotalCount(reply->count);
    // Becomes the offset of the next page: after a first page of 20 results the next query starts
    // at 20.
    m_smartSearchReceivedCount += int(reply->metadata_list.size());

    using Pairs = std::vector<std::pair<QString, QString>>;
    std::map<QString, Pairs> personPhotos;   // provider -> (key, channel)
    std::map<QString, Pairs> strangerPhotos; // provider -> (stranger id, channel)
    auto note = [](std::map<QString, Pairs>& list, const QString& provider, const QString& id, const QString& ch) {
        Pairs& pairs = list[provider];
        const std::pair<QString, QString> p{id, ch};
        // Pairs are noted once each and keep the order in which they were first seen, so a person
        // with many results on one channel causes one photo request and not one for each result.
        if (std::find(pairs.begin(), pairs.end(), p) == pairs.end())
            pairs.push_back(p);
    };
    QSet<QString> strangerIds;
    for (const AiMetadataObj& e : reply->metadata_list) {
        // A search by key starts without a name, so the first result that carries one supplies it.
        // Once it is set, later results leave it alone.
        if (m_targetPersonName.isEmpty() && m_faceSerachType == ByKey)
            setTargetPersonName(qs(e.person_name));
        if (m_faceSerachType == Stranger)
            strangerIds.insert(qs(e.stranger_id));
        auto* item = new QArdunFaceSearchItem(e, this);
        // Connected before the photo fetches at the end of this method, so the item hears of
        // photos that arrive there.
        connect(this, &QArdunFaceSearchControl::resultPhotoDownloaded, item,
                &QArdunFaceSearchItem::onResultPhotoDownloaded);
        const QString provider = qs(e.provider_id);
        if (m_faceSerachType == Stranger) {
            // A stranger id of -1 gets its row in the model, but no photo is requested for it.
            if (e.stranger_id != "-1")
                note(strangerPhotos, provider, qs(e.stranger_id), qs(e.channel_sid));
        } else {
            note(personPhotos, provider, qs(e.person_key), qs(e.channel_sid));
            // The newest result shows the same person as the one before it
            // whose photo is already there.
            if (m_model->rowCount() > 0) {
                auto* last = qobject_cast<QArdunFaceSearchItem*>(m_model->data(m_model->rowCount() - 1).value<QObject*>());
                // The fetch below skips photos already held and sends no signal for them, so the
                // item has to be told here that its photo is present.
                if (last && last->itemPhotoDownloaded())
                    item->onResultPhotoDownloaded(item->itemPhotoID());
            }
        }
        // The model hands the items to QML as plain objects. Without this, the QML engine could
        // take ownership and collect an item that the model still lists; removeAllSearchResult
        // deletes them instead.
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        // Each item goes in on top, so a reply of a, b, c ends up as rows c, b, a, above the rows
        // of earlier pages.
        m_model->insertRow(0, QVariant::fromValue<QObject*>(item));
        // A person seen for the first time becomes a profile and is selected at once. The lookup
        // by key keeps further results of the same person, on this page or a later one, from
        // adding the profile again.
        if ((m_faceSerachType == ByName || m_faceSerachType == ByKey) && !m_profilesByKey.contains(qs(e.person_key))) {
            auto* p = new QArdunFaceSearchProfile(
                QStringLiteral("empty"), qs(e.description), QString(), qs(e.person_key), qs(e.person_name), QString(),
                qs(e.group_name), e.registered ? QStringLiteral("registered") : QStringLiteral("unregistered"),
                QStringLiteral("%1_%2_photo").arg(provider, qs(e.person_key)), 1.0, this);
            m_profiles.append(p);
            m_selectedProfiles.append(p);
            m_profilesByKey.insert(p->profileKey(), p);
            m_selectedKeys.push_back(e.person_key);
            emit faceSearchSelectedProfileListUpdateFinished();
        }
    }
    emit faceSearchModelChanged();
    if (m_faceSerachType == Stranger)
        setResultPersonCount(unsigned(strangerIds.size()));
    // Set before the photos are fetched. Each fetch can wait up to the limit, and the search would
    // otherwise seem to run until the last photo had come or failed.
    setSearchStatus(Finished);

    ZoltDataService* ds = ZoltDataService::instance();
    // Tested after each photo, since a logout during one wait would make the remaining requests
    // pointless. ds is the service object itself, so its state is read afresh each time.
    auto stillIn = [ds] { return ds && ds->isLoggedIn(); };
    // The pairs are held in local maps, so a search cleared or restarted from the nested event
    // loop does not disturb this iteration.
    for (const auto& [provider, pairs] : personPhotos) {
        for (const auto& [key, channel] : pairs) {
            const QString id = normalisedPhotoId(QStringLiteral("%1_%2_photo").arg(provider, key));
            // Read again for each pair: a key seen on channels A and B gives two pairs but one
            // photo id. If the first request brought the photo, the second is skipped; if it
            // failed, the second is another try.
            if (m_downloadedPhotos.contains(id))
                continue;
            queryFaceSearchPhoto(m_targetPersonName, key, provider, channel);
            if (!stillIn())
                return;
        }
    }
    for (const auto& [provider, pairs] : strangerPhotos) {
        for (const auto& [stranger, channel] : pairs) {
            const QString id = normalisedPhotoId(QStringLiteral("%1_%2_photo").arg(provider, stranger));
            if (m_downloadedPhotos.contains(id))
                continue;
            queryFaceSearchStrangerPhoto(stranger, provider, channel);
            if (!stillIn())
                return;
        }
    }
}

void QArdunFaceSearchControl::queryNextFaceSearch()
{
    if (!m_query) {
        qDebug() << "queryNextFaceSearch error! prarm is null";
        return;
    }
    // The same query goes on with a new offset. The generation is not raised, because the next
    // page belongs to the same search and its reply has to be accepted.
    m_query->start = m_smartSearchReceivedCount;
    sendFaceQuery();
}

// ---- clearing ----

void QArdunFaceSearchControl::removeAllSearchResult()
{
    QList<QObject*> items;
    // The items are collected before the rows go, as the model is the only place here that lists
    // them. They live on for another second, so they are disconnected now and do not react to
    // photos of the next search.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (QObject* item = m_model->data(r).value<QObject*>()) {
            disconnect(this, &QArdunFaceSearchControl::resultPhotoDownloaded, item, nullptr);
            items.append(item);
        }
    }
    deleteLater1s(this, items);
    // The rows leave the model at once while the items are deleted a second later, which gives the
    // views time to drop their references.
    m_model->removeAllRows();
    emit faceSearchModelChanged();
    m_downloadedPhotos.clear();
    m_channelList.clear();
    setResultPersonCount(0);
    m_searchPhotoText.clear();
    QArdunSearchBaseControl::removeAllSearchResult();
}

void QArdunFaceSearchControl::disconnectResultPhotoSignal()
{
    if (!m_resultPhotoConnected)
        return;
    // The signal and slot texts must name the same pair as the connect call in queryResultPhoto; a
    // mismatch would be noticed only at run time, and the connection would stay.
    if (m_resultPhotoSource)
        disconnect(m_resultPhotoSource,
                   SIGNAL(queryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>)),
                   this,
                   SLOT(onQueryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>)));
    m_resultPhotoSource = nullptr;
    // Lets the next queryResultPhoto connect again, to whichever box is current by then.
    m_resultPhotoConnected = false;
}

void QArdunFaceSearchControl::clearSearchParam()
{
    // Goes first, so that result photos announced from now on do not enter the photo table that
    // the next step empties.
    disconnectResultPhotoSignal();
    removeAllSearchResult();
    setSmartSearchKeyWord(QString());
    QArdunSearchBaseControl::clearSearchParam();
    setHasFaceSearchPhoto(false);
    clearFaceSearchProfiles();
    setTargetPersonName(QString());
}

void QArdunFaceSearchControl::clearFaceSearchProfiles()
{
    // m_profiles, m_profilesByKey and m_selectedProfiles hold plain pointers to the same objects.
    // All three have to be emptied in this call, before the delayed deletion leaves them pointing
    // at nothing.
    deleteLater1s(this, m_profiles);
    m_profiles.clear();
    m_profilesByKey.clear();
    m_profilePhotos.clear();
    clearSelectedProfileList();
    emit faceSearchProfileListChanged();
}

void QArdunFaceSearchControl::clearProviderList()
{
    m_providerList.clear();
    emit facesearchProviderListChanged();
}

// ---- search by photo ----

bool QArdunFaceSearchControl::queryFaceSearchByPhoto(QString photoPath, QDateTime start, QDateTime end,
                                                     qlonglong timeDiff, bool specifyTime, QString resourceType,
                                                     QStringList resourceList, int agePeriod, QString sex,
                                                     int startConfidence, int endConfidence, QString autonomyID,
                                                     bool includeUnregistered)
{
    qDebug() << "queryFaceSearchByPhoto photoPath:" << photoPath << "start:" << start << "end:" << end
             << "timeDiff:" << timeDiff << "specifyTime:" << specifyTime << "resourceType:" << resourceType
             << "agePeriod:" << agePeriod << "sex:" << sex << "startConfidence:" << startConfidence
             << "endConfidence:" << endConfidence;
    setSearchStatus(Searching);
    m_smartSearchBeginSecs = QDateTime::currentSecsSinceEpoch();
    // The query is prepared now but not sent. It waits in m_query until profiles have been chosen
    // from the photo matches, and querySelectedProfileList then adds their keys and sends it.
    buildFaceQueryData(start, end, timeDiff, resourceType, resourceList, agePeriod, sex, startConfidence,
                       endConfidence, autonomyID);
    m_query->person_name.clear();
    m_query->person_key.clear();
    m_query->registered = true;
    m_autonomyID = autonomyID;
    // True means that the server accepted the photo. The matches themselves come later with a
    // notice that onNotifyIvaInfo handles.
    return queryFaceSearchPhotoInfo(photoPath, autonomyID, includeUnregistered);
}

bool QArdunFaceSearchControl::queryFaceSearchPhotoInfo(QString photoPath, const QString& autonomyID,
                                                       bool includeUnregistered)
{
    if (photoPath.isEmpty()) {
        qDebug() << "queryFaceSearchPhotoInfo error path is empty";
        setSearchStatus(Finished);
        return false;
    }
    photoPath.remove(QStringLiteral("file:///"));
    // A "file:///" URL names an absolute local path; on this platform the
    // path keeps its leading slash.
    if (!QFile::exists(photoPath) && QFile::exists(QLatin1Char('/') + photoPath))
        photoPath.prepend(QLatin1Char('/'));
    // Stays the original path unless a smaller copy is made and saved; if saving fails, the
    // original is sent.
    QString sendPath = photoPath;
    {
        const QImage picture(photoPath);
        const int shorter = std::min(picture.width(), picture.height());
        // Only pictures whose shorter side exceeds 1280 are reduced, to exactly 1280 on that side.
        // A file Qt cannot read as an image is left alone here and sent as it is.
        if (!picture.isNull() && shorter > 1280) {
            // Multiplying before dividing keeps the precision: 4000 x 3000 gives 4000 * 1280 /
            // 3000 = 1706, so 1706 x 1280, and the upright 3000 x 4000 becomes 1280 x 1706.
            const int longer = std::max(picture.width(), picture.height()) * 1280 / shorter;
            const QSize size = picture.width() <= picture.height() ? QSize(1280, longer) : QSize(longer, 1280);
            // The size is already in proportion, so the aspect ratio needs no further handling;
            // keeping it could round the shorter side off 1280.
            const QImage scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            const QString name =
                QUuid::createUuid().toString(QUuid::Id128).toUpper() + QStringLiteral(".jpg");
            const QString cacheDir = GlobalData::instance() ? GlobalData::instance()->cacheDirPath() : QDir::tempPath();
            const QString target = cacheDir + QStringLiteral("//") + name;
            if (scaled.save(target, "JPG"))
                sendPath = target;
        }
    }
    QFile file(sendPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "queryFaceSearchPhotoInfo error can't load photo path:" << photoPath;
        setSearchStatus(Finished);
        return false;
    }
    // The file's own bytes are encoded, not the decoded picture, so an unscaled photo reaches the
    // server in its original format.
    m_searchPhotoText = file.readAll().toBase64();
    qDebug() << "data size" << m_searchPhotoText.size() << "photoPath:" << sendPath;
    if (!underManager() || !hasBox()) {
        setSearchStatus(Finished);
        return false;
    }
    markFaceSearch();
    // A fresh id pairs the later notice with this request. It is stored before the call, because
    // the notice may be handled while the wait below runs its event loop.
    m_photoSearchCommandID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto request = std::make_shared<AiAskNameRequestData>();
    request->command_id = std8(m_photoSearchCommandID);
    request->photo = m_searchPhotoText.toStdString();
    request->server_id = std8(autonomyID);
    ZoltDataService* ds = ZoltDataService::instance();
    // Unregistered people are included only if the caller wants them and the server reports
    // support for it.
    request->include_unregistered =
        includeUnregistered && ds->isServiceSupported(QStringLiteral("open_ai"), QStringLiteral("FaceRecognition"),
                                                      QStringLiteral("search_unregister_by_photo"));
    auto reply = std::make_shared<AiAskNameResponseData>();
    const uint32_t seq = ds->nextRequestId();
    const WaitEnd end = runAndWait([seq, request, reply](IFederateBox* b) { return b->AiAskName(seq, request, reply); });
    if (end == WaitEnd::SessionEnded) {
        qDebug() << "logout!!! skip query face search photo info";
        return false;
    }
    // Filled from the reply only when the call has ended. After a time-out the defaults stand,
    // since the pool may still be writing to the shared reply.
    AiAskNameResponseData answer;
    if (end == WaitEnd::TimedOut)
        qDebug() << "queryFaceSearchPhotoInfo timed out after" << waitLimitMs() << "ms";
    else
        answer = *reply;
    // Only a failure ends the search here. After a success it stays in the Searching state,
    // because the matches are still to come with the notice.
    if (!answer.success) {
        setSearchStatus(Finished);
        qDebug().noquote() << QString::asprintf("query face search photo info error! code:%x msg:%s",
                                                unsigned(answer.error_code), answer.error_message.c_str());
        emit faceSearchErrorNotify(answer.error_code, 0, QString());
    }
    return answer.success;
}

void QArdunFaceSearchControl::takeIvaNotice(const IvaInfoObj& notice)
{
    // Has to run before onNotifyIvaInfo, which takes no argument and works on the notice kept
    // here.
    m_ivaNotice = notice;
}

void QArdunFaceSearchControl::onNotifyIvaInfo()
{
    const IvaInfoObj& n = m_ivaNotice;
    qDebug() << "on notify iva info profile size:" << n.profiles.size();
    // A notice for an earlier photo, or one that comes after clearSearchCommandID, does not match
    // and its profiles are ignored. With debugging enabled in the global data it is processed all
    // the same.
    if (qs(n.command_id) != m_photoSearchCommandID) {
        qDebug() << "on notify iva info error! command id not paired:" << qs(n.command_id) << m_photoSearchCommandID;
        GlobalData* gd = GlobalData::instance();
        if (!gd || !gd->enableDebug()) {
            setSearchStatus(Finished);
            return;
        }
    }
    // The matches of a notice replace the former profiles and the selection; they are not added to
    // them.
    clearFaceSearchProfiles();
    for (const IvaProfileObj& p : n.profiles) {
        const QString photoId = profilePhotoId(qs(p.profile_key));
        // Stored under the id that querySelectedProfileList later forms from the profile key, so
        // the chosen person's picture is found without another request.
        m_profilePhotos.insert(photoId, decodeBase64Picture(p.photo));
        const bool stranger = p.type == "unregistered";
        if (stranger)
            qDebug() << "stranger "
                     << "score:" << p.score << "strangerID:" << qs(p.stranger_id) << "strangerNum:" << p.stranger_num
                     << "photoGuid:" << photoId << "data.size:" << p.photo.size();
        else
            qDebug() << "profile "
                     << "score:" << p.score << "description:" << qs(p.profile_description)
                     << "profileID:" << qs(p.profile_id) << "profileKey:" << qs(p.profile_key)
                     << "profileName:" << qs(p.profile_name) << "groupID:" << qs(p.group_id) << "type:" << qs(p.type)
                     << "photoGuid:" << photoId << "data.size:" << p.photo.size();
        // An unregistered match has no profile of its own: its stranger id takes the place of the
        // profile id, its number is shown as the name, and the key, description and group stay
        // empty.
        auto* entry = new QArdunFaceSearchProfile(
            QStringLiteral("empty"), stranger ? QString() : qs(p.profile_description),
            stranger ? qs(p.stranger_id) : qs(p.profile_id), stranger ? QString() : qs(p.profile_key),
            stranger ? QString::number(p.stranger_num) : qs(p.profile_name), stranger ? QString() : qs(p.group_id),
            stranger ? QString() : qs(p.group_name), qs(p.type), photoId, p.score, this);
        m_profiles.append(entry);
        m_profilesByKey.insert(entry->profileKey(), entry);
    }
    if (!n.profiles.empty())
        emit faceSearchProfileListChanged();
    // Checked after the profiles have been taken over, because a notice can carry both. The list
    // is then updated, but foundProfile is not sent and the search ends with the error.
    if (n.error_code != 0) {
        qDebug().noquote() << QString::asprintf("query face search by photo error! code:%x msg:%s",
                                                unsigned(n.error_code), n.error_message.c_str());
        setSearchStatus(Finished);
        emit faceSearchErrorNotify(n.error_code, 0, QString());
        return;
    }
    if (!n.profiles.empty())
        emit foundProfile();
}

void QArdunFaceSearchControl::clearSearchCommandID()
{
    // Notices still on their way for the last photo no longer match after this and are turned away
    // by onNotifyIvaInfo.
    m_photoSearchCommandID.clear();
}

// ---- profile choice ----

void QArdunFaceSearchControl::clearSelectedProfileList()
{
    // The selection only points at entries of m_profiles, so nothing is deleted here. Entries and
    // keys are cleared together, as the two lists describe the same choice.
    m_selectedProfiles.clear();
    m_selectedKeys.clear();
    emit faceSearchSelectedProfileListChanged();
}

void QArdunFaceSearchControl::appendSelectedProfileList(QString profileKey)
{
    // Unregistered matches of a photo search carry an empty key, so an empty key names no single
    // entry and is refused.
    QArdunFaceSearchProfile* entry = profileKey.isEmpty() ? nullptr : m_profilesByKey.value(profileKey);
    if (!entry) {
        qDebug() << "face search find profile fail! key:" << profileKey;
        return;
    }
    m_selectedProfiles.append(entry);
    // The escaped key goes into the query, while the entry keeps the plain one for looking up its
    // photo.
    m_selectedKeys.push_back(std8(escapeQueryText(profileKey)));
    emit faceSearchSelectedProfileListChanged();
}

void QArdunFaceSearchControl::querySelectedProfileList()
{
    // Needs the query that an earlier search prepared; its time range, channels and filters are
    // reused with the chosen keys.
    if (!m_query) {
        qDebug() << "query selected profile error! parameter is null!";
        return;
    }
    qDebug() << "face search multi target select finished. count:" << m_selectedKeys.size();
    if (!m_selectedProfiles.isEmpty()) {
        // The first selected entry; its key as the selection kept it unescaped.
        QArdunFaceSearchProfile* first = m_selectedProfiles.first();
        if (first) {
            qDebug() << "face search multi select one name:" << first->profileName();
            // With several people selected, the first one supplies the name and the photo shown
            // for the whole search.
            setTargetPersonName(first->profileName());
            const QString id = profilePhotoId(first->profileKey());
            if (m_profilePhotos.contains(id)) {
                m_searchPhoto = m_profilePhotos.value(id);
                setHasFaceSearchPhoto(true);
            }
        }
    }
    setResultPersonCount(unsigned(m_selectedKeys.size()));
    // The search now goes by key alone, so names left from an earlier step must not narrow it.
    m_query->person_name.clear();
    m_query->person_key = m_selectedKeys;
    // The scope was resolved when the query was built. If it held no channels, the search ends
    // without a request.
    if (!m_channelList.isEmpty())
        sendFaceQuery();
    else
        setSearchStatus(Finished);
}

void QArdunFaceSearchControl::selectedProfileListUpdateFinished()
{
    emit faceSearchSelectedProfileListUpdateFinished();
}

// ---- person names and providers ----

bool QArdunFaceSearchControl::queryFaceSearchPersonNameList(const std::shared_ptr<AiQueryData>& query,
                                                            const std::shared_ptr<AiQueryPresonNameListResponseData>& reply)
{
    // Both records are shared with the pool call, which may use them after this method has given
    // up waiting, so they are required up front.
    if (!query || !reply) {
        qDebug() << "query face search name list error!! parameter is null! param:" << bool(query)
                 << "result:" << bool(reply);
        return false;
    }
    if (!underManager() || !hasBox())
        return false;
    markFaceSearch();
    const uint32_t seq = ZoltDataService::instance()->nextRequestId();
    const WaitEnd end =
        runAndWait([seq, query, reply](IFederateBox* b) { return b->AiQueryPersonNameList(seq, query, reply); });
    if (end == WaitEnd::SessionEnded) {
        qDebug() << "logout!!! skip query face search person name list";
        return false;
    }
    // False tells startFaceQuery not to look at the reply, which the call may still be filling.
    if (end == WaitEnd::TimedOut) {
        qDebug() << "queryFaceSearchPersonNameList timed out after" << waitLimitMs() << "ms";
        return false;
    }
    qDebug() << "queryFaceSearchPersonNameList result statusCode:" << reply->status_code
             << "statusString:" << qs(reply->status_string) << "totalCount:" << reply->count;
    return reply->status_code == 0;
}

void QArdunFaceSearchControl::queryBySelectedNameList(QStringList nameList)
{
    if (!m_query) {
        setSearchStatus(Finished);
        return;
    }
    // Second step of a search by name: the names the user chose replace the typed text, while
    // range, channels and filters stay. The names remain in m_query, so later pages ask for the
    // same people.
    m_query->person_name.clear();
    for (const QString& n : nameList)
        m_query->person_name.push_back(std8(n));
    sendFaceQuery();
}

void QArdunFaceSearchControl::queryProviderList()
{
    if (!hasBox())
        return;
    auto reply = std::make_shared<AiAskPoivderListResponseData>();
    const uint32_t seq = ZoltDataService::instance()->nextRequestId();
    const WaitEnd end = runAndWait([seq, reply](IFederateBox* b) { return b->AiAskProviderList(seq, reply); });
    if (end == WaitEnd::SessionEnded) {
        qDebug() << "logout!!! skip query provider list";
        return;
    }
    if (end == WaitEnd::TimedOut) {
        qDebug() << "queryProviderList timed out after" << waitLimitMs() << "ms";
        return;
    }
    // Cleared only once an answer is there, so a logout or time-out leaves the former list in
    // place.
    m_providerList.clear();
    for (const AiProviderObj& p : reply->provider_list) {
        // Keeps only providers whose application name contains orv-face. Several entries can share
        // one provider id, which is listed once.
        if (p.app_name.find("orv-face") == std::string::npos)
            continue;
        const QString id = qs(p.service_provider_id);
        if (m_providerList.contains(id))
            continue;
        m_providerList.append(id);
        qDebug() << "append provider:" << id << m_providerList.size();
    }
    emit facesearchProviderListChanged();
}

// ---- photos ----

bool QArdunFaceSearchControl::queryFaceSearchPhoto(const QString& userName, const QString& key,
                                                   const QString& providerID, const QString& channelID)
{
    Q_UNUSED(channelID)
    if (!hasBox())
        return false;
    qDebug() << "queryFaceSearchPhoto userName:" << userName << "key:" << key << "proveiderID:" << providerID;
    // Either a name or a key is enough to ask for a photo; with neither, there is nobody to look
    // for.
    if (userName.isEmpty() && key.isEmpty())
        return false;
    // Provider p1 and key k7 give p1_k7_photo. procesFaceSearchResult builds the same id to decide
    // whether a photo is still needed, so the two patterns must stay alike.
    const QString id = normalisedPhotoId(QStringLiteral("%1_%2_photo").arg(providerID, key));
    // A photo already held counts as success, but resultPhotoDownloaded is not sent again.
    if (m_downloadedPhotos.contains(id))
        return true;
    auto request = std::make_shared<AiAskPhotoRequestData>();
    request->profile_name = std8(userName);
    request->profile_key = std8(key);
    request->provider_id = std8(providerID);
    auto reply = std::make_shared<AiAskPhotoResponseData>();
    const uint32_t seq = ZoltDataService::instance()->nextRequestId();
    const WaitEnd end = runAndWait([seq, request, reply](IFederateBox* b) { return b->AiAskPhoto(seq, request, reply); });
    if (end == WaitEnd::SessionEnded) {
        qDebug() << "logout!!! skip query face search photo";
        return false;
    }
    // A separate record, so that after a time-out the code below reads defaults and not a reply
    // the pool may still be filling.
    AiAskPhotoResponseData answer;
    if (end == WaitEnd::TimedOut)
        qDebug() << "queryFaceSearchPhoto timed out after" << waitLimitMs() << "ms";
    else
        answer = *reply;
    if (!answer.photo.empty() && answer.ret_code == 0) {
        const QImage picture = decodeBase64Picture(answer.photo);
        // Stored before the signal goes out, so a receiver that looks the photo up by its id finds
        // it.
        m_downloadedPhotos.insert(id, picture);
        m_searchPhoto = picture;
        setHasFaceSearchPhoto(true);
        qDebug() << "downloaded face photo" << id;
        emit resultPhotoDownloaded(id);
        // The reply knows the person's registered name, which replaces whatever the results
        // supplied for a search by key.
        if (m_faceSerachType == ByKey)
            setTargetPersonName(qs(answer.name));
        return true;
    }
    qDebug() << "query photo data fail! hasFaceSearchPhoto:" << m_hasFaceSearchPhoto << "err:" << answer.ret_code
             << qs(answer.mesg);
    return false;
}

bool QArdunFaceSearchControl::queryFaceSearchStrangerPhoto(const QString& strangerID, const QString& providerID,
                                                           const QString& channelID)
{
    Q_UNUSED(channelID)
    if (!hasBox())
        return false;
    qDebug() << "queryFaceSearchPhoto strangerID:" << strangerID << "proveiderID:" << providerID;
    if (strangerID.isEmpty())
        return false;
    // Same pattern as for known persons, with the stranger id in place of the key, and kept in the
    // same table.
    const QString id = normalisedPhotoId(QStringLiteral("%1_%2_photo").arg(providerID, strangerID));
    if (m_downloadedPhotos.contains(id))
        return true;
    auto request = std::make_shared<AiAskStrangerPhotoRequestData>();
    request->stranger_id = std8(strangerID);
    request->provider_id = std8(providerID);
    auto reply = std::make_shared<AiAskStrangerPhotoResponseData>();
    const uint32_t seq = ZoltDataService::instance()->nextRequestId();
    const WaitEnd end =
        runAndWait([seq, request, reply](IFederateBox* b) { return b->AiAskStrangerPhoto(seq, request, reply); });
    if (end == WaitEnd::SessionEnded) {
        qDebug() << "logout!!! skip query face search stranger photo";
        return false;
    }
    AiAskStrangerPhotoResponseData answer;
    if (end == WaitEnd::TimedOut)
        qDebug() << "queryFaceSearchStrangerPhoto timed out after" << waitLimitMs() << "ms";
    else
        answer = *reply;
    if (!answer.photo.empty() && answer.ret_code == 0) {
        // Unlike queryFaceSearchPhoto, this leaves m_searchPhoto and its flag alone: a search for
        // strangers has no single person whose photo could be shown.
        m_downloadedPhotos.insert(id, decodeBase64Picture(answer.photo));
        qDebug() << "downloaded stranger face photo" << id;
        emit resultPhotoDownloaded(id);
        return true;
    }
    qDebug() << "query stranger photo data fail! err:" << answer.ret_code << qs(answer.mesg);
    return false;
}

bool QArdunFaceSearchControl::queryResultPhoto(QString resultID, QString providerID, QString userKey,
                                               qlonglong timestamp, QString channelID)
{
    Q_UNUSED(channelID)
    ZoltDataService* ds = ZoltDataService::instance();
    const FederateBoxRef box = ds ? ds->federateBoxRef() : FederateBoxRef();
    if (!box)
        return false;
    qDebug() << "query face search result photo resultID:" << resultID << "proveiderID:" << providerID;
    // Both are needed by the server, and both are part of the photo id below.
    if (resultID.isEmpty() || providerID.isEmpty())
        return false;
    // One person can have many results, so result id, key and time are all part of the id: p1, r5,
    // k7 and 1000 give p1_r5_k7_1000_photo.
    const QString id = normalisedPhotoId(
        QStringLiteral("%1_%2_%3_%4_photo").arg(providerID, resultID, userKey, QString::number(timestamp)));
    // True means the photo is already here. Otherwise the method returns false even when a request
    // was sent, and the caller waits for queryPhotoFinished.
    if (m_downloadedPhotos.contains(id))
        return true;
    // Connected once and kept for later requests; a second connection would deliver each photo
    // twice.
    if (!m_resultPhotoConnected) {
        // The box is known here only by its interface, so the cast asks whether the object behind
        // it is also a QObject that can send the signal.
        if (auto* source = dynamic_cast<QObject*>(box.get())) {
            connect(source,
                    SIGNAL(queryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>)),
                    this,
                    SLOT(onQueryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>)),
                    Qt::QueuedConnection);
            m_resultPhotoSource = source;
            m_resultPhotoConnected = true;
        }
    }
    auto request = std::make_shared<AiAskResultPhotoRequestData>();
    request->result_id = std8(resultID);
    request->provider_id = std8(providerID);
    auto reply = std::make_shared<AiAskResultPhotoResponseData>();
    // The id travels with the reply, so the slot knows which photo has come even when several
    // requests overlap and finish out of order.
    reply->photo_tag = std8(id);
    const uint32_t seq = ds->nextRequestId();
    // Posted without a wait, so a view can ask for many result photos without a nested event loop
    // for each.
    zoltPoolPostOnBox(box, [seq, request, reply](IFederateBox* b) { return b->AiAskResultPhoto(seq, request, reply); });
    return false;
}

void QArdunFaceSearchControl::onQueryAiAskResultPhotoCompleted(std::shared_ptr<AiAskResultPhotoResponseData> spResult)
{
    if (!spResult)
        return;
    const QString id = qs(spResult->photo_tag);
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || !ds->isLoggedIn()) {
        qDebug() << "logout!!! skip query face search result photo";
        // A failure is reported with its id too, so whoever waits for this photo learns that it
        // will not come.
        emit queryPhotoFinished(false, id);
        return;
    }
    if (spResult->photo.empty() || spResult->ret_code != 0) {
        qDebug() << "query result photo data fail! error code:" << spResult->ret_code << qs(spResult->mesg);
        emit queryPhotoFinished(false, id);
        return;
    }
    // Stored before queryPhotoFinished, so a receiver can read the picture at once and a repeated
    // queryResultPhoto returns true.
    m_downloadedPhotos.insert(id, decodeBase64Picture(spResult->photo));
    qDebug() << "downloaded result photo" << id;
    emit queryPhotoFinished(true, id);
}
