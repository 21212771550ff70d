#pragma once
// The GError a GLib call reports through its last argument, freed when the holder goes:
//   GErrorHolder error;
//   if (!g_file_get_contents(path, &data, nullptr, error.out())) log(error.message());
#include <glib.h>

#include <string>

namespace zuroru::adapters {

class GErrorHolder {
  public:
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() { g_clear_error(&e_); }

    // For the call's GError** argument; an error from an earlier call is freed first, since
    // GLib refuses to overwrite one.
    GError** out() {
        g_clear_error(&e_);
        return &e_;
    }
    const GError* get() const { return e_; }
    explicit operator bool() const { return e_ != nullptr; }
    // The error's text; empty when the call reported none.
    std::string message() const { return e_ && e_->message ? e_->message : ""; }
    // The error's text, or `fallback` when the call failed without saying why.
    std::string messageOr(const std::string& fallback) const {
        return e_ && e_->message && *e_->message ? e_->message : fallback;
    }
    bool matches(GQuark domain, int code) const { return g_error_matches(e_, domain, code); }

  private:
    GError* e_ = nullptr;
};

}  // namespace zuroru::adapters
