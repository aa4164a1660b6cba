// Serves one file's bytes, read once at start, through the HTTP layer on 127.0.0.1, until SIGTERM or
// SIGINT. It measures the HTTP layer alone (accepting, reading, replying, closing) against a static
// file server, without the cost of building a page.
//
// Usage: http_static_page <file> <port>
#include "platform/http/http_server.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

using namespace pellora;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: http_static_page <file> <port>\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // Block the stop signals in every thread, so that only sigwait below receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    HttpServer server;
    server.defaultPort = static_cast<uint16_t>(std::stoi(argv[2]));
    server.bindings = {"127.0.0.1"};
    server.serverSoftware = "Pellora";
    server.onCommand = [&page](const ConnectionInfo&, const HttpRequest&, HttpResponse& response) {
        response.contentText = page;
    };
    server.canAnswerOnIoThread = [] { return true; }; // copying the page never waits
    server.SetActive(true);
    int received = 0;
    sigwait(&stop, &received);
    server.SetActive(false);
    return 0;
}
