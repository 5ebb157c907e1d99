// Sequential writer: creates a version-2.2 sequence file and appends frames in order.
#pragma once

#include <cstdint>

#include "FSEQFile.h"

class FSEQWriter {
 public:
  FSEQWriter();
  ~FSEQWriter();
  FSEQWriter(const FSEQWriter&) = delete;
  FSEQWriter& operator=(const FSEQWriter&) = delete;

  // true: the file was not created (or its header could not be written).
  bool createSequence(const char* name, int compress, int stepTime, int channelCount,
                      int frameCount);
  // true: refused (all declared frames written, closed, or the file in its error state).
  bool writeNextFrame(const uint8_t* frame);
  void closeSequence();

  // After closeSequence: every declared frame was written and no write failed.
  bool isComplete() const { return m_isComplete != 0; }

  FSEQFile* m_sequence;
  int m_channelCount;
  int m_compress;
  int m_isOpen;
  int m_stepTime;
  uint32_t m_frameCount;
  uint32_t m_framesWritten;
  int m_isComplete;
};
