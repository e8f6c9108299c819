import QtQuick

// Scroll container of the older family.
ZoltScrollView {}
