import QtQuick

// One labelled row of the form: a 120-pixel label with its error text below.
Row {
    property string label
    property Item errorLabel: null
    spacing: 8
    Item {
        width: 120; height: Math.max(labelText.height + (errorLabel ? errorLabel.height : 0), 24)
        Text { id: labelText; text: label; color: "white"; font.pixelSize: 14; font.family: global.fontFamily }
        Component.onCompleted: if (errorLabel) { errorLabel.parent = this; errorLabel.y = labelText.height + 2 }
    }
}
