#pragma once
// What every fuzz target shares: a private scratch folder that the product's
// folders point into, and the input written to a file there, since the
// readers take file names.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Makes the scratch folder (once) and points the product's folders into it.
const std::string &Scratch();
// Writes the bytes to the scratch file of the given name and gives its path.
std::string WriteInput(const char *name, const uint8_t *data, size_t size);

} // namespace fuzzsupport
