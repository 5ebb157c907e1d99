// A small JSON reader for the sample descriptions in tests/data (objects, arrays, numbers,
// strings, booleans, null).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  static Json parse(const std::string& text);  // a Null value when the text is not JSON

  Kind kind() const { return m_kind; }
  bool has(const std::string& key) const;
  const Json& operator[](const std::string& key) const;  // Null when absent
  const Json& operator[](size_t index) const;            // Null when out of range
  size_t size() const;

  uint64_t u64() const { return m_integer; }
  int64_t i64() const { return static_cast<int64_t>(m_integer); }
  bool boolean() const { return m_bool; }
  const std::string& str() const { return m_string; }

 private:
  friend class JsonParser;
  Kind m_kind = Kind::Null;
  bool m_bool = false;
  uint64_t m_integer = 0;  // numbers in the samples are whole and non-negative
  std::string m_string;
  std::vector<Json> m_items;
  std::map<std::string, Json> m_members;
};

// Reads and parses a JSON file under tests/data.
Json loadJson(const std::string& relative);

// Bytes of a hexadecimal text ("0a1b...").
std::vector<uint8_t> fromHex(const std::string& hex);

}  // namespace testsupport
