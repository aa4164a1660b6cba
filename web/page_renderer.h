#pragma once
// Builds the three HTML pages, each as one complete windows-1252 text, anew on every call. Holds no
// state of its own, so any number of request threads may build pages at once.
#include <string>

namespace pellora {

class TaskStore;

class PageRenderer {
public:
    explicit PageRenderer(const TaskStore& store) : store_(store) {}

    std::string TaskListPage() const;
    std::string AddTaskPage() const;
    std::string AboutPage() const;

private:
    const TaskStore& store_;
};

} // namespace pellora
