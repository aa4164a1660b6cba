#pragma once
// Answers one complete request, on a handler thread: makes the handler's view of it (path, query,
// form fields, headers, the client's address), calls the handler and builds the reply. Everything
// here takes time in proportion to what the client sent or to the page, which is why it never runs
// on the I/O thread. The request's data is released before the reply is returned.
//
// HEAD, GET and POST reach the handler; an error it raises becomes a 500 reply with the error's
// message (an HttpRefusal, a reply with the refusal's own status). Every other method gets the default reply (status line, Connection and Server headers, no
// length, no body). A failure outside the handler (memory, say) is raised to the caller, which drops
// the connection.
#include "platform/http/http_reply.h"
#include "platform/http/http_settings.h"
#include "platform/http/request_reader.h"

#include <string>

namespace pellora {

// `pageMemory` is an empty text whose capacity the handler's page may reuse (see reply_buffers.h).
HttpReply AnswerRequest(ReceivedRequest received, std::string peerIp, const HttpSettings& settings,
                        std::string pageMemory);

} // namespace pellora
