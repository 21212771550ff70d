#include "linux/adapters/gtk/PixbufImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace zuroru::adapters {

std::optional<platform::PixelSize> PixbufImageDecoder::decodedSize(std::string_view bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    std::optional<platform::PixelSize> size;
    // The whole image is decoded: a file whose header is fine but whose data is broken fails.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            size = platform::PixelSize{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return size;
}

}  // namespace zuroru::adapters
