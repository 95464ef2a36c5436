#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brenvik {

// The order of file names in the list: by their Unicode lower-case forms (root locale),
// compared code point by code point; equal keys keep their input order. Names are bytes;
// bytes that are not UTF-8 still get a fixed place. Returns the indexes of `names` in
// sorted order.
std::vector<std::size_t> name_order(const std::vector<std::string>& names);

} // namespace brenvik
