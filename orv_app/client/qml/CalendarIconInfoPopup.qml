import QtQuick
import "component"

// The calendar's icon legend, shown while the pointer rests on "Learn more
// about icons".
Rectangle {
    id: legend
    width: 220
    height: rows.implicitHeight + 16
    color: "#1f2327"
    border.color: "#4a525b"
    radius: 4
    Column {
        id: rows
        anchors { left: parent.left; top: parent.top; margins: 8 }
        spacing: 6
        Row {
            spacing: 8
            Rectangle { width: 18; height: 14; radius: 2; color: "#3d6fa8" }
            ZoltText { text: qsTr("Contains regular recording"); fontSize: 12 }
        }
        Row {
            spacing: 8
            Item {
                width: 18; height: 14
                Rectangle { width: 5; height: 5; radius: 2.5; color: "red"; anchors.centerIn: parent }
            }
            ZoltText { text: qsTr("Contains event recording"); fontSize: 12 }
        }
        Row {
            spacing: 8
            Rectangle { width: 18; height: 14; radius: 2; color: "transparent"; border.width: 2; border.color: "#00CCFF" }
            ZoltText { text: qsTr("Selected"); fontSize: 12 }
        }
    }
}
