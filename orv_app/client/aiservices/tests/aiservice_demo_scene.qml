import QtQuick 2.15
import com.zolt.ardundata 1.0

// The AI services of some cameras as the screens bind them: each service of
// each channel subscribed live on its server (as a tile subscribes the
// service it shows) while the scene lives; its lines and zones with their
// counts and alert state, the objects it tracks as boxes over the picture
// with their stay times, and the face pictures of its recognitions as images
// read from its face cache. The test reads the items by their object names.
Item {
    id: scene
    width: 640
    height: 480
    property var channelIds: []
    readonly property var channels: channelIds.map(function(id) { return dataService.getChannel(id) })
                                              .filter(function(c) { return !!c })
    // Face pictures announced through the data service, of every service.
    property var announcedFaces: []
    Connections {
        target: dataService
        function onFaceImageDownloaded(resultID) { scene.announcedFaces = scene.announcedFaces.concat([resultID]) }
    }

    // A stay time as minutes and seconds with one decimal, as the tile labels it.
    function stayTimeText(ms) {
        const minutes = Math.floor(ms / 60000)
        const seconds = (ms - minutes * 60000) / 1000
        return (minutes < 10 ? "0" : "") + minutes + ":" + (seconds < 10 ? "0" : "") + seconds.toFixed(1)
    }
    // What a counting line or zone shows; empty for other services' areas.
    function areaText(service, area) {
        if (service.type === "CrossLineCounting") {
            const rows = [area.name, "In " + area.inbound + " / Out " + area.outbound]
            if (service.showLiveCounterName && area.counterLabel !== "")
                rows.push(area.counterLabel)
            return rows.join("\n")
        }
        if (service.type === "AreaDensity")
            return area.name + " " + area.num + "% " + area.inbound + " / " + area.outbound
        return ""
    }

    Repeater {
        model: scene.channels
        delegate: Item {
            id: camera
            required property var modelData
            objectName: "camera_" + modelData.channelID
            anchors.fill: parent
            readonly property var autonomy: dataService.getAutonomy(modelData.federationID)

            Repeater {
                model: camera.modelData.aiServices
                delegate: Item {
                    id: entry
                    required property var modelData
                    readonly property var service: modelData
                    objectName: "service_" + service.subject
                    anchors.fill: parent
                    readonly property string type: service.type
                    readonly property string name: service.name
                    readonly property bool enabled: service.enabled
                    readonly property int dwellTime: service.dwellTime
                    readonly property int areaCount: service.detectAreas.length
                    readonly property int stayCount: service.stayObjects.length
                    // Every area-stay report: [object id, alerted, progress, stay ms, label].
                    property var stayReports: []
                    // The area alert changes: [area id, alerted, stay reports before it].
                    property var alertChanges: []
                    property var subscribedTo: null
                    Component.onCompleted: {
                        subscribedTo = camera.autonomy
                        if (subscribedTo)
                            subscribedTo.subscribe(service.subject, true)
                    }
                    Component.onDestruction: if (subscribedTo) subscribedTo.unsubscribe(service.subject, true)
                    Connections {
                        target: entry.service
                        function onAreaStayDetect(objID, box, isAlerted, progress, accumulatedTimeMs, time) {
                            entry.stayReports = entry.stayReports.concat(
                                [[objID, isAlerted, progress, accumulatedTimeMs, scene.stayTimeText(accumulatedTimeMs)]])
                        }
                        function onFaceImageDownloaded(resultID) { faces.append({"resultId": resultID}) }
                    }

                    Repeater {
                        model: entry.service.detectAreas
                        delegate: Item {
                            id: area
                            required property var modelData
                            objectName: "area_" + entry.service.subject + "_" + modelData.id
                            readonly property int lineType: modelData.lineType
                            readonly property bool inside: modelData.lineType === ZoltAiDetectArea.AreaInside
                            readonly property color color: modelData.color
                            readonly property int points: modelData.line.length
                            readonly property bool alerted: modelData.isAlerted
                            readonly property string text: scene.areaText(entry.service, modelData)
                            onAlertedChanged: entry.alertChanges = entry.alertChanges.concat(
                                                  [[modelData.id, alerted, entry.stayReports.length]])
                        }
                    }
                    Repeater {
                        model: entry.service.stayObjects
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "stay_" + entry.service.subject + "_" + modelData.objectId
                            x: modelData.box.x * scene.width
                            y: modelData.box.y * scene.height
                            width: modelData.box.width * scene.width
                            height: modelData.box.height * scene.height
                            visible: modelData.isInsidePolygon
                            color: "transparent"
                            border.color: modelData.isAlerted ? "#FF0000" : "#00FF00"
                            readonly property string zone: modelData.zoneId
                            readonly property string label: scene.stayTimeText(modelData.accumulatedTimeMs)
                            readonly property bool hasLeft: modelData.leaveTimestamp > 0
                        }
                    }
                    ListModel { id: faces }
                    Repeater {
                        model: faces
                        delegate: Image {
                            required property string resultId
                            objectName: "face_" + resultId
                            source: "file://" + entry.service.getFaceCacheDirPath() + "/" + resultId + ".jpg"
                            cache: false
                        }
                    }
                }
            }
        }
    }
}
