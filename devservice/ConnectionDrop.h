#pragma once
// Dropping a connection without an answer, for the "drop" fault. The HTTP library gives a
// handler no socket, so the connection is found by its two port numbers and shut down; the
// client then sees the connection close before any byte of a response.
namespace httplib {
struct Request;
}

namespace devservice {

// Returns false when the connection could not be found (the request is then answered).
bool dropConnection(const httplib::Request& req);

}  // namespace devservice
