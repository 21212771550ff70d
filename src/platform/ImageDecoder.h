#pragma once
// Decodes image files (PNG, JPEG, ...) far enough to know their size. Any thread.
#include <optional>
#include <string_view>

namespace zuroru::platform {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

class ImageDecoder {
  public:
    virtual ~ImageDecoder() = default;
    // The size of the decoded bitmap; absent when the bytes do not decode.
    virtual std::optional<PixelSize> decodedSize(std::string_view bytes) = 0;
};

}  // namespace zuroru::platform
