/*
 * Holds the running service behind one mutex: SetActive builds or destroys an HttpService from the
 * public settings, and every query reads it under the same lock, giving zero values while none
 * exists.
 */
#include "platform/http/http_server.h"

#include "platform/http/descriptor_limit.h"
#include "platform/http/http_service.h"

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
    // Asking for the current state does nothing.
    if (active == (running_ != nullptr)) return;
    if (!active) {
        running_.reset();
        connectionCap_ = 0;
        return;
    }
    HttpSettings settings;
    settings.limits = limits;
    const std::size_t descriptors = RaiseDescriptorLimit();
    // Keeps spareDescriptors free for the rest of the process, or half the limit when the limit is
    // not larger; with 1024 descriptors and 64 spare, at most 960 connections, never fewer than 1.
    const std::size_t available =
        descriptors > limits.spareDescriptors ? descriptors - limits.spareDescriptors : descriptors / 2;
    settings.limits.maxConnections = std::max<std::size_t>(1, std::min(limits.maxConnections, available));
    settings.serverSoftware = serverSoftware;
    settings.onCommand = onCommand;
    settings.canAnswerOnIoThread = canAnswerOnIoThread;
    HttpListenSettings listen;
    listen.port = defaultPort;
    listen.bindings = bindings;
    // Unset, 2 processors give max(4, 4) = 4 threads and 8 give 16.
    listen.handlerThreads = handlerThreads != 0 ? handlerThreads : std::max(4u, 2 * ProcessorCount());
    // Read before settings is moved; a failed construction throws first and leaves the cap at 0.
    const std::size_t cap = settings.limits.maxConnections;
    running_ = std::make_unique<HttpService>(std::move(settings), listen);
    connectionCap_ = cap;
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

std::size_t HttpServer::ConnectionCap() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return connectionCap_;
}

HttpStatistics HttpServer::Statistics() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return running_ ? running_->Statistics() : HttpStatistics{};
}

} // namespace pellora
