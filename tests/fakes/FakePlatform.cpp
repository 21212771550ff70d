#include "FakePlatform.h"

namespace zuroru {}  // namespace zuroru
