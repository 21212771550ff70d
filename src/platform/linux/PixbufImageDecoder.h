#pragma once
// Image decoding through GdkPixbuf's loaders (PNG, JPEG and the other installed formats).
#include "platform/ImageDecoder.h"

namespace platform {

class PixbufImageDecoder : public ImageDecoder {
  public:
    std::optional<PixelSize> decodedSize(std::string_view bytes) override;
};

}  // namespace platform
