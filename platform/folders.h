#pragma once
// Well-known folders of the user.

#include <string>

namespace Platform {

// The user's documents folder, UTF-8, "/" separators, no trailing separator;
// empty when the system names none.
std::string documentsFolder();

} // namespace Platform
