#pragma once
// base::log into GLib structured logging (the journal, or standard error). The message is a
// field, never a format; the category goes in the field ZURORU_CATEGORY.
#include <string>

#include "base/Log.h"

namespace zuroru::adapters {

// A sink writing with GLIB_DOMAIN = `domain`. Levels: Debug -> debug (shown only when
// G_MESSAGES_DEBUG names the domain), Default -> message, Error -> warning.
base::LogSink glibLogSink(std::string domain = ZURORU_DEFAULT_APP_ID);

// Installs glibLogSink(domain) with base::setLogSink.
void installGlibLogSink(std::string domain = ZURORU_DEFAULT_APP_ID);

}  // namespace zuroru::adapters
