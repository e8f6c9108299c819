#pragma once
// Event rules of the signed-in server: a rule with its ordered events and
// actions read from the server's rule records (fromJson) and written as the
// client's map (toJson), the texts the rule screens show, and the one list
// model of rules. GUI thread only.

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#define ORV_RULE_PROPERTY(type, name, setter)                                                                          \
public:                                                                                                                \
    type name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(const type& value)                                                                                     \
    {                                                                                                                  \
        if (m_##name == value)                                                                                         \
            return;                                                                                                    \
        m_##name = value;                                                                                              \
        emit name##Changed();                                                                                          \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    type m_##name

class QArdunEventRuleEvent : public QObject {
    Q_OBJECT
    Q_PROPERTY(int profileIndex READ profileIndex WRITE setProfileIndex NOTIFY profileIndexChanged)
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY eventIdChanged)
    Q_PROPERTY(QString eventType READ eventType WRITE setEventType NOTIFY eventTypeChanged)
    Q_PROPERTY(uint eventTypeCode READ eventTypeCode WRITE setEventTypeCode NOTIFY eventTypeCodeChanged)
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName NOTIFY sourceNameChanged)
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY sourceIdChanged)
    Q_PROPERTY(QVariantMap parameters READ parameters WRITE setParameters NOTIFY parametersChanged)
public:
    explicit QArdunEventRuleEvent(QObject* parent = nullptr) : QObject(parent) {}
    static QArdunEventRuleEvent* fromJson(const QVariantMap& record, QObject* parent);
    QVariantMap toJson() const;

    ORV_RULE_PROPERTY(int, profileIndex, setProfileIndex) = -1;
    ORV_RULE_PROPERTY(QString, eventId, setEventId);
    ORV_RULE_PROPERTY(QString, eventType, setEventType);
    ORV_RULE_PROPERTY(uint, eventTypeCode, setEventTypeCode) = 0;
    ORV_RULE_PROPERTY(QString, sourceName, setSourceName);
    ORV_RULE_PROPERTY(QString, sourceId, setSourceId);
    ORV_RULE_PROPERTY(QVariantMap, parameters, setParameters);

signals:
    void profileIndexChanged();
    void eventIdChanged();
    void eventTypeChanged();
    void eventTypeCodeChanged();
    void sourceNameChanged();
    void sourceIdChanged();
    void parametersChanged();
};

class QArdunEventRuleAction : public QObject {
    Q_OBJECT
    Q_PROPERTY(int profileIndex READ profileIndex WRITE setProfileIndex NOTIFY profileIndexChanged)
    Q_PROPERTY(QString actionId READ actionId WRITE setActionId NOTIFY actionIdChanged)
    Q_PROPERTY(QString actionType READ actionType WRITE setActionType NOTIFY actionTypeChanged)
    Q_PROPERTY(int actionTypeCode READ actionTypeCode WRITE setActionTypeCode NOTIFY actionTypeCodeChanged)
    Q_PROPERTY(QString targetName READ targetName WRITE setTargetName NOTIFY targetNameChanged)
    Q_PROPERTY(QString targetId READ targetId WRITE setTargetId NOTIFY targetIdChanged)
    Q_PROPERTY(QVariantMap parameters READ parameters WRITE setParameters NOTIFY parametersChanged)
public:
    enum ActionType {
        EventRecording = 1,
        AlarmOutput = 2,
        CameraControl = 3,
        TakeSnapshot = 4,
        Notification = 5,
        Email = 6,
        SMS = 7,
        CustomURL = 8,
        RelayOutput = 9,
        DigitalOutput = 10
    };
    Q_ENUM(ActionType)

    explicit QArdunEventRuleAction(QObject* parent = nullptr) : QObject(parent) {}
    static QArdunEventRuleAction* fromJson(const QVariantMap& record, QObject* parent);
    QVariantMap toJson() const;

    ORV_RULE_PROPERTY(int, profileIndex, setProfileIndex) = -1;
    ORV_RULE_PROPERTY(QString, actionId, setActionId);
    ORV_RULE_PROPERTY(QString, actionType, setActionType);
    ORV_RULE_PROPERTY(int, actionTypeCode, setActionTypeCode) = 0;
    ORV_RULE_PROPERTY(QString, targetName, setTargetName);
    ORV_RULE_PROPERTY(QString, targetId, setTargetId);
    ORV_RULE_PROPERTY(QVariantMap, parameters, setParameters);

signals:
    void profileIndexChanged();
    void actionIdChanged();
    void actionTypeChanged();
    void actionTypeCodeChanged();
    void targetNameChanged();
    void targetIdChanged();
    void parametersChanged();
};

