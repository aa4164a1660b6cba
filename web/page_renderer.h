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
    // The same page, built into `page` (cleared first): a caller that reuses one text for page after
    // page keeps its memory, which for a long list costs far more to obtain anew than to fill.
    void TaskListPage(std::string& page) const;
    std::string AddTaskPage() const;
    std::string AboutPage() const;

private:
    const TaskStore& store_;
};

} // namespace pellora
