#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The program's own pictures, from its resources.
namespace envpanel::ProgramImages {

// The picture at resource, read by Qt's own reader for format ("png",
// "xpm"). Left to find the format itself, the reader would first load every
// image plug-in installed to ask each whether it reads it.
QImage read(const QString &resource, const char *format);

// The program's icon, for its windows.
QIcon icon();

} // namespace envpanel::ProgramImages
