// SHA-256 of a byte block, as lower-case hexadecimal text (to compare with the sample files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

std::string sha256Hex(const uint8_t* data, size_t length);

}  // namespace testsupport
