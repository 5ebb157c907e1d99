// Sequential reader: opens any sequence file and hands out its frames in order, one buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "FSEQFile.h"

class FSEQReader {
 public:
  FSEQReader();
  ~FSEQReader();
  FSEQReader(const FSEQReader&) = delete;
  FSEQReader& operator=(const FSEQReader&) = delete;

  bool openSequence(const char* path);  // true: nothing was opened
  bool readNextFrame();                 // true: a whole frame was copied
  void closeSequence();

  FSEQFile* m_sequence;
  uint32_t m_frameCount;
  uint32_t m_nextFrame;
  uint32_t m_framesLeft;
  uint32_t m_channelCount;  // the frame width: every channel a stored frame addresses
  int m_isVersion2;
  uint32_t m_stepTime;
  int m_isOpen;
  uint8_t* m_frameBuffer;  // roundTo4(m_channelCount) bytes, zero-filled when made
  std::vector<ChannelRange> m_channelRanges;

 private:
  uint64_t m_frameBufferBytes;  // what was allocated behind m_frameBuffer
};
