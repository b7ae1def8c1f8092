/*
 * Decodes a picture in the named format alone; a failed read yields a null image, and so an icon
 * without a picture.
 */
#include "ui/ProgramImages.h"

#include <QImageReader>
#include <QPixmap>

namespace envpanel::ProgramImages {

QImage read(const QString &resource, const char *format)
{
    QImageReader reader(resource, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon icon()
{
    return QIcon(QPixmap::fromImage(read(QStringLiteral(":/icons/envpanel.png"), "png")));
}

} // namespace envpanel::ProgramImages
