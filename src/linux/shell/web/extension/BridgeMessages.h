#pragma once
// The names of the user messages between the application and its web-process extension.
namespace zuroru::shell {

// A script message the page posted: "(sssb)" with the handler, the body as JSON, the address of
// the posting document and whether it is the main frame.
inline constexpr const char* scriptMessageName = "zuroru.script-message";
// Replies to a handler with reply: "(s)" with the value as JSON, or the error that rejects it.
inline constexpr const char* scriptReplyName = "zuroru.script-reply";
inline constexpr const char* scriptErrorName = "zuroru.script-error";
// A reply whose value is a route's answer with its body already as JSON text: "(iay)" with the
// status and the text's UTF-8 bytes (bytes: GLib neither validates nor copies them); the page
// gets {status, text}, the text never parsed on the way.
inline constexpr const char* scriptRoutedName = "zuroru.script-routed";
// A script for the page's main frame, from the application: "(s)". The reply is a script reply
// with the script's value as JSON ("" when it has none: undefined, or what JSON cannot carry),
// or a script error with the exception's message. Running scripts here rather than through the
// engine's own call keeps the application's process free of a JavaScript engine of its own.
inline constexpr const char* evaluateName = "zuroru.evaluate";

}  // namespace zuroru::shell
