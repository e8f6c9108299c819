import QtQuick

// Confirmation box of the flat family.
ConfirmPopup {
    id: box
    okColor: "#1c8ae7"
}
