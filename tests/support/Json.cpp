// Recursive-descent JSON reader, strict enough for the sample files and nothing more.
#include "Json.h"

#include <cctype>

#include "WorkDir.h"

namespace testsupport {

// Holds only a reference to the text and a cursor, m_pos. Each reader starts at m_pos, moves it
// past what it consumed and returns false on malformed input, possibly leaving its output half
// filled.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : m_text(text) {}

  // Dispatches on the first non-space character and falls back to number. It expects a
  // default-made out: "false" and "null" set nothing beyond the kind, so they rely on m_bool being
  // false and the kind being Null.
  bool value(Json& out) {
    skip();
    if (m_pos >= m_text.size()) return false;
    const char c = m_text[m_pos];
    if (c == '{') return object(out);
    if (c == '[') return array(out);
    if (c == '"') {
      out.m_kind = Json::Kind::String;
      return string(out.m_string);
    }
    if (literal("true")) {
      out.m_kind = Json::Kind::Bool;
      out.m_bool = true;
      return true;
    }
    if (literal("false")) {
      out.m_kind = Json::Kind::Bool;
      return true;
    }
    if (literal("null")) return true;
    return number(out);
  }

  bool atEnd() {
    skip();
    return m_pos == m_text.size();
  }

 private:
  void skip() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
      ++m_pos;
    }
  }
  bool literal(const char* word) {
    const std::string w(word);
    if (m_text.compare(m_pos, w.size(), w) != 0) return false;
    m_pos += w.size();
    return true;
  }
  // Reads digits only, with no sign, fraction or exponent. "-3" gives false. For "12.5" it stops
  // after 12, so the caller then fails on the dot.
  bool number(Json& out) {
    const size_t start = m_pos;
    uint64_t v = 0;
    while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
      v = v * 10 + static_cast<uint64_t>(m_text[m_pos] - '0');
      ++m_pos;
    }
    if (m_pos == start) return false;
    out.m_kind = Json::Kind::Number;
    out.m_integer = v;
    return true;
  }
  // Called with m_pos on the opening quote. The backslash sequences n, t and r become control
  // characters, and any other escaped character stands for itself ("\/" gives '/'). A missing
  // closing quote gives false.
  bool string(std::string& out) {
    ++m_pos;  // opening quote
    while (m_pos < m_text.size() && m_text[m_pos] != '"') {
      char c = m_text[m_pos++];
      if (c == '\\' && m_pos < m_text.size()) {
        const char e = m_text[m_pos++];
        switch (e) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case 'u': {
            if (m_pos + 4 > m_text.size()) return false;
            c = static_cast<char>(std::stoi(m_text.substr(m_pos, 4), nullptr, 16));
            m_pos += 4;
            break;
          }
          default:
            c = e;
            break;
        }
      }
      out += c;
    }
    if (m_pos >= m_text.size()) return false;
    ++m_pos;  // closing quote
    return true;
  }
  // The empty "[]" is caught before the loop because value fails on ']'. The same failure rejects
  // a trailing comma such as "[1,]".
  bool array(Json& out) {
    out.m_kind = Json::Kind::Array;
    ++m_pos;
    skip();
    if (m_pos < m_text.size() && m_text[m_pos] == ']') {
      ++m_pos;
      return true;
    }
    for (;;) {
      Json item;
      if (!value(item)) return false;
      out.m_items.push_back(std::move(item));
      skip();
      if (m_pos >= m_text.size()) return false;
      if (m_text[m_pos] == ',') {
        ++m_pos;
        continue;
      }
      if (m_text[m_pos] == ']') {
        ++m_pos;
        return true;
      }
      return false;
    }
  }
  bool object(Json& out) {
    out.m_kind = Json::Kind::Object;
    ++m_pos;
    skip();
    if (m_pos < m_text.size() && m_text[m_pos] == '}') {
      ++m_pos;
      return true;
    }
    for (;;) {
      skip();
      if (m_pos >= m_text.size() || m_text[m_pos] != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip();
      if (m_pos >= m_text.size() || m_text[m_pos] != ':') return false;
      ++m_pos;
      Json item;
      if (!value(item)) return false;
      // With a duplicate key, the later value replaces the earlier one. Members are kept in key
      // order, not file order.
      out.m_members[key] = std::move(item);
      skip();
      if (m_pos >= m_text.size()) return false;
      if (m_text[m_pos] == ',') {
        ++m_pos;
        continue;
      }
      if (m_text[m_pos] == '}') {
        ++m_pos;
        return true;
      }
      return false;
    }
  }

  const std::string& m_text;
  size_t m_pos = 0;
};

Json Json::parse(const std::string& text) {
  JsonParser parser(text);
  Json out;
  // Any failure, or anything but whitespace after the value, gives a default Null. To the caller,
  // bad text and the text "null" look alike.
  if (!parser.value(out) || !parser.atEnd()) return Json();
  return out;
}

bool Json::has(const std::string& key) const { return m_members.count(key) != 0; }

// The shared static Null is also returned for a value that is not an object, since its m_members
// is empty.
const Json& Json::operator[](const std::string& key) const {
  static const Json null;
  auto it = m_members.find(key);
  return it == m_members.end() ? null : it->second;
}

const Json& Json::operator[](size_t index) const {
  static const Json null;
  return index < m_items.size() ? m_items[index] : null;
}

// A string, number, bool or null has no members, so each gives 0.
size_t Json::size() const { return m_kind == Kind::Array ? m_items.size() : m_members.size(); }

Json loadJson(const std::string& relative) { return Json::parse(readFile(dataPath(relative))); }

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Each pair of characters gives one byte, and an odd last character is dropped: "abc" gives
  // {0xab}.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace testsupport
