#include "platform/http/http_server.h"

#include "platform/http/http_listeners.h"

#include <algorithm>
#include <thread>

namespace pellora {

namespace {

unsigned ProcessorCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

HttpServer::HttpServer() = default;

HttpServer::~HttpServer()
{
    SetActive(false);
}

void HttpServer::SetActive(bool active)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (active == (running_ != nullptr)) return;
    if (!active) {
        running_.reset();
        return;
    }
    HttpListenSettings listen;
    listen.Port = defaultPort;
    listen.bindings = bindings;
    listen.ioThreads = ioThreads != 0 ? ioThreads : 1;
    listen.handlerThreads = handlerThreads != 0 ? handlerThreads : std::max(4u, 2 * ProcessorCount());
    HttpSessionSettings session;
    session.limits = limits;
    session.serverSoftware = serverSoftware;
    session.onCommand = onCommand;
    running_ = std::make_unique<HttpListeners>(listen, std::move(session));
}

bool HttpServer::Active() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return running_ != nullptr;
}

uint16_t HttpServer::BoundPort() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return running_ ? running_->Port() : 0;
}

} // namespace pellora
