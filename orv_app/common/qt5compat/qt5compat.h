#pragma once

// Qt 5 module names and types for QML documents written against Qt 5, shared
// by the programs that load such documents.

namespace orv::registry {

// Registers the aliases (QtGraphicalEffects, QtWebEngine, QtMultimedia,
// QtQuick.XmlListModel, QtQuick.Dialogs 1.x) and the compatibility types
// VisualDataGroup and XmlRole from "qrc:/compat/". Call once, before the
// QML engine is constructed.
void registerQt5CompatModules();

} // namespace orv::registry
