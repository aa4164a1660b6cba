#pragma once
// Builds the three HTML pages, each as one complete windows-1252 text, anew on every call. Holds no
// state of its own, so any number of request threads may build pages at once.
#include <string>

class tnotebook;

class tvirtualhtml {
public:
    explicit tvirtualhtml(const tnotebook& notebook) : notebook_(notebook) {}

    std::string TaskListPage() const;
    std::string AddTaskPage() const;
    std::string AboutPage() const;

private:
    const tnotebook& notebook_;
};
