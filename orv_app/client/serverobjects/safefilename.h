#pragma once
// File names built from ids the server sends: every character outside
// [A-Za-z0-9_-] is percent-encoded (its UTF-8 bytes as %XX), so an id can
// neither leave its folder nor name another file ("..", "/", "app.ini").

#include <QString>

QString safeFileComponent(const QString& id);
// An image extension the client writes: jpg, jpeg, png, bmp, gif or webp
// (any letter case, kept in lower case); anything else becomes "img" (the
// picture is read by its content).
QString safeImageExtension(const QString& extension);
