/*
 * Turns one complete request into its reply: MakeHandlerRequest moves the request line and body
 * into the handler's HttpRequest, then AnswerRequest runs settings.onCommand and hands the page
 * text to TextReply. The caller's page memory becomes the response's content text before the
 * handler runs, so a page written into it reuses that capacity. An exception from the handler
 * replaces the page with its message and sets the status, while the request data is dropped before
 * the handler is called.
 */
#include "platform/http/request_answer.h"

#include "platform/http/http_refusal.h"

#include <exception>
#include <utility>

namespace pellora {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

bool HandedToHandler(HttpMethod method)
{
    return method == HttpMethod::Head || method == HttpMethod::Get || method == HttpMethod::Post;
}

// The handler's view of the request. The body is used up: only the form text keeps what it needs.
HttpRequest MakeHandlerRequest(ReceivedRequest& received, std::string peerIp)
{
    HttpRequest request;
    request.method = std::move(received.line.method);
    SplitTarget(received.line.target, request.path, request.query);
    ReceivedRequest::Message& message = received.message;
    // Only the whole value counts: a type with parameters ("; charset=UTF-8") is not a form.
    if (!SameAsciiText(message[http::field::content_type], kFormContentType))
        request.formText = request.query;
    else if (message.body().empty() || request.query.empty())
        request.formText = std::move(message.body()) + request.query;
    else
        request.formText = std::move(message.body()) + "&" + request.query;
    // Swapping with an empty string releases the body's memory in every branch, also in the first,
    // where the body was not moved.
    std::string().swap(message.body());
    request.fields = FormFields(request.formText);
    for (const auto& field : message) request.headers.Add(std::string(field.name_string()), std::string(field.value()));
    request.remoteIp = std::move(peerIp);
    return request;
}

} // namespace

HttpReply AnswerRequest(ReceivedRequest received, std::string peerIp, const HttpSettings& settings,
                        std::string pageMemory)
{
    if (!HandedToHandler(received.method)) {
        HttpReply reply;
        reply.head = ReplyHead(http_status::Ok, std::nullopt, settings.serverSoftware);
        return reply;
    }
    const bool headOnly = received.method == HttpMethod::Head;
    std::string status(http_status::Ok);
    HttpResponse response;
    response.contentText = std::move(pageMemory);
    {
        ConnectionInfo context;
        // Copied before peerIp is moved into the request on the next line.
        context.peerIp = peerIp;
        HttpRequest request = MakeHandlerRequest(received, std::move(peerIp));
        received = ReceivedRequest(); // the header fields too: nothing of the request outlives the handler
        try {
            // Without a handler the content text stays the empty page memory, so the reply is a
            // 200 with no body.
            if (settings.onCommand) settings.onCommand(context, request, response);
        } catch (const HttpRefusal& refusal) {
            status = refusal.Status();
            response.contentText = refusal.what();
        } catch (const std::exception& error) {
            status = http_status::InternalServerError;
            response.contentText = error.what();
        } catch (...) {
            status = http_status::InternalServerError;
            response.contentText = "Unknown error";
        }
    }
    return TextReply(status, std::move(response.contentText), settings.serverSoftware, headOnly);
}

} // namespace pellora
