#include "linux/adapters/gtk/PixbufImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "linux/adapters/GRef.h"

namespace zuroru::adapters {

std::optional<platform::PixelSize> PixbufImageDecoder::decodedSize(std::string_view bytes) {
    GRef<GdkPixbufLoader> loader{gdk_pixbuf_loader_new()};
    std::optional<platform::PixelSize> size;
    // The whole image is decoded: a file whose header is fine but whose data is broken fails.
    // Only whether it decodes matters here, so the errors are not kept.
    if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
            size = platform::PixelSize{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
    } else {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
    return size;
}

}  // namespace zuroru::adapters
