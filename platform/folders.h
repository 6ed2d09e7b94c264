#pragma once
// Well-known folders of the user.

#include <string>

namespace Platform {

// The user's documents folder, UTF-8, "/" separators, no trailing separator;
// empty when the system names none.
std::string documentsFolder();

// Test seam: answers documentsFolder() in place of the system; null restores it.
void setDocumentsFolderSource(std::string (*source)());

// Makes `path` a folder that only the current user can use (mode 0700), or
// accepts one that exists already when it is a real folder, not a symbolic
// link, owned by the current user and writable by nobody else (its mode is
// then narrowed to 0700). False for anything else: a folder in a place every
// user can write to may have been made, or replaced by a link, by someone else.
bool makePrivateFolder(const std::string& path);

} // namespace Platform
