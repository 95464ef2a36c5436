#include "app/window_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <cstddef>
#include <cstring>
#include <utility>

namespace brenvik {

// Each size is a resource of its bare pixels (premultiplied RGBA), named after its size.
QIcon window_icon() {
    QIcon icon;
    const QDir directory(QStringLiteral(":/brenvik/window-icon"));
    for (const QString& name : directory.entryList()) {
        const QResource pixels(directory.filePath(name));
        const int size = QFileInfo(name).baseName().toInt();
        QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
        if (size <= 0 || pixels.size() != image.sizeInBytes()) {
            continue;
        }
        std::memcpy(image.bits(), pixels.data(), static_cast<std::size_t>(pixels.size()));
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

} // namespace brenvik
