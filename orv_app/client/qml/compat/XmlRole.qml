import QtQml.XmlListModel

// The Qt 5 name of an XML list-model role.
XmlListModelRole {
}
