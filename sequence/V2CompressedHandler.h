// Block-compressed version-2 frames: the block plan and the block-index writer.
#pragma once

#include "V2Handler.h"

class V2CompressedHandler : public V2Handler {
 public:
  explicit V2CompressedHandler(V2FSEQFile* file);
  ~V2CompressedHandler() override;

  uint32_t planBlocks(int maxBlocks) override;
  // Writes the block index at offset 32, then the extended header data.
  void finishWriting() override;

  static const uint32_t kNoBlock = 99999;

  // False (logged, the file in its error state) for a block longer than the index's 32-bit
  // length field can hold: its entry would be wrong.
  bool blockFits(size_t block, uint64_t length);

  uint32_t m_framesInBlock = 0;
  uint32_t m_framesDone = 0;
  uint32_t m_curBlock = kNoBlock;
  uint32_t m_numBlocks = 0;
};