class QArdunEventRule : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ruleIndex READ ruleIndex WRITE setRuleIndex NOTIFY ruleIndexChanged)
    Q_PROPERTY(QString ruleId READ ruleId WRITE setRuleId NOTIFY ruleIdChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString triggerCondition READ triggerCondition WRITE setTriggerCondition NOTIFY triggerConditionChanged)
    Q_PROPERTY(int simultaneousTime READ simultaneousTime WRITE setSimultaneousTime NOTIFY simultaneousTimeChanged)
    Q_PROPERTY(int maskedTime READ maskedTime WRITE setMaskedTime NOTIFY maskedTimeChanged)
    Q_PROPERTY(int actionTime READ actionTime WRITE setActionTime NOTIFY actionTimeChanged)
    Q_PROPERTY(QString scheduleGuid READ scheduleGuid WRITE setScheduleGuid NOTIFY scheduleGuidChanged)
    Q_PROPERTY(QString scheduleName READ scheduleName WRITE setScheduleName NOTIFY scheduleNameChanged)
    Q_PROPERTY(QString sourceApp READ sourceApp WRITE setSourceApp NOTIFY sourceAppChanged)
    Q_PROPERTY(QDateTime lastTriggerTime READ lastTriggerTime WRITE setLastTriggerTime NOTIFY lastTriggerTimeChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(int eventCount READ eventCount NOTIFY eventsChanged)
    Q_PROPERTY(int actionCount READ actionCount NOTIFY actionsChanged)
    Q_PROPERTY(QString primaryEventType READ primaryEventType NOTIFY eventsChanged)
    Q_PROPERTY(QString eventSummary READ eventSummary NOTIFY eventsChanged)
    Q_PROPERTY(QString actionSummary READ actionSummary NOTIFY actionsChanged)
public:
    explicit QArdunEventRule(QObject* parent = nullptr) : QObject(parent) {}

    static QArdunEventRule* fromJson(const QVariantMap& record, QObject* parent);
    Q_INVOKABLE QVariantMap toJson() const;
    Q_INVOKABLE int eventCount() const { return int(m_events.size()); }
    Q_INVOKABLE int actionCount() const { return int(m_actions.size()); }
    Q_INVOKABLE QString primaryEventType() const;
    Q_INVOKABLE QString eventSummary() const;
    Q_INVOKABLE QString actionSummary() const;
    Q_INVOKABLE QVariantList eventTypeCounts() const;
    Q_INVOKABLE QVariantList actionTypeCounts() const;
    Q_INVOKABLE QVariantList eventDetails() const;
    Q_INVOKABLE QVariantList actionDetails() const;
    Q_INVOKABLE QStringList cameraGuids() const;

    static QString eventTypeKey(quint32 code);
    static QString extractXmlTag(const QString& text, const QString& tag);
    static QString eventTypeDisplayName(const QString& type);
    static QString actionTypeDisplayName(const QString& type);
    static QString actionTargetText(const QArdunEventRuleAction* action);
    static QString eventKeyOf(const QArdunEventRuleEvent* event);
    static QString actionKeyOf(const QArdunEventRuleAction* action);

    const QList<QArdunEventRuleEvent*>& events() const { return m_events; }
    const QList<QArdunEventRuleAction*>& actions() const { return m_actions; }

    ORV_RULE_PROPERTY(int, ruleIndex, setRuleIndex) = -1;
    ORV_RULE_PROPERTY(QString, ruleId, setRuleId);
    ORV_RULE_PROPERTY(QString, name, setName);
    ORV_RULE_PROPERTY(QString, description, setDescription);
    ORV_RULE_PROPERTY(bool, enabled, setEnabled) = true;
    ORV_RULE_PROPERTY(QString, triggerCondition, setTriggerCondition) = QStringLiteral("any");
    ORV_RULE_PROPERTY(int, simultaneousTime, setSimultaneousTime) = 5;
    ORV_RULE_PROPERTY(int, maskedTime, setMaskedTime) = 60;
    ORV_RULE_PROPERTY(int, actionTime, setActionTime) = 30;
    ORV_RULE_PROPERTY(QString, scheduleGuid, setScheduleGuid);
    ORV_RULE_PROPERTY(QString, scheduleName, setScheduleName);
    ORV_RULE_PROPERTY(QString, sourceApp, setSourceApp);
    ORV_RULE_PROPERTY(QDateTime, lastTriggerTime, setLastTriggerTime);
    ORV_RULE_PROPERTY(QString, content, setContent);

signals:
    void ruleIndexChanged();
    void ruleIdChanged();
    void nameChanged();
    void descriptionChanged();
    void enabledChanged();
    void triggerConditionChanged();
    void simultaneousTimeChanged();
    void maskedTimeChanged();
    void actionTimeChanged();
    void scheduleGuidChanged();
    void scheduleNameChanged();
    void sourceAppChanged();
    void lastTriggerTimeChanged();
    void contentChanged();
    void eventsChanged();
    void actionsChanged();

private:
    QList<QArdunEventRuleEvent*> m_events;
    QList<QArdunEventRuleAction*> m_actions;
};

#undef ORV_RULE_PROPERTY

class QArdunEventRuleModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString snapshotActPath READ snapshotActPath WRITE setSnapshotActPath NOTIFY snapshotActPathChanged)
public:
    enum Roles {
        RuleIdRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        EnabledRole,
        TriggerConditionRole,
        SimultaneousTimeRole,
        MaskedTimeRole,
        ActionTimeRole,
        ScheduleGuidRole,
        ScheduleNameRole,
        SourceAppRole,
        LastTriggerTimeRole,
        ContentRole,
        EventCountRole,
        ActionCountRole,
        PrimaryEventTypeRole,
        EventSummaryRole,
        ActionSummaryRole,
        RuleObjectRole
    };
    Q_ENUM(Roles)

    explicit QArdunEventRuleModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendRule(QArdunEventRule* rule);
    Q_INVOKABLE QArdunEventRule* getRuleAt(int row) const;
    Q_INVOKABLE QArdunEventRule* getRuleById(const QString& ruleId) const;
    Q_INVOKABLE int findRowByRuleId(const QString& ruleId) const;
    Q_INVOKABLE bool removeRuleById(const QString& ruleId);
    Q_INVOKABLE bool updateRule(const QString& ruleId, const QVariantMap& json);
    Q_INVOKABLE bool setRuleEnabled(const QString& ruleId, bool enabled);

    int count() const { return int(m_rules.size()); }
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text);
    QString snapshotActPath() const { return m_snapshotActPath; }
    void setSnapshotActPath(const QString& path);

signals:
    void filterTextChanged();
    void countChanged();
    void snapshotActPathChanged();

private:
    void refreshRow(int row);
    QList<QArdunEventRule*> m_rules;
    QString m_filterText;
    QString m_snapshotActPath;
};
