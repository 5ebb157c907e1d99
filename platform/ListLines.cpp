// ListLines: lines kept one after the other, each followed by a zero byte.
#include "ListLines.h"

#include <cstring>

ListLines::ListLines(std::initializer_list<const char*> lines) {
  for (const char* line : lines) push_back(line);
}

void ListLines::reserve(size_t lines, size_t bytes) {
  m_ends.reserve(lines);
  m_bytes.reserve(bytes + lines);
}

void ListLines::push_back(const char* line) { push_back(line, std::strlen(line)); }

void ListLines::push_back(const char* bytes, size_t length) {
  m_bytes.append(bytes, length).push_back('\0');
  m_ends.push_back(m_bytes.size() - 1);
}

void ListLines::append(const ListLines& others) {
  const size_t shift = m_bytes.size();
  m_bytes.append(others.m_bytes);
  m_ends.reserve(m_ends.size() + others.m_ends.size());
  for (const size_t end : others.m_ends) m_ends.push_back(shift + end);
}

// Every line after it moves: fine for the short lists that insert, such as a sorted one.
void ListLines::insert(size_t index, const char* line) {
  if (index >= size()) {
    push_back(line);
    return;
  }
  const size_t length = std::strlen(line);
  const size_t at = begin(index);
  m_bytes.insert(at, line, length);
  m_bytes.insert(at + length, 1, '\0');
  m_ends.insert(m_ends.begin() + static_cast<std::ptrdiff_t>(index), at + length);
  for (size_t i = index + 1; i < m_ends.size(); ++i) m_ends[i] += length + 1;
}

void ListLines::erase(size_t index) {
  if (index >= size()) return;
  const size_t at = begin(index);
  const size_t taken = m_ends[index] + 1 - at;
  m_bytes.erase(at, taken);
  m_ends.erase(m_ends.begin() + static_cast<std::ptrdiff_t>(index));
  for (size_t i = index; i < m_ends.size(); ++i) m_ends[i] -= taken;
}

void ListLines::clear() {
  // Given back, not kept: a list refilled with fewer lines holds no more than those.
  std::string().swap(m_bytes);
  std::vector<size_t>().swap(m_ends);
}
