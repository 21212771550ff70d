/*
 * Builds the sign-in page as one string, joining raw literals for markup and style with the two
 * links and the script from signInFollowScript().
 */
#include "PageDriver.h"
#include "PageHtml.h"

namespace devservice {

std::string signInPageHtml(const std::string& okLink, const std::string& errorLink) {
    // Both links are placed inside double-quoted href attributes exactly as given, so the caller
    // must escape them first; a bare double quote would end the attribute early. The HTML
    // delimiter on the raw literals lets the markup use quotes freely, up to the closing sequence.
    return R"HTML(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<title>Sign in to Vesk (local stand-in)</title>
<style>
body{font:15px system-ui,sans-serif;background:#07080b;color:#e8e6e1;margin:0;display:flex;
  min-height:100vh;align-items:center;justify-content:center}
main{max-width:420px;padding:32px;border:1px solid #2a2c33;border-radius:12px;background:#101218}
.standin{font-size:12px;color:#d4a34a;margin-bottom:16px}
a.button{display:block;text-align:center;padding:10px 14px;border-radius:8px;margin:10px 0;
  text-decoration:none;background:#d4a34a;color:#07080b;font-weight:600}
a.secondary{background:transparent;color:#e8e6e1;border:1px solid #3a3d46}
</style></head>
<body><main>
<div class="standin" id="standin">Local stand-in for the Vesk service: no real account is used.</div>
<h1>Sign in to Vesk</h1>
<p>Continue to hand a new session to the application.</p>
<a class="button" id="signin" href=")HTML" +
           okLink + R"HTML(">Sign in</a>
<a class="button secondary" id="signin-error" href=")HTML" +
           errorLink + R"HTML(">Refuse (sign-in error)</a>
</main><script>)HTML" +
           signInFollowScript() + R"HTML(</script></body></html>
)HTML";
}

}  // namespace devservice
