import QtQuick

// List view of the flat family.
ListScrollView {}
