#include "app/headless_view.h"

void theadlessview::ShowError(const std::string& text)
{
    errors_ << "pellora: " << text << std::endl;
}
