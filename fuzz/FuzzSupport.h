#pragma once
// What every fuzz target shares: a private scratch folder that the product's
// folders point into, and the input written to a file there, since the
// readers take file names.

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace fuzzsupport {

// The longest input the runs give a target (-max_len); no seed is larger.
constexpr size_t kMaxInput = 65536;
// The application title of the receiving service in the association target.
constexpr const char *kServiceTitle = "VELM_RECEPTOR";

// Makes the scratch folder (once) and points the product's folders into it.
const std::string &Scratch();
// Writes the bytes to the scratch file of the given name and gives its path.
std::string WriteInput(const char *name, const uint8_t *data, size_t size);
// A loopback connection of a run is reset when either end closes: an orderly
// close leaves the port waiting for a minute, and a few hundred runs a
// second would so use up the local ports.
void ResetOnClose(int socket);
// A loopback connect, accept and send that the fuzzer's own timer signal
// does not cut short (an interrupted connect goes on and is waited for).
bool Connect(int socket, const sockaddr_in &to);
int Accept(int listener);
bool SendAll(int socket, const uint8_t *data, size_t size, int flags);

} // namespace fuzzsupport
