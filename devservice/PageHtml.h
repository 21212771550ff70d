#pragma once
// The stand-in's pages, self-contained HTML with inline script and style.
#include <string>

namespace devservice {

// The chat page: the sign-in gate when signed out, the chat when signed in.
std::string chatPageHtml(bool signedIn);

// The sign-in page the application opens for a web sign-in: links back into the application
// with a fresh token, or with an error, both carrying the state it was given. The links are
// already escaped for HTML attributes.
std::string signInPageHtml(const std::string& okLink, const std::string& errorLink);

}  // namespace devservice
