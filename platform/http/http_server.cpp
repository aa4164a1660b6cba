#include "platform/http/http_server.h"

#include "platform/http/http_listeners.h"

#include <algorithm>
#include <thread>

namespace {

unsigned ProcessorCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

TIdHTTPServer::TIdHTTPServer() = default;

TIdHTTPServer::~TIdHTTPServer()
{
    SetActive(false);
}

void TIdHTTPServer::SetActive(bool active)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (active == (running_ != nullptr))
        return;
    if (!active) {
        running_.reset();
        return;
    }
    THTTPListenSettings listen;
    listen.Port = DefaultPort;
    listen.Bindings = Bindings;
    listen.IOThreads = IOThreads != 0 ? IOThreads : 1;
    listen.HandlerThreads = HandlerThreads != 0 ? HandlerThreads : std::max(4u, 2 * ProcessorCount());
    THTTPSessionSettings session;
    session.Limits = Limits;
    session.ServerSoftware = ServerSoftware;
    session.OnCommandGet = OnCommandGet;
    running_ = std::make_unique<THTTPListeners>(listen, std::move(session));
}

bool TIdHTTPServer::Active() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return running_ != nullptr;
}

uint16_t TIdHTTPServer::BoundPort() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return running_ ? running_->Port() : 0;
}
