import QtQuick

// Scroll container of the flat family.
ZoltScrollView {}
