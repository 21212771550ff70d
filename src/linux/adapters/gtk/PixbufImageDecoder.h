#pragma once
// Image decoding through GdkPixbuf's loaders (PNG, JPEG and the other installed formats).
#include "platform/ImageDecoder.h"

namespace zuroru::adapters {

class PixbufImageDecoder : public platform::ImageDecoder {
  public:
    std::optional<platform::PixelSize> decodedSize(std::string_view bytes) override;
};

}  // namespace zuroru::adapters
