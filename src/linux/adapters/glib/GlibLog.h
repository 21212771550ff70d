#pragma once
// base::log into GLib structured logging (the journal, or standard error). The line is a
// field, never a format; the category goes in the field ZURORU_CATEGORY. The composition root
// installs it (base::LogSinkScope).
#include <string>

#include "base/Log.h"

namespace zuroru::adapters {

// A sink writing with GLIB_DOMAIN = `domain`. Levels: Debug -> debug (shown only when
// G_MESSAGES_DEBUG names the domain), Default -> message, Error -> warning.
base::LogSink glibLogSink(std::string domain = ZURORU_DEFAULT_APP_ID);

}  // namespace zuroru::adapters
