// The file search with read-ahead: several threads read files at once, and
// the found files are told in the order of a one-file-at-a-time search.
#pragma once

#include "filesearch/termmatch.h"

#include <functional>
#include <string>

// Like RunFileSearch with only its found event, with readers threads reading
// files while the walk goes on; found is called on the calling thread.
APIRET RunOrderedSearch(PCSZ dirList, const SearchTerms& terms, unsigned readers,
                        const std::function<void(const std::string& path)>& found);
