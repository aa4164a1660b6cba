/*
 * Writes each error to the given stream, prefixed with the program's name.
 */
#include "app/headless_view.h"

namespace pellora {

void HeadlessView::ShowError(const std::string& text)
{
    errors_ << "pellora: " << text << std::endl;
}

} // namespace pellora
