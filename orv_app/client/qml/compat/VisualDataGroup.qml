import QtQml.Models

// The Qt 5 name of a delegate-model group.
DelegateModelGroup {
}
