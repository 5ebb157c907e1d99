// ListLines: the lines of a list as bytes, one after the other in one buffer, so that a list of
// a million short lines costs no allocation for each.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

class ListLines {
 public:
  ListLines() = default;
  ListLines(std::initializer_list<const char*> lines);

  // Room for that many lines of that many bytes in all, so that adding them moves nothing.
  void reserve(size_t lines, size_t bytes);
  // A line ends at its first zero byte, as a text handed over without its length does.
  void push_back(const char* line);
  // The length bytes as one line; they hold no zero byte.
  void push_back(const char* bytes, size_t length);
  // Every line of the others after these.
  void append(const ListLines& others);
  void insert(size_t index, const char* line);
  void erase(size_t index);
  void clear();

  size_t size() const { return m_ends.size(); }
  bool empty() const { return m_ends.empty(); }
  // The line's bytes, zero-terminated; valid until the lines change.
  const char* line(size_t index) const { return m_bytes.data() + begin(index); }
  size_t length(size_t index) const { return m_ends[index] - begin(index); }

 private:
  size_t begin(size_t index) const { return index == 0 ? 0 : m_ends[index - 1] + 1; }

  std::string m_bytes;         // each line followed by a zero byte
  std::vector<size_t> m_ends;  // where each line's zero byte lies
};
